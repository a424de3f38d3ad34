#pragma once

#include "platform/rpc/Result.h"

#include <QJsonArray>
#include <QString>
#include <QVector>

// The kind of a queued SMS, one kind for all SMS of a request. The value is
// the digit element 5 of the queue header carries; the two bill SMS kinds
// share theirs with the send mode (sendtype, the session's SmsSendType) that
// queues them.
enum class SmsSource {
    AfterBillSave = 1,    // SendBillSms after a save; reference saleid
    AfterBillPrint = 2,   // SendBillSms after a print; reference saleid
    ManualBill = 3,       // the send window for one bill; reference saleid
    BatchBills = 4,       // the batch window over bills; reference saleid
    ManualNumbers = 5,    // the send window with typed numbers; reference 0
    BatchReminders = 6,   // the batch window over customers; reference companyid
};

// One SMS as its sender has it, before quoting.
struct QueuedSms {
    qint64 referenceId = 0;   // saleid, companyid or 0, by the kind
    QString mobile;           // as NormalizeMobile returns it
    QString name;             // the receiver's name, possibly empty
    QString text;             // with the signature already appended
};

// ["0", "0", count, operatorId, "1", source], all as text.
QJsonArray SmsQueueHeader(int count, int operatorId, SmsSource source);

// Four strings per SMS in sending order: the reference id as plain digits,
// then mobile, name and text each with its single quotes doubled.
QJsonArray SmsQueueRows(const QVector<QueuedSms> &messages);

// The most messages the server queues in one request.
constexpr int kSmsPerRequest = 1000;

// Queues the messages as OA_Mysms requests of the given kind for the
// operator of Session(), one for every kSmsPerRequest messages. Answers the
// server's error text, "" when all were queued, or the failed call.
rpc::Result<QString> QueueSms(SmsSource source, const QVector<QueuedSms> &messages);
