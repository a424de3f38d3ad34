/*
 * Doubles single quotes, so it's becomes it''s; the caller adds the enclosing quotes.
 */
#include "SqlQuote.h"

QString SqlQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return quoted;
}
