#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <gtest/gtest.h>

namespace {

class RestServerTest : public ServerSuite
{
protected:
    RpcTestClient client() { return RpcTestClient(server->host(), server->port()); }

};


TEST_F(RestServerTest, ConnectionHandsOutASessionThatLaterCallsUse)
{
    RpcTestClient c = client();
    const auto first = c.connect();
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.result().isString());
    EXPECT_NE(first.pragma.find("dssessionexpires="), std::string::npos);
    // With no session stored, the next call would fall back to Basic authorization and prove
    // nothing about reuse.
    ASSERT_FALSE(c.session().isEmpty());

    const auto echo = c.call(QStringLiteral("EchoString"), {QStringLiteral("a 'quoted' 文本")});
    ASSERT_EQ(echo.status, 200);
    EXPECT_EQ(echo.result().toString(), QStringLiteral("a 'quoted' 文本"));
    EXPECT_TRUE(echo.pragma.empty());   // only the first authenticated reply carries the session
}

TEST_F(RestServerTest, AuthenticationFailuresAnswer401)
{
    // Only the user name differs from a normal client; send() builds the rest of the credentials
    // as usual.
    RpcTestClient c(server->host(), server->port(), QStringLiteral("not-a-guid"));
    EXPECT_EQ(c.connect().status, 401);
    // RpcTestClient always sends a session or Basic credentials, so a request with neither needs
    // the bare library client.
    httplib::Client raw(server->host().toStdString(), server->port());
    auto r = raw.Get("/datasnap/rest/DSAdmin/GetPlatformName");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

TEST_F(RestServerTest, UnknownSessionAnswersSessionExpired)
{
    RpcTestClient c = client();
    // A non-empty session makes send() leave out Basic authorization, so the unknown id is all the
    // server gets.
    c.setSession("0123456789abcdef0123456789abcdef");
    const auto r = c.call(QStringLiteral("EchoString"), {QString()});
    EXPECT_EQ(r.status, 401);
    EXPECT_TRUE(r.body.contains(QStringLiteral("SessionExpired")));
    EXPECT_FALSE(r.error().isEmpty());
}

TEST_F(RestServerTest, UnknownClassOrMethodAnswers404)
{
    RpcTestClient c = client();
    c.connect();
    EXPECT_EQ(c.call(QStringLiteral("NoSuchMethod")).status, 404);
    // call() fixes the class in its path, so another class has to go through send().
    const auto r = c.send("POST", "/datasnap/rest/TNoSuchClass/%22EchoString%22", "{\"_parameters\":[\"\"]}");
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.error().isEmpty());
}

TEST_F(RestServerTest, CheckServerStateReportsRunningAcceptedAndBuild)
{
    RpcTestClient c = client();
    const auto r = c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.array(), (QJsonArray{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2017101601")}));
}

TEST(RestServerOptions, StoppedServiceAndVerificationCode)
{
    ServerHarness::Options options;
    options.demo = false;
    options.extraArgs = QStringList{QStringLiteral("--service-stopped"), QStringLiteral("--verify-code"),
                                    QStringLiteral("s3cret"), QStringLiteral("--build"), QStringLiteral("2020010101")};
    ServerHarness server(options);
    server.start();
    RpcTestClient c(server.host(), server.port());
    const auto wrong = c.call(QStringLiteral("XT_CheckSrvState"), {QStringLiteral("guess")});
    ASSERT_EQ(wrong.status, 200);
    // Items are running, accepted and build, so the wrong code shows as the second "0".
    EXPECT_EQ(wrong.array(), (QJsonArray{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2020010101")}));
    const auto right = c.call(QStringLiteral("XT_CheckSrvState"), {QStringLiteral("s3cret")});
    EXPECT_EQ(right.text(1), QStringLiteral("1"));
}

} // namespace
