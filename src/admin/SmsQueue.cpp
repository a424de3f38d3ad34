/*
 * Packs SMS messages into the flat text arrays of OA_Mysms and sends them part by part. Each
 * request carries its own header, whose count is the size of that part and not of the whole batch.
 */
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
    // The server takes a bounded number of messages a request; a longer
    // batch goes in parts and stops at the first part it refuses.
    qsizetype from = 0;
    // 2500 messages go as 1000, 1000 and 500; exactly 1000 make one request. The test comes last,
    // so an empty list still sends one request with count 0.
    do {
        const QVector<QueuedSms> part = messages.mid(from, kSmsPerRequest);
        const rpc::Result<QString> reply = WriteReplyText(
            Server().OA_Mysms(SmsQueueHeader(int(part.size()), Session().OperatorId, source), SmsQueueRows(part)), "OA_Mysms");
        // Parts accepted before this one stay queued.
        if (!reply.ok() || !reply.value().isEmpty())
            return reply;
        from += kSmsPerRequest;
    } while (from < messages.size());
    return QString();
}
