#include "platform/system/Network.h"

#include "ServerHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The server sits in bin/ of the build tree; find it from the test binary
// when the environment does not say where it is.
void LocateServerBinary()
{
    if (!qEnvironmentVariableIsEmpty("LANLI_SERVER_BIN"))
        return;
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        const QString candidate = dir.filePath(QStringLiteral("bin/lanli-server"));
        if (QFileInfo(candidate).isExecutable()) {
            qputenv("LANLI_SERVER_BIN", candidate.toLocal8Bit());
            return;
        }
    } while (dir.cdUp());
}

TEST(ResolveHost, GivesTheFirstIPv4AddressOrTheNullAddress)
{
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {" 10.1.2.3 ", "10.1.2.3"},
        {"localhost", "127.0.0.1"},
        {"", "0.0.0.0"},
        {"no-such-host.invalid", "0.0.0.0"},
        {"300.1.1.1", "0.0.0.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sys::ResolveHost(QString::fromLatin1(c.name)), QString::fromLatin1(c.expected)) << c.name;
}

TEST(UrlPathEncode, EncodesEverythingOutsideTheUnreservedSetAsUtf8)
{
    EXPECT_EQ(sys::UrlPathEncode(QStringLiteral("abc-XYZ_0.9~")), QStringLiteral("abc-XYZ_0.9~"));
    EXPECT_EQ(sys::UrlPathEncode(QStringLiteral("a b&c=d/e?")), QStringLiteral("a%20b%26c%3Dd%2Fe%3F"));
    EXPECT_EQ(sys::UrlPathEncode(QStringLiteral("水")), QStringLiteral("%E6%B0%B4"));
    EXPECT_EQ(sys::UrlPathEncode(QString()), QString());
}

TEST(ClientIdentity, ComputerNameAndSystemTextAreFilled)
{
    EXPECT_FALSE(sys::ComputerName().isEmpty());
    const QString os = sys::OperatingSystemText();
    EXPECT_TRUE(os.endsWith(QLatin1String("64-bit")) || os.endsWith(QLatin1String("32-bit"))) << os.toStdString();
}

class HttpGetTextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LocateServerBinary();
        try {
            server = new ServerHarness(ServerHarness::Options{false, {}, {}});
            server->start();
        } catch (const std::exception &e) {
            startError = e.what();
            delete server;
            server = nullptr;
        }
    }
    // A suite set-up that throws only skips its tests; a server that does
    // not start must fail them.
    void SetUp() override
    {
        if (!server)
            FAIL() << startError;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static QString url(const QString &path, const QString &credentials = {})
    {
        return QStringLiteral("http://%1%2:%3%4")
            .arg(credentials.isEmpty() ? QString() : credentials + QLatin1Char('@'), server->host())
            .arg(server->port())
            .arg(path);
    }
    static ServerHarness *server;
    static std::string startError;
};
ServerHarness *HttpGetTextTest::server = nullptr;
std::string HttpGetTextTest::startError;

TEST_F(HttpGetTextTest, ReturnsTheBodyOfASuccessfulReply)
{
    const QString body = sys::HttpGetText(
        url(QStringLiteral("/datasnap/rest/DSAdmin/GetPlatformName"),
            QStringLiteral("%7B6F9619FF-8B86-D011-B42D-00C04FC964FF%7D:PC%5Btest%5D")));
    EXPECT_TRUE(body.contains(QLatin1String("\"result\""))) << body.toStdString();
}

TEST_F(HttpGetTextTest, AnErrorStatusGivesTheEmptyText)
{
    // Without credentials the server refuses, and a refusal carries a body
    // that must not be mistaken for an answer.
    EXPECT_EQ(sys::HttpGetText(url(QStringLiteral("/datasnap/rest/DSAdmin/GetPlatformName"))), QString());
    EXPECT_EQ(sys::HttpGetText(url(QStringLiteral("/no/such/path"))), QString());
}

TEST(HttpGetText, RefusedConnectionAndBadUrlGiveTheEmptyText)
{
    // Bind and close a socket to get a port nobody listens on.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(probe);

    EXPECT_EQ(sys::HttpGetText(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port))), QString());
    EXPECT_EQ(sys::HttpGetText(QStringLiteral("not a url")), QString());
    EXPECT_EQ(sys::HttpGetText(QStringLiteral("file:///etc/passwd")), QString());
}

TEST(HttpGetText, AServerThatNeverAnswersTimesOut)
{
    // A listening socket nobody accepts from: the connect succeeds through
    // the backlog, then no byte ever comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(sys::HttpGetText(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(addr.sin_port))), QString());
    const qint64 elapsed = clock.elapsed();
    ::close(listener);
    // About three seconds; the ceiling only tells a lookup that gives up from
    // one that waits for ever, with room for a loaded machine.
    EXPECT_GE(elapsed, 2500);
    EXPECT_LT(elapsed, 30000);
}

} // namespace
