#pragma once

#include <QString>

// The one rounding and number-to-text routine of the client. Amounts on
// screen, the digit boxes and the capitals of a receipt and the values a
// formula writes back all pass through here, so one receipt can never show two
// different roundings of the same amount.
//
// A double is first taken in its shortest decimal form of 15 significant
// digits (what the operator typed: 2.675, not 2.67499999999999982236431605997495353221893310546875),
// and that decimal is rounded half away from zero. The texts are always plain
// decimals: never an exponent, which the formula evaluator would read as a sign.

// The shortest text of the value with at most 15 significant digits and no
// trailing zeros: 2.5, 0.333333333333333, 0.00001, 100000000000000000000.
// Non-finite values give "".
QString NumberText(double value);

// The value rounded half away from zero to `decimals` places (0..15), with
// exactly that many decimals: FixedText(2.675, 2) = "2.68", FixedText(2.5, 0) =
// "3". A value that rounds to zero has no minus sign. Non-finite values give "".
QString FixedText(double value, int decimals);

// The value rounded like FixedText, as a double.
double RoundHalfAway(double value, int decimals);

// A strict C-locale reading of a plain decimal: an optional '-', digits with at
// most one '.', at least one digit. No blanks, signs '+', exponents, inf, nan,
// hex or thousands separators. False when the text is not such a number.
bool ParsePlainNumber(const QString &text, double *value);

// The amount by the account set's decimals (Session().AmountDecimals).
QString FormatAmount(double amount);

// 0 to 4 give that many fixed decimals; -1 and any other value the shortest
// text of NumberText.
QString FormatAmount(double amount, int amountDecimals);
