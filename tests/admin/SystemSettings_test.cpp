/*
 * Checks the rules that clean up typed settings and numbering rows, first as plain functions and
 * then through a save to the test server and back. The function tests need no session. The fixture
 * tests log an operator in, load both tables into client data sets, edit and post rows there, and
 * hand both sets to SaveSystemSettings. Posted edits wait in the data sets as pending changes
 * until a save succeeds, so the outcome's kind and the change count together show what happened.
 * Loading again replaces the local rows and shows what the server kept.
 */
#include "../core/OperatorSession.h"
#include "admin/SystemSettings.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsValueOnPost, YesNoAndBoundedRows)
{
    // The yes/no rule is chosen by the remark's exact text, so the cases take it from the function
    // instead of spelling it out.
    const QString yesNo = YesNoRemark();
    struct Case {
        int id;
        QString remark;
        const char *typed, *stored;
    } const cases[] = {
        {3, yesNo, "0", "0"},   {3, yesNo, "1", "1"},     {3, yesNo, "2", "1"},     {3, yesNo, "yes", "1"},
        {3, yesNo, "", "1"},    {3, yesNo, " 1", "1"},    {4, "", "0", "20"},       {4, "", "2001", "20"},
        {4, "", "abc", "20"},   {4, "", "2000", "2000"},  {4, "", "1", "1"},        {4, "", "0050", "50"},
        {4, "", "", "20"},      {4, yesNo, "2", "1"},     {4, yesNo, "0", "20"},    {5, "", "任意 text", "任意 text"},
        {5, "1---是  0---否", "7", "7"},   // not the exact remark: a free row
    };
    // Both rules can act on one row, yes/no first. With id 4 and the yes/no remark, "2" becomes
    // "1", which lies within 1 to 2000 and stays; "0" stays "0", is then out of range, and 20 is
    // stored.
    for (const Case &c : cases)
        EXPECT_EQ(SettingsValueOnPost(c.id, c.remark, QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored))
            << c.id << " " << c.typed;
    // The near miss in the last case has 12 characters, one short of the real remark.
    EXPECT_EQ(YesNoRemark().size(), 13);
    EXPECT_EQ(ToggledYesNo("1"), "0");
    EXPECT_EQ(ToggledYesNo("0"), "1");
    // An empty value counts as yes, just as it is stored as "1" on post, so toggling it gives no.
    EXPECT_EQ(ToggledYesNo(""), "0");
}

TEST(ExampleBillNumber, EveryModeWithAndWithoutDateSeparator)
{
    // A fixed day with different two-digit month and day makes a swapped order visible in the
    // result.
    const QDate day(2017, 10, 16);
    struct Case {
        const char *mode, *plain, *separated;
    } const cases[] = {
        {"年", "SF-2017-0001", "SF-2017-0001"},
        {"年月", "SF-201710-0001", "SF-2017-10-0001"},
        {"月年", "SF-102017-0001", "SF-10-2017-0001"},
        {"年月日", "SF-20171016-0001", "SF-2017-10-16-0001"},
        {"月日年", "SF-10162017-0001", "SF-10-16-2017-0001"},
        {"自定义", "SF-0001", "SF-0001"},
    };
    for (const Case &c : cases) {
        const QString mode = QString::fromUtf8(c.mode);
        EXPECT_EQ(ExampleBillNumber("SF", "-", mode, "0001", false, day), QString::fromUtf8(c.plain)) << c.mode;
        EXPECT_EQ(ExampleBillNumber("SF", "-", mode, "0001", true, day), QString::fromUtf8(c.separated)) << c.mode;
    }
    // With an empty separator the date flag has nothing to insert, so SF, 20171016 and 0001 run
    // together.
    EXPECT_EQ(ExampleBillNumber("SF", "", QStringLiteral("年月日"), "0001", true, day), "SF201710160001");
    // A mode that is not offered falls back to 自定义, the mode that puts no date into the number.
    EXPECT_EQ(NormalizedCodeType(QStringLiteral("季")), QStringLiteral("自定义"));
    EXPECT_EQ(NormalizedCodeType(QStringLiteral("年月")), QStringLiteral("年月"));
    EXPECT_EQ(NormalizedStartNo("1"), "0001");
    EXPECT_EQ(NormalizedStartNo("00000001"), "00000001");
}

TEST(ApplyNumberingRules, NormalisesAndSetsTheExample)
{
    using rpc::Column;
    rpc::ClientDataSet rules;
    // The null separator and null flag stand for fields not filled in yet; the rules must read
    // them as empty and false.
    rules.open(rpc::DataSet({Column{"billconfigid", rpc::ftInt32}, Column{"billmark"}, Column{"codetype"}, Column{"separator"},
                             Column{"startno"}, Column{"example"}, Column{"dateseparator", rpc::ftBoolean}},
                            {{qlonglong(1), "SF", QStringLiteral("季"), QVariant(), "1", "old", QVariant()}}));
    rules.edit();
    ApplyNumberingRules(rules, QDate(2017, 10, 16));
    rules.post();
    EXPECT_EQ(rules.text("codetype"), QStringLiteral("自定义"));
    EXPECT_EQ(rules.text("startno"), "0001");
    // 季 became 自定义, so there is no date, the null separator adds nothing, and "1" became "0001":
    // SF plus 0001 replaces "old".
    EXPECT_EQ(rules.text("example"), "SF0001");
}

class SystemSettingsSave : public ::testing::Test
{
protected:
    void SetUp() override { session.login(1); }
    // Session() outlives the fixture, so its connection is dropped before the member session,
    // which holds the server, is destroyed.
    void TearDown() override { Session().Proxy.reset(); }

    // A failed ASSERT in here leaves load() but not the calling test.
    void load()
    {
        ASSERT_TRUE(LoadPackData(settings, SettingsRowsRequest()));
        ASSERT_TRUE(LoadPackData(rules, NumberingRowsRequest()));
    }
    // Leaves the cursor on the first matching row, which the callers then edit or remove; without
    // a match the cursor ends at eof.
    static bool locate(rpc::ClientDataSet &d, const QString &field, const QString &value)
    {
        for (d.first(); !d.eof(); d.next())
            if (d.text(field) == value)
                return true;
        return false;
    }

    OperatorSession session;
    rpc::ClientDataSet settings, rules;
};

TEST_F(SystemSettingsSave, NothingChangedSendsNothing)
{
    load();
    // Rows must be present, or NothingToSave would prove nothing.
    ASSERT_GT(settings.recordCount(), 0);
    ASSERT_GT(rules.recordCount(), 0);
    EXPECT_EQ(SaveSystemSettings(settings, rules, 1).kind, SettingsSaveOutcome::Kind::NothingToSave);
}

TEST_F(SystemSettingsSave, BothTablesAreWrittenInOneRequestAndLogged)
{
    load();
    ASSERT_TRUE(locate(settings, "cfgkey", "pagesize"));
    settings.setValue("cfgvalues", "30");
    settings.post();
    ASSERT_TRUE(locate(rules, "billmark", "SF"));
    rules.edit();
    rules.setValue("separator", "-");
    rules.setValue("dateseparator", true);
    // Runs after the separator and the flag are set, because the example is built from them.
    ApplyNumberingRules(rules, QDate::currentDate());
    rules.post();
    // Kept as text instead of being computed again later, so the check after the reload holds even
    // if the date changes in between.
    const QString example = rules.text("example");
    ASSERT_TRUE(locate(rules, "billmark", "KH"));
    rules.remove();

    const SettingsSaveOutcome out = SaveSystemSettings(settings, rules, 1);
    ASSERT_EQ(out.kind, SettingsSaveOutcome::Kind::Saved) << out.message.toStdString();

    load();
    ASSERT_TRUE(locate(settings, "cfgkey", "pagesize"));
    EXPECT_EQ(settings.text("cfgvalues"), "30");
    EXPECT_EQ(rules.recordCount(), 1);
    ASSERT_TRUE(locate(rules, "billmark", "SF"));
    EXPECT_EQ(rules.text("separator"), "-");
    EXPECT_TRUE(rules.field("dateseparator").toBool());
    EXPECT_EQ(rules.text("example"), example);
    auto fetched = FetchDataSet(0, "xt_log", "opcontent,opname", "logid desc", 1, "");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->text("opcontent"), QStringLiteral("修改系统设置"));
    EXPECT_EQ(fetched->text("opname"), "admin");
}

TEST_F(SystemSettingsSave, ARefusalLeavesTheChangesPendingForAnotherTry)
{
    // The first operator's connection is dropped before the second one logs in.
    Session().Proxy.reset();
    session.login(2);   // not an administrator
    load();
    ASSERT_TRUE(locate(settings, "cfgkey", "pagesize"));
    settings.setValue("cfgvalues", "30");
    settings.post();
    const SettingsSaveOutcome out = SaveSystemSettings(settings, rules, 2);
    EXPECT_EQ(out.kind, SettingsSaveOutcome::Kind::Refused);
    EXPECT_TRUE(out.message.contains(QStringLiteral("管理员权限")));
    // The edit is still pending after the refusal, so the next call tries to send the same change
    // again.
    EXPECT_EQ(settings.changeCount(), 1);

    // The server gone: a failure, not a save.
    session.server.stop();
    const SettingsSaveOutcome lost = SaveSystemSettings(settings, rules, 2);
    EXPECT_EQ(lost.kind, SettingsSaveOutcome::Kind::Failed);
    EXPECT_EQ(lost.message, QStringLiteral("保存失败！"));
}

} // namespace
