/*
 * Checks the SMS settings row from its SQL text to a full round trip through a test server. The
 * first test compares the set-list and update request built from a sample row with literal text.
 * The second logs in, loads the row, saves the sample over it, reads it back and applies it to a
 * SessionState, then tries a save without the right to do so and one with the server stopped.
 */
#include "../core/OperatorSession.h"
#include "admin/SmsConfig.h"
#include "core/SessionState.h"

#include <gtest/gtest.h>

namespace {

// The values are chosen to break careless writing: single quotes, a line break, angle brackets, an
// empty template and blanks at both ends, all of which must survive unchanged.
SmsConfigRow sample()
{
    SmsConfigRow row;
    row.id = 1;
    row.sendType = 2;
    row.defaultTemplate = 1;
    row.gatewayAccount = "gw'user";
    row.gatewayPassword = "p'w";
    row.templates = {"尊敬的<户名>：\r\n本次交费<总金额>元。", "", "x'", "<项目>", "提醒1", " 提醒2 "};
    row.companyName = "演示'水务";
    row.signature = QStringLiteral("【演示】");
    return row;
}

TEST(SmsConfigRequest, EveryColumnInOrderWithTheQuotesDoubled)
{
    // Quotes are doubled in the SQL text only; the row keeps them single, which the server test
    // confirms on reading back.
    EXPECT_EQ(SmsConfigSetList(sample()),
              QStringLiteral("sendtype=2,defaulttemplet=1,webname='gw''user',webpwd='p''w',"
                             "templet1='尊敬的<户名>：\r\n本次交费<总金额>元。',templet2='',templet3='x''',templet4='<项目>',"
                             "templet5='提醒1',templet6=' 提醒2 ',companyname='演示''水务',signature='【演示】'"));
    const QJsonArray r = SmsConfigUpdateRequest(sample());
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0].toString(), "oa_smsconfig");
    EXPECT_EQ(r[2].toString(), "smsconfigid=1");
    EXPECT_EQ(r[3].toString(), "smsconfigid<0");
    EXPECT_EQ(r[4].toString(), "smsconfigid=1");
}

TEST(SmsConfigServer, TheRowIsWrittenWholeAndReadBackAsTyped)
{
    OperatorSession op;
    op.login(1);
    const std::optional<SmsConfigRow> before = LoadSmsConfig();
    ASSERT_TRUE(before);
    EXPECT_GT(before->id, 0);

    SmsConfigRow row = sample();
    // The update is addressed by id, so the sample takes over the id of the loaded row in place of
    // its own 1.
    row.id = before->id;
    const SmsConfigSaveOutcome out = SaveSmsConfig(row);
    ASSERT_TRUE(out.saved) << out.message.toStdString();
    const std::optional<SmsConfigRow> after = LoadSmsConfig();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sendType, 2);
    EXPECT_EQ(after->defaultTemplate, 1);
    EXPECT_EQ(after->gatewayAccount, row.gatewayAccount);
    EXPECT_EQ(after->gatewayPassword, row.gatewayPassword);
    EXPECT_EQ(after->templates, row.templates);
    EXPECT_EQ(after->companyName, row.companyName);
    EXPECT_EQ(after->signature, row.signature);

    SessionState s;
    // Applying to a local SessionState leaves the global Session() out of it. Send type 2 becomes
    // SmsSendMode::AfterPrint.
    ApplySmsConfig(s, *after);
    EXPECT_EQ(s.SmsSendType, SmsSendMode::AfterPrint);
    EXPECT_EQ(s.SmsTemplates[0], row.templates[0]);
    EXPECT_EQ(s.SmsWebPassword, "p'w");

    // A payee may not change them; a lost server is a failure.
    Session().Proxy.reset();
    op.login(2);
    const SmsConfigSaveOutcome refused = SaveSmsConfig(sample());
    EXPECT_FALSE(refused.saved);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("管理员权限")));
    // Stopping the server comes last, since from here on saving gives the general failure message
    // and loading gives no value.
    op.server.stop();
    const SmsConfigSaveOutcome lost = SaveSmsConfig(sample());
    EXPECT_FALSE(lost.saved);
    EXPECT_EQ(lost.message, QStringLiteral("保存失败！"));
    EXPECT_FALSE(LoadSmsConfig());
}

} // namespace
