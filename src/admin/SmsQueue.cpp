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

rpc::Result<QString> QueueSms(SmsSource source, const QVector<QueuedSms> &messages)
{
    return WriteReplyText(
        Server().OA_Mysms(SmsQueueHeader(int(messages.size()), Session().OperatorId, source), SmsQueueRows(messages)),
        "OA_Mysms");
}
