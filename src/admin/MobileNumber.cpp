#include "MobileNumber.h"

#include <QStringView>

namespace {

// The plain text-to-integer reading: blanks in front, at most one sign, then
// ASCII decimal digits to the end, and a value that fits an int.
bool ReadsAsInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        if (value > 2147483648LL)   // "-2147483648" still fits
            return false;
    }
    return true;
}

} // namespace

QString NormalizeMobile(const QString &phone)
{
    if (phone.size() < 11)
        return QString();
    const QStringView prefix = QStringView(phone).left(2);
    if (prefix != u"13" && prefix != u"15" && prefix != u"17" && prefix != u"18")
        return QString();
    const QString number = phone.left(11);
    return ReadsAsInteger(QStringView(number).mid(2)) ? number : QString();
}
