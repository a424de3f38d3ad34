/*
 * Turns a receipt amount into its text forms: capitals, single digit boxes and a rounded number.
 * CentsText is the shared gate for the texts: AmtToCN, AmtToNum and AmtToNumAll all read its
 * two-decimal string, so they round alike and refuse the same amounts. AmtToCN then walks the
 * integer digits from the left, with kDigits and kUnits supplying the characters, and adds the two
 * cents digits. Round2 goes straight to RoundHalfAway and does not pass that gate.
 */
#include "ChineseAmount.h"

#include "NumberText.h"

#include <cmath>

namespace {

const QString kDigits[10] = {
    QStringLiteral("零"), QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"), QStringLiteral("肆"),
    QStringLiteral("伍"), QStringLiteral("陆"), QStringLiteral("柒"), QStringLiteral("捌"), QStringLiteral("玖"),
};

// Unit by position, 1 = the units digit.
const QString kUnits[18] = {
    QString(),
    QStringLiteral("元"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("亿"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("万亿"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
    QStringLiteral("亿亿"),
};

constexpr double kLargestAmount = 1e15;

// The two-decimal text both receipt routines read, or "" when the amount
// cannot be written.
QString CentsText(double amount)
{
    // NaN compares false with every limit, so the finite test is needed besides the size test.
    if (!std::isfinite(amount) || std::fabs(amount) >= kLargestAmount)
        return QString();
    return FixedText(amount, 2);
}

} // namespace

QString AmtToCN(double amount)
{
    const QString s = CentsText(amount);
    if (s.isEmpty() || s.size() >= 31)
        return QString();

    const bool negative = s.startsWith(QLatin1Char('-'));
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    // The sign is cut off here, so "-12.30" leaves "12" and the digit loop meets digits only.
    const QString integer = s.mid(negative ? 1 : 0, point - (negative ? 1 : 0));
    const QString cents = s.mid(point + 1);
    const int length = int(integer.size());
    // 17 is the last index of kUnits; a longer integer part would read past the table.
    if (length > 17)
        return QString();
    const int tenths = cents.size() > 0 ? cents[0].digitValue() : 0;
    const int hundredths = cents.size() > 1 ? cents[1].digitValue() : 0;
    // With a bare "0" before the point the 元 part is dropped unless the cents are zero too: 0.50
    // gives "伍角", 0 gives "零元整".
    const bool singleZero = integer == QLatin1String("0");

    QString out;
    if (negative)
        out += QStringLiteral("负");

    // Set by zeros inside a group and written as one 零 before the next nonzero digit. 10050 gives
    // "壹万零伍拾元整": two zeros in a row, a single 零.
    bool zeroPending = false;
    for (int i = 0; i < length; ++i) {
        const int digit = integer[i].digitValue();
        const int position = length - i;
        // True at positions 1, 5, 9, 13 and 17, whose units 元, 万, 亿, 万亿 and 亿亿 may have to be
        // written even when their own digit is zero.
        const bool groupEnd = (position - 1) % 4 == 0;
        if (digit != 0) {
            if (zeroPending)
                out += kDigits[0];
            zeroPending = false;
            out += kDigits[digit] + kUnits[position];
        } else if (!groupEnd) {
            zeroPending = true;
        } else {
            if (singleZero) {
                if (tenths == 0 && hundredths == 0)
                    out += kDigits[0] + kUnits[1];
            } else if (position == 1) {
                out += kUnits[1];
            } else {
                // 万, 亿... only when the group above the unit holds a digit.
                bool groupUsed = false;
                // Looks at the three digits to the left, the rest of this group. 100000000 gives
                // "壹亿元整" without 万, while 100000 gives "壹拾万元整".
                for (int higher = i - 1; higher >= 0 && higher >= i - 3; --higher)
                    groupUsed = groupUsed || integer[higher].digitValue() != 0;
                if (groupUsed)
                    out += kUnits[position];
            }
            // The group's unit stands in for its trailing zeros: 10005000 reads "壹仟万伍仟元整", with no
            // 零 after 万.
            zeroPending = false;
        }
    }

    if (tenths == 0 && hundredths == 0) {
        out += QStringLiteral("整");
    } else {
        // A zero tenths digit gets here only with nonzero hundredths, so 12.05 ends in "元零伍分" but
        // 0.05 is just "伍分".
        if (tenths != 0)
            out += kDigits[tenths] + QStringLiteral("角");
        else if (!singleZero)
            out += kDigits[0];
        if (hundredths != 0)
            out += kDigits[hundredths] + QStringLiteral("分");
    }
    return out;
}

QString NumToCN(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("&#9447;");
    if (text == QLatin1String("-"))
        return QStringLiteral("负");
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        return kDigits[text[0].unicode() - '0'];
    return QString();
}

namespace {

// The character of AmtToNum's position in the amount's cents text s.
QString CharacterAt(const QString &s, int position)
{
    // Positions count from the right end, and position 2 steps over the decimal point. In
    // "12345.67" (8 characters) position 0 is "7", 2 is "5" and 3 is "4". A minus sign counts as a
    // character: "-12.30" has "-" at position 4.
    const int n = int(s.size());
    if (n == 0)
        return QString();
    // 1-based character index of each position, with the length it needs.
    switch (position) {
    case 0:
        return s.mid(n - 1, 1);
    case 1:
        return s.mid(n - 2, 1);
    case 2:
        return s.mid(n - 4, 1);
    case 3: case 4: case 5: case 6: case 7: case 8:
        if (n >= position + 2)
            return s.mid(n - position - 2, 1);
        return QString();
    case 9:
        // Positions 2 to 8 cover seven integer digits, so only a text of 11 or more characters has
        // something left over, possibly several characters.
        if (n >= 11)
            return s.left(n - 10);
        return QString();
    default:
        return QString();
    }
}

}   // namespace

QString AmtToNum(int position, double amount)
{
    return CharacterAt(CentsText(amount), position);
}

std::array<QString, 10> AmtToNumAll(double amount)
{
    const QString s = CentsText(amount);
    std::array<QString, 10> out;
    for (int position = 0; position < 10; ++position)
        out[size_t(position)] = CharacterAt(s, position);
    return out;
}

double Round2(int mode, double amount)
{
    if (mode != 2)
        return 0;
    return RoundHalfAway(amount, 2);
}
