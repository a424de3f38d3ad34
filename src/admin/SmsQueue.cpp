#include "SmsQueue.h"

#include "core/ReplyText.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

QJsonArray SmsQueueHeader(int count, int operatorId, SmsSource source)
{
    return QJsonArray{QStringLiteral("0"), QStringLiteral("0"), QString::number(count), QString::number(operatorId),
                      QStringLiteral("1"), QString::number(static_cast<int>(source))};
}

QJsonArray SmsQueueRows(const QVector<QueuedSms> &messages)
{
    QJsonArray rows;
    for (const QueuedSms &m : messages) {
        rows.append(QString::number(m.referenceId));
        rows.append(SqlQuote(m.mobile));
        rows.append(SqlQuote(m.name));
        rows.append(SqlQuote(m.text));
    }
    return rows;
}

QString QueueSms(SmsSource source, const QVector<QueuedSms> &messages)
{
    SessionState &s = Session();
    if (!s.Proxy)
        throw InvalidOperation("Connection cannot be nil.  Make sure the connection has been opened.");
    s.JsonParams[0] = SmsQueueHeader(int(messages.size()), s.OperatorId, source);
    s.JsonParams[1] = SmsQueueRows(messages);
    const QJsonArray reply = s.Proxy->OA_Mysms(s.JsonParams[0], s.JsonParams[1]);
    s.JsonResult = reply;
    return WriteReplyText(reply, "OA_Mysms");
}
