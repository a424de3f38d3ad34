/*
 * Checks how a lost server link is recognised and repaired. IsLinkLost judges an error text alone,
 * Heartbeat asks the server through Session().Proxy and reports Alive or Lost, and Reconnect sets
 * the link up again from the client's connection settings. The server tests log in first and then
 * stop or restart the server, so each heartbeat result reflects the step just before it.
 */
#include "core/Heartbeat.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "platform/rpc/RpcError.h"

#include "OperatorSession.h"

#include <gtest/gtest.h>

namespace {

TEST(HeartbeatTexts, OnlyTheFiveLostTextsCount)
{
    using K = rpc::RpcError::Kind;
    struct Case {
        QString text;
        bool lost;
    };
    // The text may stand anywhere in the message, as the 10054 case with words on both sides
    // shows, but case matters: the lower-case form of the graceful close does not count. A timeout
    // (10060) or an unknown host is an error without being a lost link, and neither is an empty
    // text.
    const std::vector<Case> cases{
        {rpc::RpcError::fromKind(K::ConnectionRefused).message(), true},
        {rpc::RpcError::fromKind(K::ConnectionReset).message(), true},
        {rpc::RpcError::fromKind(K::ConnectionAborted).message(), true},
        {rpc::RpcError::fromKind(K::AddressNotAvailable).message(), true},
        {rpc::RpcError::fromKind(K::ClosedGracefully).message(), true},
        {QStringLiteral("Connection Closed Gracefully."), true},
        {QStringLiteral("前缀 Socket Error # 10054 后缀"), true},
        {rpc::RpcError::fromKind(K::Timeout).message(), false},
        {rpc::RpcError::fromKind(K::HostNotFound).message(), false},
        {QStringLiteral("Socket Error # 10060\r\nConnection timed out."), false},
        {QStringLiteral("请先登录！"), false},
        {QStringLiteral("connection closed gracefully."), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsLinkLost(c.text), c.lost) << c.text.toStdString();
}

TEST(HeartbeatServer, AliveThenLostWhenTheServerStops)
{
    OperatorSession client;
    client.login(2);
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Alive);
    client.server.stop();
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Lost);
    // Without a proxy there is nothing to ask. The heartbeat has to answer Lost here too, without
    // using the empty pointer.
    Session().Proxy.reset();
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Lost);
}

// The server forgets the HTTP session when it restarts but keeps this
// client's operator under its SessionId: a reconnect needs no new login.
TEST(HeartbeatServer, ReconnectAfterARestartKeepsTheOperator)
{
    OperatorSession client;
    client.login(2);
    client.server.restart();
    // The server is running again, yet the old link still counts as lost until Reconnect has been
    // called.
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Lost);

    const ReconnectResult back = Reconnect(client.connection);
    ASSERT_TRUE(back.ok()) << back.message.toStdString();
    EXPECT_EQ(Heartbeat(), HeartbeatResult::Alive);
    // Reading customers needs a logged-in operator.
    auto fetched = FetchDataSet(0, QStringLiteral("aa_company a"), QStringLiteral("companyid"), QStringLiteral("companyid asc"),
                                1, QString());
    EXPECT_TRUE(fetched)
        << fetched.message().toStdString();
}

TEST(HeartbeatServer, ReconnectToAStoppedServerFails)
{
    OperatorSession client;
    client.login(2);
    client.server.stop();
    const ReconnectResult back = Reconnect(client.connection);
    // The step tells the caller where the attempt ended, and the message gives the reason as text.
    EXPECT_EQ(back.step, ReconnectResult::Step::ConnectFailed);
    EXPECT_FALSE(back.message.isEmpty());
}

} // namespace
