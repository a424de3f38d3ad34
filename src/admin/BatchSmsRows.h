#pragma once

#include "SmsQueue.h"

#include <QString>
#include <QVector>
#include <functional>
#include <vector>

// What a batch of SMS is about: the bills of the bill query, or the
// customers of the customer list and the payment reminders.
enum class BatchSmsSource {
    Bills,       // the default bill template per bill; reference saleid
    Reminders,   // the template 交费提醒1 per customer; reference companyid
};

// The queue kind of the batch (SmsSource::BatchBills or BatchReminders).
SmsSource QueueSourceOf(BatchSmsSource source);

// One preview row: the SMS for one bill or customer, ready to queue.
struct BatchSmsRow {
    QString sentCount;      // 已发送次数: smsqty of the bill, jf_smsqty of the customer
    QString customerCode;   // 客户户号: companyno, tablecode
    QString customerName;   // 客户户名: companyname, name
    QString linkman;        // 联系人, the receiver's name
    QString mobile;         // 联系电话 as NormalizeMobile makes it
    QString text;           // 短信内容: the expanded template and the signature
    QString code;           // billcode, tablecode
    qint64 referenceId = 0; // saleid, companyid
};

// The preview of the ids, in their order: a row per bill or customer that
// exists (as far as the operator may see it), has a valid mobile number and
// gives a text that is not empty; the others give nothing. The rows are read
// in a few requests, not one per id, and the templates filled here as
// ExpandSmsText fills them. step runs once per id taken. A failed read
// leaves its ids without rows and puts the server's text in readError.
struct BatchSmsPreview {
    QVector<BatchSmsRow> rows;
    QString readError;
};
BatchSmsPreview BuildBatchSmsPreview(BatchSmsSource source, const std::vector<qint64> &ids,
                                     const std::function<void()> &step = {});

// The queued SMS of the rows, in the rows' order.
QVector<QueuedSms> BatchSmsMessages(const QVector<BatchSmsRow> &rows);
