/*
 * Checks how rows of the account settings and SMS settings become fields of the global session.
 * The parsing tests build their rows by hand and need no server, while the load tests log in to a
 * test server and read its demo account set. Since the session keeps its values from one test to
 * the next, tests put known values into the fields first, so that a field which was overwritten
 * can be told from one left alone.
 */
#include "core/AccountSettings.h"

#include "core/SessionState.h"
#include "platform/rpc/DataSet.h"

#include "OperatorSession.h"

#include <gtest/gtest.h>

namespace {

// Builds the key and value table that ApplyAccountSettings walks. The columns must exist before
// rows are added, and the row order is kept because later rows win.
rpc::DataSet settingRows(const std::vector<std::pair<QString, QString>> &rows)
{
    rpc::DataSet set;
    set.appendColumn({QStringLiteral("cfgkey")});
    set.appendColumn({QStringLiteral("cfgvalues")});
    for (const auto &[key, value] : rows)
        set.appendRow({key, value});
    return set;
}

// The account-set fields as a previous account set might have left them.
void fillWithPreviousSet(SessionState &s)
{
    // The numbers differ from the start values and from those in the test rows, so a leftover is
    // recognised.
    s.PageSize = 55;
    s.AmountDecimals = 3;
    s.ReminderDaysAhead = 9;
    s.EditMinus = s.PrintPreview = s.DefaultPrint = s.UseAccountName = s.PrintFixed = true;
    s.DefinePrintNo = s.PrintZero = s.AutoPassBill = true;
}

TEST(AccountSettingsParsing, EveryKeyTakesItsValue)
{
    SessionState &s = Session();
    fillWithPreviousSet(s);
    rpc::DataSet rows = settingRows({{"pagesize", "20"},     {"editminus", "2"},     {"jfahead", "5"},
                                     {"defineprintno", "0"}, {"amtpoint", "1"},      {"printzero", "0"},
                                     {"printfixed", "0"},    {"defaultprint", "0"},  {"printpreview", "0"},
                                     {"autopassbill", "0"},  {"useaccountname", "0"}, {"softname", " 水司 "}});
    QString softname;
    // The software name has no session field here; it comes back through the pointer, and
    // MainCaption turns it into the window caption.
    ApplyAccountSettings(s, rows, &softname);
    EXPECT_EQ(s.PageSize, 20);
    EXPECT_TRUE(s.EditMinus);   // any value but 0
    EXPECT_EQ(s.ReminderDaysAhead, 5);
    EXPECT_EQ(s.AmountDecimals, 1);
    EXPECT_FALSE(s.DefinePrintNo || s.PrintZero || s.PrintFixed || s.DefaultPrint || s.PrintPreview ||
                 s.AutoPassBill || s.UseAccountName);
    EXPECT_EQ(softname, QStringLiteral(" 水司 "));
    EXPECT_EQ(MainCaption(softname), QStringLiteral(" 水司 "));   // kept as stored, blanks and all
}

// One bad value must neither stop the walk nor leave the previous account
// set's value in force.
TEST(AccountSettingsParsing, UnreadableValuesTakeTheStartValueAndTheRestStillLoads)
{
    struct Case {
        const char *key;
        const char *value;
        std::function<bool(const SessionState &)> isDefault;
    };
    // Each case names a value that does not parse and the start value expected in its place. A
    // leading blank already makes " 12" unreadable, and "1.5" is no whole number, so it does not
    // switch a flag on. The decimals fall back to -1, the other numbers to 0 and the flags to
    // false.
    const std::vector<Case> cases{
        {"pagesize", "abc", [](const SessionState &s) { return s.PageSize == 0; }},
        {"pagesize", " 12", [](const SessionState &s) { return s.PageSize == 0; }},
        {"editminus", "yes", [](const SessionState &s) { return !s.EditMinus; }},
        {"printpreview", "", [](const SessionState &s) { return !s.PrintPreview; }},
        {"useaccountname", "1.5", [](const SessionState &s) { return !s.UseAccountName; }},
        {"jfahead", "", [](const SessionState &s) { return s.ReminderDaysAhead == 0; }},
        {"amtpoint", "two", [](const SessionState &s) { return s.AmountDecimals == -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        SessionState &s = Session();
        // Filling again for each case sets both neighbouring flags to true, so their turning false
        // proves that the rows before and after the bad one were applied.
        fillWithPreviousSet(s);
        rpc::DataSet rows =
            settingRows({{"printfixed", "0"}, {QLatin1String(c.key), QLatin1String(c.value)}, {"defaultprint", "0"}});
        QString softname;
        ApplyAccountSettings(s, rows, &softname);
        EXPECT_TRUE(c.isDefault(s));
        EXPECT_FALSE(s.PrintFixed);
        EXPECT_FALSE(s.DefaultPrint);   // the row after the bad one was read
    }
}

// Traced through the rows, PageSize becomes 30, stays 30 for "PageSize" and for "pagesize " with
// its trailing blank, and ends at 40.
TEST(AccountSettingsParsing, LaterRowsOverwriteAndKeysMatchExactly)
{
    SessionState &s = Session();
    fillWithPreviousSet(s);
    // "accountsetid desc": the row of the smaller accountsetid comes last and wins.
    rpc::DataSet rows = settingRows({{"pagesize", "30"}, {"PageSize", "77"}, {"pagesize ", "88"}, {"pagesize", "40"}});
    // No row carries softname, so the caller's string must come back untouched.
    QString softname = QStringLiteral("unchanged");
    ApplyAccountSettings(s, rows, &softname);
    EXPECT_EQ(s.PageSize, 40);
    EXPECT_EQ(softname, QStringLiteral("unchanged"));
    // Keys absent from the rows keep what they had.
    EXPECT_EQ(s.AmountDecimals, 3);
    EXPECT_TRUE(s.EditMinus);
}

// A caption of blanks only counts as none, and a reminder count that is empty or not a number
// reads as 0.
TEST(AccountSettingsParsing, CaptionAndReminderCount)
{
    EXPECT_EQ(MainCaption(QString()), DefaultMainCaption());
    EXPECT_EQ(MainCaption(QStringLiteral("   ")), DefaultMainCaption());
    EXPECT_EQ(ReminderCount(QStringLiteral("12")), 12);
    EXPECT_EQ(ReminderCount(QStringLiteral("x")), 0);
    EXPECT_EQ(ReminderCount(QString()), 0);
}

TEST(AccountSettingsParsing, SmsRowAndEmptyTable)
{
    SessionState &s = Session();
    rpc::DataSet row;
    for (const char *name : {"smsconfigid", "sendtype", "defaulttemplet", "webname", "webpwd", "templet1", "templet2",
                             "templet3", "templet4", "templet5", "templet6", "companyname", "signature"})
        row.appendColumn({QLatin1String(name)});
    // Copied before the row is added, so this table has the columns but no rows.
    rpc::DataSet empty = row;
    // The values follow the order of the columns above: 2 is the send type and maps to AfterPrint,
    // the next 1 is the default template. The columns templet1 to templet6 land in SmsTemplates[0]
    // to [5].
    row.appendRow({1, 2, 1, "acct", "gatewaysecret", "t1", "t2", "t3", "t4", "t5", "t6", "公司", "【签】"});
    ApplySmsSettings(s, row);
    EXPECT_EQ(s.SmsSendType, SmsSendMode::AfterPrint);
    EXPECT_EQ(s.SmsDefaultTemplate, 1);
    EXPECT_EQ(s.SmsWebName, QStringLiteral("acct"));
    EXPECT_EQ(s.SmsWebPassword, QStringLiteral("gatewaysecret"));
    EXPECT_EQ(s.SmsTemplates[0], QStringLiteral("t1"));
    EXPECT_EQ(s.SmsTemplates[5], QStringLiteral("t6"));
    EXPECT_EQ(s.SmsCompanyName, QStringLiteral("公司"));
    EXPECT_EQ(s.SmsSignature, QStringLiteral("【签】"));

    // An empty table resets the SMS fields and turns sending off, whereas a key absent from the
    // account settings leaves its field as it was.
    ApplySmsSettings(s, empty);
    EXPECT_EQ(s.SmsSendType, SmsSendMode::Off);
    EXPECT_EQ(s.SmsDefaultTemplate, 0);
    EXPECT_TRUE(s.SmsWebPassword.isEmpty());
    EXPECT_TRUE(s.SmsTemplates[0].isEmpty());
}

TEST(AccountSettingsLoadTest, ReadsTheDemoAccountSet)
{
    OperatorSession client;
    client.login(1);
    SessionState &s = Session();
    // Cleared first, so the values checked below must come from the load and not from an earlier
    // test.
    s.PageSize = 0;
    s.SmsCompanyName.clear();
    s.DefaultFormula.clear();
    const AccountSettingsLoad load = LoadAccountSettings();
    EXPECT_TRUE(load.settingsRead);
    EXPECT_TRUE(load.smsRead);
    EXPECT_EQ(load.caption, QStringLiteral("澜栎水费收据系统（演示）"));
    EXPECT_EQ(s.PageSize, 100);
    EXPECT_EQ(s.AmountDecimals, 2);
    EXPECT_EQ(s.ReminderDaysAhead, 7);
    EXPECT_TRUE(s.PrintPreview);
    EXPECT_EQ(s.DefaultFormula, QStringLiteral("实用*单价"));
    EXPECT_EQ(s.SmsCompanyName, QStringLiteral("演示水务公司"));
    EXPECT_FALSE(s.RegisteredUnitName.isEmpty());
    EXPECT_GE(load.reminderCount, 0);
}

// A read that fails as a whole differs from an unreadable value: the session fields stay as they
// are instead of going back to their start values.
TEST(AccountSettingsLoadTest, FailedReadsKeepTheValuesAndTheCaptionFallsBack)
{
    OperatorSession client;
    client.login(1);
    SessionState &s = Session();
    // Stopped only after the login, so the session is in place and it is the reads themselves that
    // fail.
    client.server.stop();
    s.PageSize = 42;
    s.SmsCompanyName = QStringLiteral("before");
    const AccountSettingsLoad load = LoadAccountSettings();
    EXPECT_FALSE(load.settingsRead);
    EXPECT_FALSE(load.smsRead);
    EXPECT_EQ(load.caption, DefaultMainCaption());
    EXPECT_EQ(load.reminderCount, 0);
    EXPECT_EQ(s.PageSize, 42);
    EXPECT_EQ(s.SmsCompanyName, QStringLiteral("before"));
}

} // namespace
