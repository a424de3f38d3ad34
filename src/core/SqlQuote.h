#pragma once

#include <QString>

// The text with every single quote doubled, ready to stand between single
// quotes in an SQL fragment; nothing else changes (% and _ stay as they are).
QString SqlQuote(const QString &text);
