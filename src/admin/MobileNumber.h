#pragma once

#include <QString>

// The mobile number a phone text begins with: its first 11 characters when
// they start with 13, 15, 17 or 18 and the nine characters after those two
// read as a whole number; "" otherwise. Nothing is trimmed, so a blank in
// front fails and whatever follows the eleventh character is dropped. Every
// sender applies it again to what it queues; a number that passed once
// passes unchanged.
QString NormalizeMobile(const QString &phone);
