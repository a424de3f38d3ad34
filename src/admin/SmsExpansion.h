#pragma once

#include "platform/rpc/DataSet.h"

#include <QString>

// What ExpandSmsText makes. Only three tests decide: 5 and above is a
// customer text, 0 the receiver, every other value a bill text like 1.
enum SmsTextKind : int {
    SmsKindReceiver = 0,   // the bill's mobile number, or the number, "," and the contact
    SmsKindBill = 1,       // a bill text
    SmsKindReminder = 6,   // a customer (payment-reminder) text
};

// Fills the template for a bill (kinds below 5, id = saleid) or a customer
// (5 and above, id = companyid). The rows come from the server into the data
// module's Clt_SmsTemplet1 (bill or customer) and Clt_SmsTemplet2 (detail
// lines, fetched only when the text asks for "<收费明细>"). A fetch that fails,
// or a bill or customer that does not exist, gives the template back
// unchanged; nothing is shown. The signature is not appended.
QString ExpandSmsText(int kind, int id, const QString &templateText);

// The steps of the expansion over rows already at hand, each reading the
// current row of its dataset. Every value is the column's own text (a NULL
// gives ""); a missing column raises rpc::RpcError.

// NormalizeMobile of phone, followed by "," and linkman when both are there.
QString BillReceiver(const rpc::DataSet &bill);
// The bill placeholders "<客户户号>" to "<单据编号>", then "公司简称".
QString ReplaceBillFields(const QString &text, const rpc::DataSet &bill);
// One lineTemplate per detail row, in the rows' order, joined with "、";
// a custom fee ("自定义" in defaultname) shows no readings.
QString DetailListText(const rpc::DataSet &lines, const QString &lineTemplate);
// The customer placeholders "<客户户号>" to "<备注>", then "公司简称".
QString ReplaceCustomerFields(const QString &text, const rpc::DataSet &customer);
