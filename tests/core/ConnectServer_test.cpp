/*
 * Runs ConnectServer against real server processes and a tiny web service on loopback, and checks
 * both its answer and what it leaves in the shared session record. The input goes in through
 * Session(): server address, port, connection type and verify code must be set before the call.
 * Afterwards the tests read the proxy, the Connected flag and the server's state from the same
 * record. The link itself lives in the fixture's conn, which the proxy points to. The last tests
 * cover the text helpers for address lookup and client description, which need no server.
 */
#include "core/ConnectServer.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "platform/rpc/Connection.h"

#include "LoopbackListener.h"
#include "ServerHarness.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

// The session record as start-up leaves it, pointed at a server.
class ConnectServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SessionState &s = Session();
        // Session() outlives each test, so whatever an earlier test left in it is overwritten here
        // field by field. The proxy goes first because it may still refer to the earlier fixture's
        // connection.
        s.Proxy.reset();
        s.AppDir = appDir.path();
        s.ServerIP = QStringLiteral("127.0.0.1");
        s.Port = 0;
        s.ConType = 0;
        s.VerifyCode.clear();
        // A fresh id makes each test a new client; it is sent as the user name when connecting.
        s.SessionId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        s.Connected = false;
        s.ServerRunning = s.VerifyCodeAccepted = s.ServerBuild = 0;
    }
    // The proxy holds a pointer to conn, a member of this fixture, so it has to go before conn is
    // destroyed.
    void TearDown() override { Session().Proxy.reset(); }

    static void pointAt(const ServerHarness &server)
    {
        Session().ServerIP = server.host();
        Session().Port = server.port();
    }

    QTemporaryDir appDir;
    rpc::Connection conn;
};

// A one-shot web service on loopback that answers every request with the
// given body and remembers the request line.
class OneShotHttp
{
public:
    explicit OneShotHttp(QByteArray answer) : m_fd(ListenOnLoopback(m_port))
    {
        // The thread starts in the constructor body, after the socket and port are set. It takes
        // its own copy of answer, because the parameter is gone once the constructor returns.
        m_thread = std::thread([this, answer] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            QByteArray request;
            char buf[4096];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers, or until the peer closes or an error occurs.
            while (!request.contains("\r\n\r\n")) {
                const auto n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, n);
            }
            m_requestLine = request.left(request.indexOf("\r\n"));
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) +
                                     "\r\nConnection: close\r\n\r\n" + answer;
            [[maybe_unused]] auto sent = ::send(c, reply.constData(), size_t(reply.size()), 0);
            ::close(c);
        });
    }
    // Shutting the socket down wakes a thread still waiting in accept, which then fails and
    // returns. Without that, the join would hang in a test where no request ever came. The join is
    // needed because destroying a joinable std::thread ends the program.
    ~OneShotHttp()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    // Joining first makes sure the thread has finished writing m_requestLine. It also means the
    // call blocks until a request has been served, so call it only after the client has connected.
    QByteArray requestLine()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_requestLine;
    }

private:
    int m_port = 0;   // before m_fd: the listening socket sets it
    int m_fd;
    QByteArray m_requestLine;
    std::thread m_thread;
};

} // namespace

TEST_F(ConnectServerTest, ConnectsWithTheFourParametersAndRecordsTheServersState)
{
    ServerHarness server;
    server.start();
    pointAt(server);

    const ConnectResult r = ConnectServer(conn);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.isEmpty());
    const SessionState &s = Session();
    EXPECT_TRUE(s.Connected);
    EXPECT_EQ(s.ServerRunning, 1);
    EXPECT_EQ(s.VerifyCodeAccepted, 1);
    EXPECT_EQ(s.ServerBuild, 2017101601);
    ASSERT_TRUE(s.Proxy);
    EXPECT_EQ(s.Proxy->connection(), &conn);
    EXPECT_EQ(conn.params().User_Name, s.SessionId);
    EXPECT_EQ(conn.params().PassWord, QStringLiteral("PC[") + ClientDescription() + QLatin1Char(']'));
    EXPECT_EQ(conn.params().HostName, server.host());
    EXPECT_EQ(conn.params().Port, server.port());

    // A reconnect makes a new proxy but is the same client to the server: the
    // account set and the operator chosen before are still there.
    ASSERT_EQ(s.Proxy->XT_LoginAccout(1).value(), QJsonArray{QString()});
    ASSERT_EQ(s.Proxy
                  ->XT_LoginUser(texts({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                        server.options().demoPassword, QStringLiteral("1"), s.SessionId}))
                  .value()
                  .at(0)
                  .toString(),
              QStringLiteral("0"));
    const ServerProxy *first = s.Proxy.get();
    const QString firstUser = conn.params().User_Name;
    ASSERT_TRUE(ConnectServer(conn).ok);
    EXPECT_NE(s.Proxy.get(), first);
    EXPECT_EQ(conn.params().User_Name, firstUser);
    // No login happens between the reconnect and this query, so its answer depends on the server
    // still knowing the client by its unchanged user name.
    EXPECT_EQ(s.Proxy->AA_GetRowsPages(texts({QStringLiteral("2"), QStringLiteral("aa_department"), QStringLiteral("*"),
                                              QStringLiteral("departmentid"), QStringLiteral("1"), QString()})).value()
                  .size(),
              2);
    conn.close();   // an idle kept-alive link would hold up the server's shutdown
}

TEST_F(ConnectServerTest, ServiceNotStartedAndRefusedCodeLeaveConnectedAlone)
{
    // One server reports its service as stopped, the other demands a verify code. Both accept the
    // link, so the refusal comes from the state they report and not from a failed connection.
    ServerHarness stopped(ServerHarness::Options{true, QStringLiteral("demo123"), {QStringLiteral("--service-stopped")}});
    stopped.start();
    ServerHarness coded(ServerHarness::Options{true, QStringLiteral("demo123"),
                                               {QStringLiteral("--verify-code"), QStringLiteral("8888")}});
    coded.start();

    const struct {
        ServerHarness *server;
        const char *code;
        QString message;
    } cases[] = {
        {&stopped, "", ServerNotStartedMessage()},
        {&coded, "1234", VerifyCodeRefusedMessage()},
    };
    for (const auto &c : cases) {
        // Both starting values are tried, since a single one could not tell "left alone" from "set
        // to that value". An unreachable server, in the next test, does clear the flag.
        for (const bool connectedBefore : {false, true}) {
            pointAt(*c.server);
            Session().VerifyCode = QString::fromLatin1(c.code);
            Session().Connected = connectedBefore;
            const ConnectResult r = ConnectServer(conn);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(Session().Connected, connectedBefore);
            EXPECT_TRUE(conn.isOpen());   // the link itself stands
        }
    }
    // The last case sent the wrong code, so the record still shows the refusal.
    EXPECT_EQ(Session().VerifyCodeAccepted, 0);

    // The same server accepts the client once the code matches, without a restart.
    pointAt(coded);
    Session().VerifyCode = QStringLiteral("8888");
    EXPECT_TRUE(ConnectServer(conn).ok);
    EXPECT_TRUE(Session().Connected);
    // conn belongs to the fixture and outlives the two local servers, so it is closed by hand
    // before they are destroyed.
    conn.close();
}

TEST_F(ConnectServerTest, UnreachableServersGiveTheGeneralMessage)
{
    // Starting and stopping a server yields a port number that was just in use and now has no
    // listener.
    ServerHarness server;
    server.start();
    const int port = server.port();
    server.stop();

    const struct {
        int conType;
        const char *serverIp;
    } cases[] = {
        {0, "127.0.0.1"},              // nothing listens
        {0, "0.0.0.0"},                // the unspecified address is nowhere
        {0, ""},
        {1, "no-such-host.invalid"},   // resolves to 0.0.0.0
        {2, "some-account"},           // no web service configured
    };
    for (const auto &c : cases) {
        Session().ConType = c.conType;
        Session().ServerIP = QString::fromLatin1(c.serverIp);
        Session().Port = port;
        // Set to true before each attempt so that clearing it can be seen.
        Session().Connected = true;
        const ConnectResult r = ConnectServer(conn);
        EXPECT_FALSE(r.ok) << c.serverIp;
        EXPECT_EQ(r.message, ConnectFailedMessage()) << c.serverIp;
        EXPECT_FALSE(Session().Connected) << c.serverIp;
    }
    EXPECT_EQ(ConnectFailedMessage(),
              QStringLiteral("连接服务器失败！\r\n\r\n可能原因：\r\n\r\n1、服务器程序未运行或已停止服务；\r\n\r\n"
                             "2、IP/域名不正确；\r\n\r\n3、验证码不正确。\r\n\r\n建议：请检查是否正确配置！"));
}

TEST_F(ConnectServerTest, ResolvedAndLookedUpHostNames)
{
    ServerHarness server;
    server.start();
    Session().Port = server.port();

    Session().ConType = 1;
    // Type 1 resolves the name first: the connection gets the numeric address, not "localhost".
    Session().ServerIP = QStringLiteral("localhost");
    ASSERT_TRUE(ConnectServer(conn).ok);
    EXPECT_EQ(conn.params().HostName, QStringLiteral("127.0.0.1"));

    OneShotHttp service("ip:127.0.0.1");
    {
        // The inner block matters: QSettings writes pending changes when it is destroyed, so
        // config.ini is on disk before ConnectServer looks for the web service's address.
        QSettings ini(Session().AppDir + QStringLiteral("/config.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Net/WanIpHost"), QStringLiteral("127.0.0.1:%1").arg(service.port()));
    }
    Session().ConType = 2;
    // With type 2 this field holds an account name, not an address. The non-ASCII letters and the
    // space test the encoding: they must arrive as UTF-8 percent codes, the space as %20.
    Session().ServerIP = QStringLiteral("水厂 01");
    const ConnectResult r = ConnectServer(conn);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(conn.params().HostName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(service.requestLine(),
              QByteArray("GET /api/getwanip.php?type=3&softid=26&version=26.0&accountname=%E6%B0%B4%E5%8E%82%2001& HTTP/1.1"));
    conn.close();
}

TEST(WanIpLookup, AnswerAndUrlForms)
{
    const struct {
        const char *answer;
        const char *host;
    } answers[] = {
        {"ip:1.2.3.4", "1.2.3.4"},
        {"ok ip:host.example ip:x", "host.example ip:x"},   // everything after the first "ip:"
        {"ip:", ""},
        {"1.2.3.4", ""},
        {"", ""},
    };
    for (const auto &a : answers)
        EXPECT_EQ(WanIpFromAnswer(QString::fromLatin1(a.answer)), QString::fromLatin1(a.host)) << a.answer;

    // A slash or ampersand in the account name has to be escaped, or it would be read as part of
    // the address or as the start of another parameter.
    EXPECT_EQ(WanIpLookupUrl(QStringLiteral("ddns.example"), QStringLiteral("a/b&c")),
              QStringLiteral("http://ddns.example/api/getwanip.php?type=3&softid=26&version=26.0&accountname=a%2Fb%26c&"));
    // A host of blanks counts as not configured and gives no URL at all.
    EXPECT_EQ(WanIpLookupUrl(QStringLiteral("  "), QStringLiteral("x")), QString());
}

TEST(ClientDescription, NamesMachineSystemAndVersion)
{
    // The version is spelled out here and again in the pattern below, so both must change
    // together.
    EXPECT_EQ(FileVersion(), QStringLiteral("26.0.6498.35721"));
    const QString d = ClientDescription();
    // Three bracketed parts separated by single spaces; the first two must be non-empty and
    // contain no angle brackets themselves.
    static const QRegularExpression form(QStringLiteral(R"(^<[^<>]+> <[^<>]+> <26\.0\.6498\.35721\(Build2017101601\)>$)"));
    EXPECT_TRUE(form.match(d).hasMatch()) << d.toStdString();
}
