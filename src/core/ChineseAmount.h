#pragma once

#include <QString>
#include <array>

// The amount texts of a receipt. The capitals and the digit boxes both take
// the amount rounded by FixedText(amount, 2), so they always agree.

// The amount in Chinese capital characters, e.g. 12345.67 gives
// "壹万贰仟叁佰肆拾伍元陆角柒分", -12.3 "负壹拾贰元叁角", 0 "零元整".
// Amounts of 1e15 and more (beyond what 15 significant digits keep to the
// cent) and non-finite values give "".
QString AmtToCN(double amount);

// One digit "0".."9" in capitals, "-" as "负"; the empty text gives the
// report's circled-x entity "&#9447;"; anything else gives "".
QString NumToCN(const QString &text);

// One character of the amount formatted with two decimals, by position:
// 0 分, 1 角, 2 元, 3..8 拾 up to 佰万, 9 everything above 佰万; "" where the
// amount has no character at that position, for any other position and for
// the amounts AmtToCN refuses.
QString AmtToNum(int position, double amount);
// AmtToNum of positions 0 to 9, the amount formatted once.
std::array<QString, 10> AmtToNumAll(double amount);

// Mode 2: the amount rounded to cents like AmtToCN; any other mode gives 0.
double Round2(int mode, double amount);
