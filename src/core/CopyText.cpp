/*
 * Cuts text by 1-based position, shifting to mid()'s 0-based index.
 */
#include "CopyText.h"

QString CopyText(const QString &text, int start, int count)
{
    if (start < 1)
        start = 1;
    if (count < 1 || start > text.size())
        return QString();
    return text.mid(start - 1, count);
}
