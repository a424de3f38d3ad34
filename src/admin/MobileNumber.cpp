/*
 * Cuts a mobile number from the start of a phone text; the length is checked first, so the indexed
 * reads stay inside the string.
 */
#include "MobileNumber.h"

namespace {

constexpr qsizetype kMobileLength = 11;

// QChar::isDigit would also accept digits of other scripts, such as full-width ones.
bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QString NormalizeMobile(const QString &phone)
{
    if (phone.size() < kMobileLength)
        return QString();
    if (phone[0] != QLatin1Char('1') || phone[1].unicode() < u'3' || phone[1].unicode() > u'9')
        return QString();
    for (qsizetype i = 2; i < kMobileLength; ++i) {
        if (!IsAsciiDigit(phone[i]))
            return QString();
    }
    return phone.left(kMobileLength);
}
