/*
 * Builds the SQL conditions that select stored SMS messages. The text of the range box becomes an
 * SmsRange, the range and a keyword become a filter, and SmsListWhere narrows a filter to one
 * operator's messages. The functions keep no state and only return text.
 */
#include "SmsQueryFilter.h"

#include "core/Rights.h"
#include "core/SqlQuote.h"

namespace {
const QString kToday = QStringLiteral("convert(nvarchar,a.createdate,23)=convert(nvarchar,getdate(),23)");
const QString kMonth = QStringLiteral("Year(createdate)=Year(getdate()) and Month(createdate)=Month(getdate())");
} // namespace

SmsRange SmsRangeOf(const QString &boxText)
{
    // Compared with the captions SmsRangeCaption gives, so a changed caption needs no change here.
    if (boxText == SmsRangeCaption(SmsRange::Today))
        return SmsRange::Today;
    if (boxText == SmsRangeCaption(SmsRange::Month))
        return SmsRange::Month;
    return SmsRange::All;
}

QString SmsRangeCaption(SmsRange range)
{
    switch (range) {
    case SmsRange::Today:
        return QStringLiteral("今日短信");
    case SmsRange::Month:
        return QStringLiteral("本月短信");
    case SmsRange::All:
        break;
    }
    return QStringLiteral("全部短信");
}

QString SmsRangeWhere(SmsRange range)
{
    switch (range) {
    case SmsRange::Today:
        return kToday;
    case SmsRange::Month:
        return kMonth;
    case SmsRange::All:
        break;
    }
    return QStringLiteral("1=1");
}

QString SmsSearchWhere(const QString &keyword, SmsRange range)
{
    const QString k = SqlQuote(keyword);
    // One arg call fills all four "%1" marks and leaves the outer percent signs as wildcards:
    // keyword 138 gives like '%138%'. The parentheses keep the or-list together when " and "
    // conditions follow.
    const QString words = k.isEmpty() ? QStringLiteral("1=1")
                                      : QStringLiteral("(billcode like '%%1%' or content like '%%1%' or mobile like '%%1%' "
                                                       "or linkman like '%%1%')")
                                            .arg(k);
    const QString rangePart = range == SmsRange::All ? QStringLiteral("smsid>0") : SmsRangeWhere(range);
    return words + QStringLiteral(" and ") + rangePart;
}

QString SmsListWhere(const QString &filter, const QString &operatorRole, const QString &operatorName)
{
    if (isAdministrator(operatorRole))
        return filter;
    return filter + QStringLiteral(" and (opname='%1')").arg(SqlQuote(operatorName));
}
