#pragma once

#include <QString>

// The range box of 短信查询, in the order of its items.
enum class SmsRange {
    Today,   // 今日短信
    Month,   // 本月短信
    All,     // 全部短信 (and any other text of the box)
};

// The range of a range-box text; anything but 今日短信 and 本月短信 is All.
SmsRange SmsRangeOf(const QString &boxText);
QString SmsRangeCaption(SmsRange range);

// The filters over v_oa_sms alias a, in the server's SQL dialect.
// The range alone ("1=1" for All).
QString SmsRangeWhere(SmsRange range);
// The keyword (quoted, not trimmed) over bill number, text, mobile and
// contact, or "1=1" when empty, then " and " the range (" and smsid>0" for
// All).
QString SmsSearchWhere(const QString &keyword, SmsRange range);
// The filter as the list reads it: operators who are no administrators see
// their own messages, so " and (opname='<name>')" follows for them. The
// server restricts them to their own messages whatever this says.
QString SmsListWhere(const QString &filter, const QString &operatorRole, const QString &operatorName);
