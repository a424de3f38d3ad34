#pragma once

#include <QString>

// config.ini, section Cfg, key KnowsFlag: whether the tip of the day opens
// at start-up. A missing key or file, or a value that is not a number,
// reads as 1.
int ReadKnowsFlag(const QString &configIniPath);
void WriteKnowsFlag(const QString &configIniPath, bool showAtStart);
