/*
 * Checks the two JSON arrays that describe queued SMS: a header of six elements and a flat list
 * with four elements per message.
 */
#include "admin/SmsQueue.h"

#include <gtest/gtest.h>

namespace {

// Turns the array into a string list for comparison and fails if an element is a JSON number,
// which toString() alone would hide as an empty text.
QStringList Texts(const QJsonArray &a)
{
    QStringList out;
    for (const QJsonValue v : a) {
        EXPECT_TRUE(v.isString());
        out << v.toString();
    }
    return out;
}

TEST(SmsQueueHeader, SixTextElements)
{
    // The two numbers passed in land in the third and fourth places, the source code in the last.
    EXPECT_EQ(Texts(SmsQueueHeader(1, 7, SmsSource::AfterBillSave)), (QStringList{"0", "0", "1", "7", "1", "1"}));
    EXPECT_EQ(Texts(SmsQueueHeader(1, 2, SmsSource::AfterBillPrint)), (QStringList{"0", "0", "1", "2", "1", "2"}));
    EXPECT_EQ(Texts(SmsQueueHeader(12, 1, SmsSource::BatchReminders)), (QStringList{"0", "0", "12", "1", "1", "6"}));
}

TEST(SmsQueueRows, FourQuotedTextsPerSmsInOrder)
{
    // Quotes are doubled in number, name and text alike, so two quotes become four. The third id
    // exceeds 32 bits and must not be cut.
    const QVector<QueuedSms> messages{
        {1234, "13812345678", "O'Neil", "It's 12.5 元'"},
        {0, "13912345678", "", "无引号"},
        {9876543210LL, "13'", "王,李", "''"},
    };
    EXPECT_EQ(Texts(SmsQueueRows(messages)),
              (QStringList{"1234", "13812345678", "O''Neil", "It''s 12.5 元''",   //
                           "0", "13912345678", "", "无引号",                       //
                           "9876543210", "13''", "王,李", "''''"}));
    EXPECT_TRUE(SmsQueueRows({}).isEmpty());
}

} // namespace
