#pragma once

#include <QString>

// The part of the text from the 1-based position start with count
// characters. A start below 1 counts as 1; a count below 1 or a start beyond
// the end gives ""; a count running past the end stops at the end.
QString CopyText(const QString &text, int start, int count);
