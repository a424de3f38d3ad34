/*
 * Checks that a client connection gives up on replies that are too large or too slow, that integer
 * columns reject numbers they cannot hold, and that https accepts a pinned certificate. A small
 * loopback server on its own thread plays the misbehaving peer, while the https test starts the
 * real server with a certificate made on the spot. Expected failures go through errorOf, which
 * turns an exception into a value whose kind and text can be checked.
 */
#include "platform/rpc/Connection.h"
#include "platform/rpc/DataSet.h"
#include "platform/rpc/RpcError.h"

#include "LoopbackListener.h"
#include "ServerHarness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using rpc::Connection;
using rpc::RpcError;

namespace {

// A new GUID for each connection, so no two of them share a user name.
QString newUserName() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// When f raises nothing, the result carries the text "<no error>", so a check of the message shows
// the difference. Exceptions of other types pass through and fail the test.
template <typename F>
RpcError errorOf(F &&f)
{
    try {
        f();
    } catch (const RpcError &e) {
        return e;
    }
    return RpcError(RpcError::Kind::Protocol, QStringLiteral("<no error>"));
}

// A loopback peer that answers every request with a reply that never ends:
// a flood of bytes, or one byte now and then.
class EndlessReplyServer
{
public:
    // Flood sends 64 KiB blocks without pause, Drip one byte every 100 ms, and AnnouncedHuge
    // states an enormous length in its header before sending blocks.
    enum class Pace { Flood, Drip, AnnouncedHuge };

    // The socket is listening before the constructor returns, so a client can connect at once,
    // even if the thread has not reached accept yet.
    explicit EndlessReplyServer(Pace pace) : m_fd(ListenOnLoopback(m_port))
    {
        m_thread = std::thread([this, pace] {
            // One connection is served, so each test case needs its own server.
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            [[maybe_unused]] auto n = ::recv(c, buf, sizeof buf, 0);
            // Without a Content-Length the body lasts until the connection closes, so the client
            // cannot foresee its size and has to count what arrives.
            const std::string head = pace == Pace::AnnouncedHuge
                                         ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 99999999999\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
            ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string chunk(pace == Pace::Drip ? 1 : 65536, ' ');
            // Ends when the client hangs up, because send then fails. MSG_NOSIGNAL matters here: a
            // plain send to a closed peer would raise SIGPIPE and kill the test process.
            while (!m_stop && ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
                if (pace == Pace::Drip)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(c);
        });
    }
    ~EndlessReplyServer()
    {
        // The flag ends the send loop, and the shutdown wakes a thread still waiting in accept.
        // Both must come before join, which would otherwise wait forever.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    int m_port = 0;   // before m_fd: the listening socket sets it
    int m_fd;
    // Written by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ConnectionLimits, AReplyThatNeverEndsFailsAtTheSizeCapOrTheDeadline)
{
    EXPECT_EQ(Connection().replyLimitBytes(), qint64(256) * 1024 * 1024);
    {
        EndlessReplyServer flood(EndlessReplyServer::Pace::Flood);
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QStringLiteral("127.0.0.1"), flood.port()});
        // A small cap ends the flood quickly; the message states the limit in megabytes, here 4.
        conn.setReplyLimitBytes(4 * 1024 * 1024);
        const RpcError e = errorOf([&] { conn.open(); });
        EXPECT_EQ(e.kind(), RpcError::Kind::Protocol);
        EXPECT_TRUE(e.message().contains(QStringLiteral("larger than 4 MB"))) << e.message().toStdString();
    }
    {
        // The limit stays at its default of 256 MB, which the announced 99999999999 bytes far
        // exceed.
        EndlessReplyServer announced(EndlessReplyServer::Pace::AnnouncedHuge);
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QStringLiteral("127.0.0.1"), announced.port()});
        EXPECT_TRUE(errorOf([&] { conn.open(); }).message().contains(QStringLiteral("larger than")));
    }
    {
        // Bytes keep coming, but the call as a whole has its deadline.
        EndlessReplyServer drip(EndlessReplyServer::Pace::Drip);
        Connection conn;
        conn.setParams({newUserName(), QStringLiteral("PC[x]"), QStringLiteral("127.0.0.1"), drip.port()});
        // A byte arrives every 100 ms, so a timeout restarted by each byte would never reach 800
        // ms. Only a deadline for the whole call ends this one.
        conn.setReadTimeoutMs(800);
        EXPECT_EQ(errorOf([&] { conn.open(); }).message(), QStringLiteral("Read timed out."));
    }
}

TEST(ConnectionLimits, IntegerColumnsOutOfRangeAreRefused)
{
    auto table = [](int type, const QJsonValue &value) {
        // One column named "n" and one row. The entry stops after seven slots, which the decoder
        // accepts.
        return QJsonObject{{QStringLiteral("table"), QJsonArray{QJsonArray{QStringLiteral("n"), type, 0, 0, 0, 4, 10}}},
                           {QStringLiteral("n"), QJsonArray{value}}};
    };
    // 3e9 fits a 64-bit integer but not a 32-bit one, whose largest value is 2147483647.
    // Converting a double that is out of range is undefined in C++, so the range has to be checked
    // before the conversion.
    for (const double bad : {1e300, -1e300, 3e9}) {
        const RpcError e = errorOf([&] { rpc::decodeTable(table(rpc::ftInt32, bad)); });
        EXPECT_EQ(e.kind(), RpcError::Kind::Protocol) << bad;
        EXPECT_TRUE(e.message().contains(QStringLiteral("integer column"))) << bad;
    }
    EXPECT_EQ(errorOf([&] { rpc::decodeTable(table(rpc::ftInt64, 1e300)); }).kind(), RpcError::Kind::Protocol);
    EXPECT_EQ(rpc::decodeTable(table(rpc::ftInt32, 2147483647.0)).value(0, 0).toInt(), 2147483647);
    // 9e15 lies below 2^53, about 9.007e15, so a JSON number held as a double still gives the
    // exact integer.
    EXPECT_EQ(rpc::decodeTable(table(rpc::ftInt64, 9e15)).value(0, 0).toLongLong(), 9000000000000000LL);
}

// https against the real server with a certificate made for the test.
TEST(ConnectionTls, HttpsWithAPinnedCertificate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath(QStringLiteral("server.pem")), key = dir.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    // Makes a self-signed certificate with an unencrypted key, so the server can read it without a
    // passphrase. The address must be in subjectAltName because the client connects by IP address,
    // not by name.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // Also false when openssl cannot be started at all.
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    ServerHarness::Options options;
    options.demo = false;
    options.extraArgs = QStringList{QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key};
    ServerHarness server(options);
    server.start();
    const rpc::ConnectionParams params{newUserName(), QStringLiteral("PC[x]"), server.host(), server.port()};

    Connection pinned;
    pinned.setParams(params);
    // Turns https on and names the certificate file to accept.
    pinned.setTls({true, cert});
    pinned.open();
    EXPECT_EQ(pinned.call(QStringLiteral("EchoString"), QJsonArray{QStringLiteral("秘密")}).toString(), QStringLiteral("秘密"));

    // Without the pinned certificate the server is a stranger.
    Connection unpinned;
    unpinned.setParams(params);
    unpinned.setTls({true, QString()});
    const RpcError stranger = errorOf([&] { unpinned.open(); });
    // The text has to speak of the certificate; otherwise any network failure would pass for a
    // refusal.
    EXPECT_TRUE(stranger.message().contains(QStringLiteral("certificate"))) << stranger.message().toStdString();

    // Plain http gets no answer from an https server.
    Connection plain;
    plain.setParams(params);
    // The server is waiting for a TLS handshake and may stay silent, so a short deadline bounds
    // the wait.
    plain.setReadTimeoutMs(3000);
    EXPECT_THROW(plain.open(), RpcError);
}

} // namespace
