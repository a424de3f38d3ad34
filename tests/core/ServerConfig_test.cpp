/*
 * Checks typed server settings, applies them and reads them back. CheckServerConfigInput refuses
 * bad addresses and ports without a connection; ApplyServerConfig also tries the server and, on
 * success, leaves the values in the single row of the Server table and in Session(), with the
 * verification code protected in the table. A failure at the stages tried here must leave both the
 * row and the working session values as they were. ReadServerSettings and DemoServerAddress cover
 * what is read from storage.
 */
#include "core/ServerConfig.h"

#include "core/ConnectServer.h"
#include "core/LocalSettings.h"
#include "core/SessionState.h"
#include "platform/secret/Secret.h"

#include "OperatorSession.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

struct PortCase {
    const char *name;
    const char *typed;
    bool accepted;
    int port;             // when accepted
    const char *message;  // when refused
};

class PortCheck : public ::testing::TestWithParam<PortCase>
{
};

TEST_P(PortCheck, RefusesWhatCanNeverBeAPort)
{
    const PortCase &c = GetParam();
    // -1 is no valid port, so an accepted case passes only if the check has written the number.
    int port = -1;
    const ServerConfigOutcome r =
        CheckServerConfigInput({0, QStringLiteral("127.0.0.1"), QString::fromUtf8(c.typed), QString()}, &port);
    EXPECT_EQ(r.ok, c.accepted) << c.typed;
    if (c.accepted) {
        EXPECT_EQ(port, c.port);
    } else {
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.focus, ServerConfigField::Port);
    }
}

// GoogleTest needs these suffixes to be unique and made of letters, digits or underscores, which
// is why the cases carry a name apart from the typed text.
std::string PortCaseName(const ::testing::TestParamInfo<PortCase> &info) { return info.param.name; }

// The first text answers input that does not read as a whole number, the second a number outside
// the range. 99999999999 does not fit 32 bits and gets the first, while -80 is read as a number
// and gets the second.
const char *const kNotWhole = "端口号应为整数！";
const char *const kOutside = "端口号应为1～65535之间的整数！";

INSTANTIATE_TEST_SUITE_P(
    Ports, PortCheck,
    ::testing::Values(PortCase{"Default", "8026", true, 8026, ""},
                      PortCase{"Lowest", "1", true, 1, ""},
                      PortCase{"Highest", "65535", true, 65535, ""},
                      PortCase{"OuterBlanks", " 8016 ", true, 8016, ""},
                      PortCase{"Zero", "0", false, 0, kOutside},
                      PortCase{"AboveRange", "65536", false, 0, kOutside},
                      PortCase{"Negative", "-80", false, 0, kOutside},
                      PortCase{"Overflow", "99999999999", false, 0, kNotWhole},
                      PortCase{"InnerBlank", "80 26", false, 0, kNotWhole},
                      PortCase{"Empty", "", false, 0, kNotWhole},
                      PortCase{"Letters", "80a", false, 0, kNotWhole},
                      PortCase{"PlusSign", "+80", false, 0, kNotWhole},
                      PortCase{"Hex", "0x50", false, 0, kNotWhole},
                      PortCase{"FullWidth", "８０", false, 0, kNotWhole}),
    PortCaseName);

TEST(ServerConfigCheck, AnEmptyAddressIsRefusedBeforeThePort)
{
    // The port text is bad as well, so the address message shows which check runs first. A refusal
    // here does not need a place for the port, hence the null pointer.
    const ServerConfigOutcome r = CheckServerConfigInput({0, QString(), QStringLiteral("x"), QString()}, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("请重新输入服务器IP/域名/解析号！"));
    EXPECT_EQ(r.focus, ServerConfigField::Address);
}

int serverRows(const localdb::LocalDb &local)
{
    return local.firstRow(QStringLiteral("select count(*) from Server")).value(0).toInt();
}

TEST(ServerConfigApply, SuccessStoresTheValuesWithTheCodeProtected)
{
    ServerHarness::Options options;
    options.extraArgs = QStringList{QStringLiteral("--verify-code"), QStringLiteral("s3cret")};
    OperatorSession client(false);
    ServerHarness server(options);
    server.start();
    localdb::LocalDb local = client.localDb();
    ASSERT_EQ(serverRows(local), 0);

    const ServerConfigInput input{0, server.host(), QString::number(server.port()), QStringLiteral("s3cret")};
    const ServerConfigOutcome r = ApplyServerConfig(input, client.connection, local);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(Session().Connected);

    // With no row the first success adds one; a second replaces it.
    ASSERT_TRUE(ApplyServerConfig(input, client.connection, local).ok);
    ASSERT_EQ(serverRows(local), 1);
    const localdb::LocalRow row = local.firstRow(QStringLiteral("select * from Server"));
    EXPECT_EQ(row.value(QStringLiteral("ConType")).toInt(), 0);
    EXPECT_EQ(row.text(QStringLiteral("ServerIP")), server.host());
    EXPECT_EQ(row.value(QStringLiteral("Port")).toInt(), server.port());
    const QString stored = row.text(QStringLiteral("PWD"));
    EXPECT_TRUE(secret::IsProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    EXPECT_EQ(secret::Unprotect(stored), QStringLiteral("s3cret"));

    // What start-up reads back is what was typed.
    SessionState fresh;
    // A separate SessionState is filled, because Session() already holds these values from the
    // apply and would prove nothing about the stored row.
    ReadServerSettings(local, fresh);
    EXPECT_EQ(fresh.ServerIP, server.host());
    EXPECT_EQ(fresh.Port, server.port());
    EXPECT_EQ(fresh.VerifyCode, QStringLiteral("s3cret"));
}

TEST(ServerConfigApply, FailuresStoreNothingAndKeepTheWorkingAddress)
{
    ServerHarness::Options options;
    options.extraArgs = QStringList{QStringLiteral("--verify-code"), QStringLiteral("s3cret")};
    OperatorSession client(false);
    ServerHarness server(options);
    server.start();
    localdb::LocalDb local = client.localDb();
    ASSERT_TRUE(ApplyServerConfig({0, server.host(), QString::number(server.port()), QStringLiteral("s3cret")},
                                  client.connection, local)
                    .ok);
    // Kept as the protected text, so the comparison below also notices a row that was rewritten
    // with another code.
    const QString storedBefore = local.firstRow(QStringLiteral("select PWD from Server")).text(QStringLiteral("PWD"));

    struct Case {
        ServerConfigInput input;
        QString message;
    };
    const QString port = QString::number(server.port());
    // The failures come from three stages: the server refuses the code, nothing answers on port 1,
    // and the last port text is no number at all.
    const std::vector<Case> cases{
        {{0, server.host(), port, QStringLiteral("wrong")}, VerifyCodeRefusedMessage()},
        {{0, server.host(), QStringLiteral("1"), QStringLiteral("s3cret")}, ConnectFailedMessage()},
        {{0, server.host(), QStringLiteral("80 26"), QString()}, BadPortMessage()},
    };
    for (const Case &c : cases) {
        const ServerConfigOutcome r = ApplyServerConfig(c.input, client.connection, local);
        EXPECT_FALSE(r.ok) << c.input.address.toStdString() << ":" << c.input.portText.toStdString();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(serverRows(local), 1);
        EXPECT_EQ(local.firstRow(QStringLiteral("select PWD from Server")).text(QStringLiteral("PWD")), storedBefore);
        // A failed attempt that left its own values here would point the session at a server that
        // does not work.
        EXPECT_EQ(Session().ServerIP, server.host());
        EXPECT_EQ(Session().Port, server.port());
        EXPECT_EQ(Session().VerifyCode, QStringLiteral("s3cret"));
        EXPECT_EQ(Session().ConType, 0);
    }
}

TEST(ServerConfigDemo, TheDemoAddressIsAnInstallationSetting)
{
    OperatorSession client(false);
    EXPECT_EQ(DemoServerAddress(client.home.path()), QString());
    {
        // The block ends before the read so that the QSettings object is destroyed, which writes
        // the value to the file. The blanks around the address are dropped on reading.
        QSettings ini(client.configIni(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Net/DemoServer"), QStringLiteral(" demo.example.net "));
    }
    EXPECT_EQ(DemoServerAddress(client.home.path()), QStringLiteral("demo.example.net"));
}

} // namespace
