/*
 * Exercises a client connection from opening to loss: the session with the real server, its
 * parameters, and the error given for each way a call can fail. Tests in the ConnectionTest
 * fixture use the server from ServerSuite, while those that stop the server or need a broken peer
 * create their own. Besides the kind of an error, the tests pin its exact text in many places, so
 * rewording a message in the client breaks them.
 */
#include "platform/rpc/Connection.h"
#include "platform/rpc/RpcError.h"

#include "LoopbackListener.h"
#include "ServerSuite.h"

#include <QJsonDocument>
#include <QUuid>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using rpc::Connection;
using rpc::RpcError;

namespace {

// The server accepts a GUID as the user name and refuses other text, as the "not-a-guid" case
// shows.
QString newUserName() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// The default argument is evaluated at every call, so each connection gets a new user name unless
// the test passes one.
rpc::ConnectionParams paramsFor(const ServerHarness &server, const QString &userName = newUserName())
{
    return {userName, QStringLiteral("PC[<test> <linux> <26.0.6498.35721(Build2017101601)>]"), server.host(),
            server.port()};
}

// The exception a call raises, or a default error when it raised nothing.
template <typename F>
RpcError errorOf(F &&f)
{
    // Only RpcError is caught, and it is returned by value because the caught object ends with the
    // handler.
    try {
        f();
    } catch (const RpcError &e) {
        return e;
    }
    return RpcError(RpcError::Kind::Protocol, QStringLiteral("<no error>"));
}

// Adds nothing of its own; it gives these tests a suite name, and the server comes from the base
// class.
class ConnectionTest : public ServerSuite
{
protected:
};


} // namespace

TEST_F(ConnectionTest, OpensWithBasicAuthorizationThenCallsOverTheSession)
{
    Connection conn;
    conn.setParams(paramsFor(*server));
    EXPECT_FALSE(conn.isOpen());
    conn.open();
    EXPECT_TRUE(conn.isOpen());
    EXPECT_FALSE(conn.platformName().isEmpty());

    EXPECT_EQ(conn.call(QStringLiteral("EchoString"), QJsonArray{QStringLiteral("it's 水费")}).toString(),
              QStringLiteral("it's 水费"));
    EXPECT_EQ(conn.lastRequestBody(), QByteArray(R"({"_parameters":["it's 水费"]})"));
    // Many calls over the one kept-alive link.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(conn.call(QStringLiteral("EchoString"), QJsonArray{QString::number(i)}).toString(), QString::number(i));

    conn.close();
    EXPECT_FALSE(conn.isOpen());
    // A call after close must fail, not quietly open a new session.
    const RpcError closed = errorOf([&] { conn.call(QStringLiteral("EchoString"), QJsonArray{QString()}); });
    EXPECT_EQ(closed.message(), QStringLiteral("Connection Closed Gracefully."));
}

TEST_F(ConnectionTest, ParametersByTheirDataSnapNames)
{
    Connection conn;
    conn.setParam(QStringLiteral("User_Name"), QStringLiteral("{A}"));
    conn.setParam(QStringLiteral("PassWord"), QStringLiteral("PC[x]"));
    conn.setParam(QStringLiteral("HostName"), QStringLiteral("example"));
    // Parameters arrive as text; the port is converted to a number on the way in.
    conn.setParam(QStringLiteral("Port"), QStringLiteral("8026"));
    // No check follows for this one: setting it simply must not raise.
    conn.setParam(QStringLiteral("Filters"), QStringLiteral("{}"));
    EXPECT_EQ(conn.params().User_Name, QStringLiteral("{A}"));
    EXPECT_EQ(conn.params().PassWord, QStringLiteral("PC[x]"));
    EXPECT_EQ(conn.params().HostName, QStringLiteral("example"));
    EXPECT_EQ(conn.params().Port, 8026);
    // Port 0 afterwards is an unusable address, as the address test below shows, so a cleared
    // connection cannot be opened by accident.
    conn.clear();
    EXPECT_TRUE(conn.params().User_Name.isEmpty());
    EXPECT_TRUE(conn.params().HostName.isEmpty());
    EXPECT_EQ(conn.params().Port, 0);
}

TEST_F(ConnectionTest, ServerFailuresKeepTheServersMessage)
{
    Connection conn;
    conn.setParams(paramsFor(*server));
    conn.open();
    const RpcError unknown = errorOf([&] { conn.call(QStringLiteral("NoSuchMethod"), QJsonArray{}); });
    EXPECT_EQ(unknown.kind(), RpcError::Kind::Server);
    EXPECT_TRUE(unknown.message().contains(QStringLiteral("NoSuchMethod"))) << unknown.message().toStdString();
    // The server answered, so the link itself is fine. linkLost separates this from the refused
    // connection further down.
    EXPECT_FALSE(unknown.linkLost());
    // The link survives a failed method.
    EXPECT_EQ(conn.call(QStringLiteral("EchoString"), QJsonArray{QStringLiteral("x")}).toString(), QStringLiteral("x"));

    Connection stranger;
    // Everything but the user name is valid, so the refusal can only come from that.
    auto p = paramsFor(*server);
    p.User_Name = QStringLiteral("not-a-guid");
    stranger.setParams(p);
    const RpcError refused = errorOf([&] { stranger.open(); });
    EXPECT_EQ(refused.kind(), RpcError::Kind::Server);
    EXPECT_FALSE(refused.message().isEmpty());
    EXPECT_FALSE(stranger.isOpen());
}

TEST(ConnectionAddress, UnusableAddressesFailLikeUnreachableOnes)
{
    const struct {
        const char *host;
        int port;
        RpcError::Kind kind;
    } cases[] = {
        {"", 8026, RpcError::Kind::AddressNotAvailable},
        {"0.0.0.0", 8026, RpcError::Kind::AddressNotAvailable},
        {" 0.0.0.0 ", 8026, RpcError::Kind::AddressNotAvailable},
        {"0", 8026, RpcError::Kind::AddressNotAvailable},
        {"::", 8026, RpcError::Kind::AddressNotAvailable},
        {"127.0.0.1", 0, RpcError::Kind::AddressNotAvailable},
        // Text that would change the URL instead of naming a host.
        {"evil.example/x?", 8026, RpcError::Kind::HostNotFound},
        {"user@127.0.0.1", 8026, RpcError::Kind::HostNotFound},
        {"no-such-host.invalid", 8026, RpcError::Kind::HostNotFound},
    };
    for (const auto &c : cases) {
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QString::fromLatin1(c.host), c.port});
        const RpcError e = errorOf([&] { conn.open(); });
        EXPECT_EQ(e.kind(), c.kind) << c.host << " -> " << e.message().toStdString();
        // The text must be the standard one for the kind, not whatever the network library
        // reports.
        EXPECT_EQ(e.message(), RpcError::fromKind(c.kind).message()) << c.host;
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST(ConnectionLink, StoppedServerRefusesAndRestartedServerForgetsTheSession)
{
    // This test stops its server, so it cannot borrow the one shared by the fixture.
    ServerHarness server;
    server.start();
    Connection conn;
    conn.setParams(paramsFor(server));
    conn.open();
    ASSERT_EQ(conn.call(QStringLiteral("EchoString"), QJsonArray{QStringLiteral("a")}).toString(), QStringLiteral("a"));

    server.stop();
    const RpcError refused = errorOf([&] { conn.call(QStringLiteral("EchoString"), QJsonArray{QString()}); });
    // 10061 is the Windows number for a refused connection. The text is the same on every
    // platform, with \r\n between its two lines.
    EXPECT_EQ(refused.message(), QStringLiteral("Socket Error # 10061\r\nConnection refused."));
    EXPECT_TRUE(refused.linkLost());

    Connection fresh;
    fresh.setParams(paramsFor(server));
    // A first open and a call on an existing session must fail with the same message.
    EXPECT_EQ(errorOf([&] { fresh.open(); }).message(), QStringLiteral("Socket Error # 10061\r\nConnection refused."));

    // conn still holds the port from before, so the server has to come back on the same one for
    // the next call to reach it.
    server.start();
    // The server can be reached again but does not know the old session. The client reports this
    // as a closed connection and marks itself closed, so the caller knows to open again.
    const RpcError forgotten = errorOf([&] { conn.call(QStringLiteral("EchoString"), QJsonArray{QString()}); });
    EXPECT_EQ(forgotten.message(), QStringLiteral("Connection Closed Gracefully."));
    EXPECT_EQ(forgotten.kind(), RpcError::Kind::ClosedGracefully);
    EXPECT_FALSE(conn.isOpen());

    // Opening again starts a new session on the restarted server.
    conn.open();
    EXPECT_EQ(conn.call(QStringLiteral("EchoString"), QJsonArray{QStringLiteral("b")}).toString(), QStringLiteral("b"));
}

// A loopback listener that is not an HTTP server: it either never answers
// (the kernel completes the handshake, nobody reads) or accepts and hangs up.
class RawListener
{
public:
    explicit RawListener(bool hangUp) : m_fd(ListenOnLoopback(m_port))
    {
        if (hangUp)
            m_thread = std::thread([this] {
                // Returns a negative value when the destructor shuts the socket down before a
                // client came; the thread then just ends.
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c >= 0) {
                    char buf[4096];
                    // Reads the request before closing. Closing with unread data makes the kernel
                    // send a reset, and the client would see a broken link instead of an orderly
                    // end.
                    [[maybe_unused]] auto n = ::recv(c, buf, sizeof buf, 0);
                    ::close(c);
                }
            });
    }
    ~RawListener()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // The silent form starts no thread, and joining an empty std::thread would throw.
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }

private:
    int m_port = 0;   // before m_fd: the listening socket sets it
    int m_fd;
    std::thread m_thread;
};

TEST(ConnectionLink, SilentPeerTimesOutAndHangingUpPeerClosesGracefully)
{
    {
        RawListener silent(false);
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QStringLiteral("127.0.0.1"), silent.port()});
        // The peer never answers, so this deadline is also how long the case takes.
        conn.setReadTimeoutMs(300);
        EXPECT_EQ(errorOf([&] { conn.open(); }).message(), QStringLiteral("Read timed out."));
    }
    {
        RawListener hangUp(true);
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QStringLiteral("127.0.0.1"), hangUp.port()});
        // The request was taken, but the link closed before any part of a reply came.
        EXPECT_EQ(errorOf([&] { conn.open(); }).message(), QStringLiteral("Connection Closed Gracefully."));
    }
}
