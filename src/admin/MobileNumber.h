#pragma once

#include <QString>

// The mobile number a phone text begins with: its first 11 characters when
// they are ASCII digits, the first a 1 and the second 3 to 9 (every mainland
// mobile range); "" otherwise. Nothing is trimmed, so a blank in front or a
// blank or sign inside the number fails, and whatever follows the eleventh
// character is dropped. Every sender applies it again to what it queues; a
// number that passed once passes unchanged.
QString NormalizeMobile(const QString &phone);
