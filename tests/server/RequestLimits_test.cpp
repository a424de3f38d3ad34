#include "RpcTestClient.h"
#include "ServerHarness.h"
#include "SqliteDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The sizes and times a request may take, against the real server started
// with small bounds: what passes them is refused with a clear text, changes
// nothing, and leaves the server to the other clients.

namespace {

using namespace std::chrono_literals;

constexpr qint64 kRequestLimit = 8 * 1024 * 1024;
constexpr qint64 kReplyLimit = 8 * 1024 * 1024;
constexpr int kRequestSeconds = 2;
const QString kPassword = QStringLiteral("demo123");

// A connection spoken to byte by byte, as a hostile peer would.
class RawSocket
{
public:
    explicit RawSocket(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    bool connected() const { return m_connected; }
    // False once the server has closed or reset the connection.
    bool send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // Everything the server sends until it closes or stays silent for quiet.
    std::string receive(std::chrono::milliseconds quiet = 3000ms, size_t enough = std::string::npos)
    {
        std::string out;
        char buffer[65536];
        while (out.size() < enough) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // A reset counts as closing too.
                m_closed = true;
                break;
            }
            out.append(buffer, size_t(n));
        }
        return out;
    }
    // One whole answer, by its Content-Length, without waiting for the end.
    std::string receiveAnswer(std::chrono::milliseconds quiet = 3000ms)
    {
        std::string out;
        for (;;) {
            const size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t at = out.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::strtoull(out.c_str() + at + 16, nullptr, 10);
                if (out.size() >= head + 4 + length)
                    return out;
            }
            const std::string more = receive(quiet, 1);
            if (more.empty())
                return out;
            out += more;
        }
    }
    bool closedByServer() const { return m_closed; }
    // Something (an answer, or the end) is waiting to be read.
    bool readable()
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

int statusOf(const std::string &reply)
{
    if (reply.rfind("HTTP/1.1 ", 0) != 0)
        return 0;
    return std::atoi(reply.c_str() + 9);
}

// The JSON object of the first answer in reply.
QJsonObject bodyOf(const std::string &reply)
{
    const size_t start = reply.find("\r\n\r\n");
    if (start == std::string::npos)
        return {};
    const size_t end = reply.find("HTTP/1.1 ", start);
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(start + 4, end == std::string::npos ? end : end - start - 4)))
        .object();
}

std::string basicAuthorization(const QString &userName)
{
    return "Authorization: Basic " + (userName + QStringLiteral(":PC[test]")).toUtf8().toBase64().toStdString() + "\r\n";
}

// The start of a call; without keepOpen the server closes after its answer.
std::string callHead(const std::string &method, const std::string &auth, const std::string &extra, bool keepOpen = false)
{
    return "POST /datasnap/rest/TServerMethods1/%22" + method + "%22 HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: text/plain;charset=UTF-8\r\n" + (keepOpen ? "" : "Connection: close\r\n") + extra;
}

std::string withLength(const std::string &head, const std::string &body)
{
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string &head, const std::string &body, size_t piece)
{
    std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t i = 0; i < body.size(); i += piece) {
        const std::string part = body.substr(i, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string params(const QJsonArray &p)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), p}}).toJson(QJsonDocument::Compact).toStdString();
}

QJsonArray array(const QStringList &texts)
{
    QJsonArray a;
    for (const QString &t : texts)
        a.append(t);
    return a;
}

// The server's peak of resident memory, in kB.
qint64 peakMemoryKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class RequestLimitsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ServerHarness::Options options;
        options.extraArgs = QStringList{QStringLiteral("--request-limit"), QString::number(kRequestLimit),
                                        QStringLiteral("--reply-limit"), QString::number(kReplyLimit),
                                        QStringLiteral("--request-seconds"), QString::number(kRequestSeconds)};
        server = new ServerHarness(options);
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    RpcTestClient client() { return RpcTestClient(server->host(), server->port()); }
    RpcTestClient loggedIn(int staffId)
    {
        RpcTestClient c = client();
        c.connect();
        c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
        c.call(QStringLiteral("XT_LoginAccout"), {1});
        const QString id = QString::number(staffId);
        const auto r = c.callTexts(QStringLiteral("XT_LoginUser"), {QStringLiteral("1"), id, id, kPassword, QStringLiteral("1"), c.userName()});
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << r.text(1).toStdString();
        return c;
    }
    static std::string sessionHeader(const RpcTestClient &c) { return "Pragma: dssession=" + c.session().toStdString() + "\r\n"; }
    qint64 count(const QString &table)
    {
        SqliteDb db(server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
        return db.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
    }
    bool echoes()
    {
        RpcTestClient c = client();
        return c.call(QStringLiteral("EchoString"), {QStringLiteral("alive")}).result().toString() == QLatin1String("alive");
    }
    std::string exchange(const std::string &request)
    {
        RawSocket s(server->port());
        EXPECT_TRUE(s.connected());
        s.send(request);
        return s.receive();
    }

    static inline ServerHarness *server = nullptr;
};

// A queue of SMS as big as the case asks, from the administrator.
QJsonArray smsRequest(int messages, qint64 contentBytes)
{
    QStringList rows;
    for (int i = 0; i < messages; ++i)
        rows << QStringLiteral("0") << QStringLiteral("13800138000") << QStringLiteral("张三")
             << QString(qsizetype(contentBytes), QLatin1Char('x'));
    return QJsonArray{array({"0", "1", QString::number(messages), "", "", "5"}), array(rows)};
}

TEST_F(RequestLimitsTest, BodiesOverTheLimitAreRefusedWhateverTheirEncoding)
{
    RpcTestClient admin = loggedIn(1);
    const std::string auth = sessionHeader(admin);
    const std::string over = params(smsRequest(1, kRequestLimit));   // just over with its framing
    const std::string under = params(smsRequest(1, kRequestLimit - 4096));
    // Far more than the limit once inflated, a few kB as sent.
    const QByteArray zipped = qCompress(QByteArray::fromStdString(params(smsRequest(1, 3 * kRequestLimit))), 9).mid(4);
    const qint64 smsBefore = count(QStringLiteral("oa_sms"));
    const struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"declared length over the limit, body never sent",
         callHead("OA_Mysms", auth, "Content-Length: " + std::to_string(kRequestLimit + 1) + "\r\n\r\n"), 413},
        {"declared length over the limit", withLength(callHead("OA_Mysms", auth, ""), over), 413},
        {"chunked in big pieces", chunked(callHead("OA_Mysms", auth, ""), over, 1024 * 1024), 413},
        {"chunked in small pieces", chunked(callHead("OA_Mysms", auth, ""), over, 4096), 413},
        {"compressed", withLength(callHead("OA_Mysms", auth, "Content-Encoding: gzip\r\n"), zipped.toStdString()), 413},
        {"a length that is no number", callHead("OA_Mysms", auth, "Content-Length: 12x\r\n\r\n"), 400},
    };
    for (const auto &k : cases) {
        const std::string reply = exchange(k.request);
        EXPECT_EQ(statusOf(reply), k.status) << k.what << ": " << reply.substr(0, 200);
        if (k.status == 413) {
            EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("请求过大")))
                << k.what << ": " << reply.substr(0, 300);
        }
    }
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore);

    // Just under the limit the same queue goes in, sent plainly or in chunks;
    // then its content is over what a stored row may hold and refused as such.
    for (const std::string &request : {withLength(callHead("OA_Mysms", auth, ""), under),
                                       chunked(callHead("OA_Mysms", auth, ""), under, 100000)}) {
        const std::string reply = exchange(request);
        ASSERT_EQ(statusOf(reply), 200) << reply.substr(0, 300);
        EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("result")).toArray().at(0).toArray().at(0).toString().contains(QStringLiteral("过长")));
    }
    const std::string small = params(smsRequest(2, 100));
    EXPECT_EQ(statusOf(exchange(chunked(callHead("OA_Mysms", auth, ""), small, 7))), 200);
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore + 2);
    EXPECT_TRUE(echoes());
}

// Each body is bounded, and so are all of them at once: a crowd of big
// requests does not take the memory, and small calls go on.
TEST_F(RequestLimitsTest, BigBodiesAtOnceAreHeldToTheirShare)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string body = params({QString(qsizetype(kRequestLimit - 4096), QLatin1Char('b'))});
    const std::string head = callHead("EchoString", auth, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // Four bodies of nearly the limit, each held back by its last byte.
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawSocket>(server->port()));
        ASSERT_TRUE(held.back()->send(head + body.substr(0, body.size() - 1)));
    }
    // The fifth is refused from its headers, within the others' time to arrive.
    RawSocket fifthSocket(server->port());
    ASSERT_TRUE(fifthSocket.send(head));
    const std::string fifth = fifthSocket.receiveAnswer();
    EXPECT_EQ(statusOf(fifth), 503) << fifth.substr(0, 200);
    EXPECT_TRUE(bodyOf(fifth).value(QStringLiteral("error")).toString().contains(QStringLiteral("服务器正忙"))) << fifth.substr(0, 300);
    EXPECT_TRUE(echoes());
    // The four go through once they are whole, and their share is free again.
    for (auto &h : held) {
        ASSERT_TRUE(h->send(body.substr(body.size() - 1)));
        EXPECT_EQ(statusOf(h->receive(3000ms, 1)), 200);
    }
    EXPECT_EQ(statusOf(exchange(head + body)), 200);
}

TEST_F(RequestLimitsTest, HeadersOverTheirLimitAreRefused)
{
    std::string head = callHead("EchoString", basicAuthorization(RpcTestClient::newUserName()), "");
    for (int i = 0; i < 2000; ++i)
        head += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'y') + "\r\n";
    const std::string reply = exchange(withLength(head, params({QStringLiteral("x")})));
    EXPECT_EQ(statusOf(reply), 431) << reply.substr(0, 200);
    EXPECT_TRUE(echoes());
}

// Parsed, a value of a few bytes costs a hundred: bodies of very many values
// or of deep nesting are refused before they are parsed.
TEST_F(RequestLimitsTest, JsonOfTooManyValuesOrTooDeepIsRefusedBeforeParsing)
{
    RpcTestClient admin = loggedIn(1);
    const std::string auth = sessionHeader(admin);
    std::string many = "{\"_parameters\":[[\"0\",\"1\",\"1\",\"\",\"\",\"5\"],[";
    for (int i = 0; i < 1000000; ++i)
        many += i ? ",0" : "0";
    many += "]]}";
    const std::string deep = "{\"_parameters\":[" + std::string(40, '[') + "\"x\"" + std::string(40, ']') + "]}";
    const qint64 pid = server->pid();
    const qint64 before = peakMemoryKb(pid);
    const struct {
        const char *what;
        std::string body;
        QString error;
    } cases[] = {
        {"a million values", many, QStringLiteral("参数过多")},
        {"nested 40 deep", deep, QStringLiteral("嵌套过深")},
    };
    const qint64 smsBefore = count(QStringLiteral("oa_sms"));
    for (const auto &k : cases) {
        for (int round = 0; round < 3; ++round) {
            const std::string reply = exchange(withLength(callHead("OA_Mysms", auth, ""), k.body));
            EXPECT_EQ(statusOf(reply), 500) << k.what;
            EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(k.error)) << k.what << ": " << reply.substr(0, 300);
        }
    }
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore);
    // The 2 MB of values took the server a small multiple of their size, not
    // the hundred megabytes they would parsed.
    const qint64 after = peakMemoryKb(pid);
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 16 * 1024) << "peak grew by " << (after - before) << " kB";
    EXPECT_TRUE(echoes());
}

// Connections that send a header line every half second hold no worker and
// last no longer than a request may; the clients that call are served meanwhile.
TEST_F(RequestLimitsTest, SlowDripConnectionsAreLetGoAndOthersAreServedMeanwhile)
{
    constexpr int kDrips = 200;
    std::vector<std::unique_ptr<RawSocket>> drips;
    for (int i = 0; i < kDrips; ++i) {
        drips.push_back(std::make_unique<RawSocket>(server->port()));
        ASSERT_TRUE(drips.back()->connected());
        drips.back()->send("POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\n");
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        for (int line = 0; dripping; ++line) {
            // A connection that has its answer is not written to any more.
            for (auto &d : drips)
                if (!d->readable())
                    d->send("X-Drip-" + std::to_string(line) + ": 1\r\n");
            std::this_thread::sleep_for(500ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    int served = 0;
    RpcTestClient admin = loggedIn(1);
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kRequestSeconds + 1)) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(echoes());
        const auto read = admin.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", "staffid", "", "1", "staffid=1"});
        EXPECT_EQ(read.status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms) << "an honest call waited on the drips";
        ++served;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1500ms);
    dripping = false;
    dripper.join();
    EXPECT_GT(served, 5);
    // Each dripping connection got its refusal at the end of the request's
    // time and was closed.
    int closed = 0, timedOut = 0;
    for (auto &d : drips) {
        const std::string reply = d->receive(200ms);
        closed += d->closedByServer() ? 1 : 0;
        timedOut += statusOf(reply) == 408 ? 1 : 0;
    }
    EXPECT_EQ(closed, kDrips);
    EXPECT_EQ(timedOut, kDrips);
}

TEST_F(RequestLimitsTest, PipelinedRequestsAreAnsweredInOrder)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    std::string three;
    for (const char *word : {"one", "two", "three"})
        three += withLength(callHead("EchoString", auth, "", word != std::string("three")), params({QString::fromLatin1(word)}));
    RawSocket s(server->port());
    ASSERT_TRUE(s.send(three));
    const std::string replies = s.receive(2000ms);
    std::vector<QString> echoed;
    for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1))
        echoed.push_back(bodyOf(replies.substr(at)).value(QStringLiteral("result")).toArray().at(0).toString());
    EXPECT_EQ(echoed, (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

// A short request may ask for rows far beyond any list: it is refused with
// a text that says so, and prepared rows are held to the same size.
TEST_F(RequestLimitsTest, RepliesOverTheLimitAreRefusedWithAClearText)
{
    RpcTestClient admin = loggedIn(1);
    const QString big = QStringLiteral("printf('%.*c', 3000000, 'x') as t");
    ASSERT_GE(count(QStringLiteral("aa_staff")), 3);
    const auto read = admin.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", big, "", "1", ""});
    EXPECT_EQ(read.status, 500);
    EXPECT_TRUE(read.error().contains(QStringLiteral("查询结果过大"))) << read.error().toStdString();

    // The rows prepared before stay out of reach of a refused preparation.
    ASSERT_EQ(admin.callTexts(QStringLiteral("AA_GetPackData"), {"0", "aa_staff", "staffid", "staffid asc", "1", "staffid=1"}).status, 200);
    const auto pack = admin.callTexts(QStringLiteral("AA_GetPackData"), {"0", "aa_staff", big, "", "1", ""});
    EXPECT_EQ(pack.status, 500);
    EXPECT_TRUE(pack.error().contains(QStringLiteral("查询结果过大"))) << pack.error().toStdString();
    const auto rows = admin.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
    ASSERT_EQ(rows.status, 200);
    EXPECT_FALSE(rows.result().toObject().contains(QStringLiteral("staffid")));

    // A reply near the limit arrives whole.
    const QString text(qsizetype(kReplyLimit - 1024), QLatin1Char('z'));
    EXPECT_EQ(client().call(QStringLiteral("EchoString"), {text}).result().toString().size(), text.size());

    // Under the limit the same read is served.
    const auto fits = admin.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", big, "", "1", "staffid=1"});
    EXPECT_EQ(fits.status, 200) << fits.error().toStdString();
}

TEST_F(RequestLimitsTest, PreparedRowsGoAtLogoutAndTheirSpaceWithThem)
{
    auto stored = [&](const QString &user) {
        SqliteDb db(server->dataDir() + QStringLiteral("/system.db"), SqliteDb::Mode::ReadOnly);
        return db.scalar(QStringLiteral("select ifnull(length(preparedrows), 0) from clientstate where username = ?"), {user}).toLongLong();
    };
    auto freePages = [&] {
        SqliteDb db(server->dataDir() + QStringLiteral("/system.db"), SqliteDb::Mode::ReadOnly);
        return db.scalar(QStringLiteral("pragma freelist_count")).toLongLong();
    };
    const QStringList wide{"0", "aa_staff", "printf('%.*c', 150000, 'x') as t", "", "1", ""};
    for (int login = 0; login < 3; ++login) {
        RpcTestClient c = loggedIn(1);
        ASSERT_EQ(c.callTexts(QStringLiteral("AA_GetPackData"), wide).status, 200);
        EXPECT_GT(stored(c.userName()), 400000);
        c.callTexts(QStringLiteral("XT_LoginUser"), {"-1", "1", "1", "", "1", c.userName()});
        EXPECT_EQ(stored(c.userName()), 0) << "login " << login;
        const auto after = c.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
        EXPECT_NE(after.status, 200);
    }
    EXPECT_LT(freePages(), 16);
}

TEST_F(RequestLimitsTest, BackupsAreForAdministratorsAndTheNewestAreKept)
{
    const QString folder = server->dataDir() + QStringLiteral("/backup");
    auto backups = [&] { return QDir(folder).entryList({QStringLiteral("account_1_*.db")}, QDir::Files).size(); };
    RpcTestClient op = loggedIn(2);
    const auto refused = op.callTexts(QStringLiteral("XT_BakMyData"), {QStringLiteral("1"), QStringLiteral("张明")});
    ASSERT_EQ(refused.status, 200);
    EXPECT_TRUE(refused.text(0).contains(QStringLiteral("管理员"))) << refused.text(0).toStdString();
    EXPECT_EQ(backups(), 0);

    RpcTestClient admin = loggedIn(1);
    QString last;
    for (int i = 0; i < 13; ++i) {
        const auto r = admin.callTexts(QStringLiteral("XT_BakMyData"), {QStringLiteral("1"), QStringLiteral("admin")});
        ASSERT_EQ(r.text(0), QString()) << r.text(0).toStdString();
        last = r.text(1);
    }
    EXPECT_EQ(backups(), 10);
    EXPECT_TRUE(QFileInfo::exists(last)) << last.toStdString();
}

// A text the reads would refuse is refused when it is written, so one bad
// row cannot break the customer list or the SMS list for everyone.
TEST_F(RequestLimitsTest, TextsTheReadsWouldRefuseAreRefusedOnWrite)
{
    RpcTestClient admin = loggedIn(1);
    const QString huge(qsizetype(4 * 1024 * 1024), QLatin1Char('y'));
    const qint64 customers = count(QStringLiteral("aa_company")), sms = count(QStringLiteral("oa_sms"));
    const struct {
        const char *what;
        QString method;
        QJsonArray request;
    } cases[] = {
        {"customer remark", "AA_InputData",
         QJsonArray{array({"1", "1", "1", "1"}), array({"*客户户号", "*户名", "备注"}), array({"LIMIT-1", "长备注", huge})}},
        {"customer row of many long texts", "AA_InputData",
         QJsonArray{array({"1", "1", "1", "1"}), array({"*客户户号", "*户名", "备注", "地址"}),
                    array({"LIMIT-2", "长地址", huge.left(2500000), huge.left(2500000)})}},
        {"sms content", "OA_Mysms", smsRequest(1, 4 * 1024 * 1024)},
    };
    for (const auto &k : cases) {
        const auto r = admin.call(k.method, k.request);
        ASSERT_EQ(r.status, 200) << k.what << ": " << r.error().toStdString();
        EXPECT_TRUE(r.text(0).contains(QStringLiteral("过长"))) << k.what << ": " << r.text(0).toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("aa_company")), customers);
    EXPECT_EQ(count(QStringLiteral("oa_sms")), sms);
    // Long texts within the bound are stored and read back in the lists.
    const auto fits = admin.call(QStringLiteral("AA_InputData"),
                                 QJsonArray{array({"1", "1", "1", "1"}), array({"*客户户号", "*户名", "备注"}),
                                            array({"LIMIT-3", "长备注", huge.left(3 * 1024 * 1024)})});
    ASSERT_EQ(fits.text(0), QString());
    for (const char *list : {"v_aa_company a", "v_oa_sms a"}) {
        const auto r = admin.callTexts(QStringLiteral("AA_GetDataSet"), {"1", list, "*", "1 desc", "1", ""});
        EXPECT_EQ(r.status, 200) << list << ": " << r.error().toStdString();
    }
}

} // namespace
