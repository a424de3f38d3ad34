/*
 * Accumulates the digits in 64 bits and narrows to int only after the range checks, so an overlong
 * number is refused before the accumulator can overflow.
 */
#include "WholeNumber.h"

#include <limits>

bool ParseWholeNumber(const QString &text, int *value)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    if (i >= text.size())
        return false;
    qint64 n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
        // One past INT_MAX is still allowed so that INT_MIN can be written.
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    // "-2147483648" reaches this point as 2147483648 and is negated into range; without the sign
    // the check below refuses it.
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return false;
    if (value)
        *value = int(n);
    return true;
}
