/*
 * Turns doubles into plain decimal text and back, doing the rounding on decimal digits rather than
 * on the binary value. ShortestDecimal splits a value into sign, digits and exponent; RoundAt may
 * shorten these digits, and PlainText writes them out place by place. NumberText drops trailing
 * zeros, FixedText keeps a set number of decimals, and RoundHalfAway reads FixedText's result back
 * through ParsePlainNumber. FormatAmount picks between the two text forms.
 */
#include "NumberText.h"

#include "SessionState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A decimal taken from a double: digits d0 d1 d2 ... with d0 standing at the
// place 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Place of the first digit: 2.675 has exponent 0, 0.05 has -2.
    int exponent = 0;
};

// The 15-significant-digit form of the value, as the runtime's general
// conversion gives it (glibc rounds the exact binary value correctly).
Decimal ShortestDecimal(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    Decimal d;
    const char *p = buffer;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    // Collecting only digits skips the decimal separator, whichever character the locale uses.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    if (*p == 'e')
        d.exponent = std::atoi(p + 1);
    return d;
}

int DigitAt(const Decimal &d, int place)
{
    const int index = d.exponent - place;
    // Places left of the first digit or right of the last read as 0, which supplies leading and
    // trailing zeros in PlainText.
    if (index < 0 || index >= int(d.digits.size()))
        return 0;
    return d.digits[std::size_t(index)] - '0';
}

// Rounds half away from zero so that no digit stands below 10^-decimals.
void RoundAt(Decimal &d, int decimals)
{
    // For 2.675 at 2 decimals this is 0 + 2 + 1 = 3: the digit at index 3 is 5, so 267 becomes
    // 268.
    const int kept = d.exponent + decimals + 1;   // digits at or above 10^-decimals
    if (kept >= int(d.digits.size()))
        return;
    // Even the first digit lies below the rounding place, as with 0.04 at 0 decimals (kept = -1),
    // so the result is zero.
    if (kept < 0) {
        d.digits = "0";
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[std::size_t(kept)] >= '5';
    d.digits.resize(std::size_t(kept));
    if (up) {
        int i = kept - 1;
        for (; i >= 0; --i) {
            if (d.digits[std::size_t(i)] == '9') {
                d.digits[std::size_t(i)] = '0';
            } else {
                ++d.digits[std::size_t(i)];
                break;
            }
        }
        // The carry ran past the first digit, or no digit was kept: 9.99 at 1 decimal turns 99
        // into 00 and then 100 with exponent 1, and 0.5 at 0 decimals becomes 1.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    if (d.digits.empty()) {
        d.digits = "0";
        d.exponent = 0;
    }
}

// Plain decimal text down to the place 10^lowestPlace (lowestPlace <= 0).
QString PlainText(const Decimal &d, int lowestPlace)
{
    std::string out;
    bool nonZero = false;
    // Starting no lower than place 0 gives values below 1 their leading zero.
    for (int place = std::max(d.exponent, 0); place >= lowestPlace; --place) {
        if (place == -1)
            out.push_back('.');
        const int digit = DigitAt(d, place);
        nonZero = nonZero || digit != 0;
        out.push_back(char('0' + digit));
    }
    // The sign depends on the digits written, so -0.001 at 2 decimals gives "0.00".
    if (d.negative && nonZero)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    Decimal d = ShortestDecimal(value);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    // The place of the last remaining digit, but never above the units: 2.5 gives -1, while 100,
    // stripped to the digit 1 with exponent 2, gives 0.
    const int lowest = std::min(0, d.exponent - int(d.digits.size()) + 1);
    return PlainText(d, lowest);
}

QString FixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString();
    decimals = std::clamp(decimals, 0, 15);
    Decimal d = ShortestDecimal(value);
    RoundAt(d, decimals);
    return PlainText(d, -decimals);
}

double RoundHalfAway(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    double result = 0;
    ParsePlainNumber(FixedText(value, decimals), &result);
    return result;
}

bool ParsePlainNumber(const QString &text, double *value)
{
    const QByteArray bytes = text.toLatin1();
    // Characters outside Latin-1 may be dropped or replaced by '?'; the length check catches the
    // first, the loop below the second.
    if (text.isEmpty() || bytes.size() != text.size())
        return false;
    int digits = 0;
    int points = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if (!(c == '-' && i == 0))
            return false;
    }
    // ".5" and "5." pass, a lone "-" or "." does not.
    if (digits == 0 || points > 1)
        return false;
    double parsed = 0;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // std::from_chars ignores the locale, so the point is the decimal separator on any system.
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed))
        return false;
    // Written only on success, so a failed reading leaves the caller's value alone; null just
    // tests the text.
    if (value)
        *value = parsed;
    return true;
}

QString FormatAmount(double amount)
{
    return FormatAmount(amount, Session().AmountDecimals);
}

QString FormatAmount(double amount, int amountDecimals)
{
    // 2.5 gives "2.50" with 2 decimals and "2.5" with -1.
    if (amountDecimals >= 0 && amountDecimals <= 4)
        return FixedText(amount, amountDecimals);
    return NumberText(amount);
}
