#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"
#include "ServerLimits.h"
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
#include <algorithm>
#include <thread>
#include <unistd.h>

// The sizes and times a request may take, against the real server started
// with small bounds: what passes them is refused with a clear text, changes
// nothing, and leaves the server to the other clients.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;

constexpr qint64 kRequestLimit = 8 * 1024 * 1024;
constexpr qint64 kReplyLimit = 8 * 1024 * 1024;
// Time enough for the big requests on a loaded machine; the slow peers'
// tests start their own server with a short one.
constexpr int kRoomySeconds = 60;
constexpr int kRequestSeconds = 2;
// Where crowding peers come from; the honest clients come from 127.0.0.1.
constexpr const char *kCrowd = "127.0.0.2";
const QString kPassword = QStringLiteral("demo123");

class RequestLimitsTest : public ::testing::Test
{
protected:
    static void startServer(int requestSeconds)
    {
        ServerHarness::Options options;
        options.extraArgs = QStringList{QStringLiteral("--request-limit"), QString::number(kRequestLimit),
                                        QStringLiteral("--reply-limit"), QString::number(kReplyLimit),
                                        QStringLiteral("--request-seconds"), QString::number(requestSeconds)};
        server = new ServerHarness(options);
        server->start();
    }
    static void SetUpTestSuite() { startServer(kRoomySeconds); }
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
    // The answer to a request that closes its connection; a loaded machine
    // may take a while over a big one.
    std::string exchange(const std::string &request)
    {
        RawSocket s(server->port());
        EXPECT_TRUE(s.connected());
        s.send(request);
        return s.receive(30000ms);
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

// Each body is bounded, and so are all of them at once, taken as their
// bytes arrive: a crowd of big bodies from one client address gets the
// address's share and is told the server is busy past it; others are served.
TEST_F(RequestLimitsTest, BigBodiesAtOnceAreHeldToTheirShare)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string body = params({QString(qsizetype(kRequestLimit - 4096), QLatin1Char('b'))});
    const std::string head = callHead("EchoString", auth, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // Four bodies of nearly the limit from one address, each held back by its
    // last bytes: one fits the address's share (a body's bytes cost eight
    // times themselves, parsed and answered, and so does the share the
    // limit). Each goes
    // on sending a byte now and then, as a slow line would, so that however
    // long the others take none falls silent.
    constexpr size_t kTail = 200;
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawSocket>(server->port(), kCrowd));
        ASSERT_TRUE(held.back()->connected());
    }
    std::atomic<bool> finish{false};
    std::vector<size_t> sent(held.size(), 0);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < held.size(); ++i) {
        senders.emplace_back([&, i] {
            RawSocket &h = *held[i];
            h.send(head + body.substr(0, body.size() - kTail));   // a refused one may be cut off
            size_t at = body.size() - kTail;
            while (!finish && !h.readable() && at < body.size() - 1) {
                h.send(body.substr(at++, 1));
                for (int wait = 0; wait < 5 && !finish; ++wait)
                    std::this_thread::sleep_for(100ms);
            }
            sent[i] = at;
        });
    }
    // At least two are answered before they are whole, the others wait for
    // their bytes. Which and how many depends on how their bytes interleave:
    // arriving side by side, a third may meet the wall before an earlier one
    // is refused and gives its part back.
    const auto until = std::chrono::steady_clock::now() + 60s;
    auto answered = [&] {
        std::vector<bool> out;
        for (auto &h : held)
            out.push_back(h->readable());
        return out;
    };
    auto answeredOf = [](const std::vector<bool> &v) { return std::count(v.begin(), v.end(), true); };
    while (answeredOf(answered()) < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(300ms);
    const std::vector<bool> refused = answered();
    EXPECT_GE(answeredOf(refused), 2);
    // Meanwhile another address is served, a big body too.
    EXPECT_TRUE(echoes());
    EXPECT_EQ(statusOf(exchange(head + body)), 200);
    finish = true;
    for (auto &t : senders)
        t.join();

    std::vector<int> statuses;
    for (size_t i = 0; i < held.size(); ++i) {
        // One refused since the look above may be closed already: its answer tells.
        if (!refused[i])
            held[i]->send(body.substr(sent[i]));
        const std::string reply = held[i]->receiveAnswer(30000ms);
        statuses.push_back(statusOf(reply));
        if (refused[i]) {
            EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("服务器正忙"))) << reply.substr(0, 300);
        }
    }
    // Never more than the share is held. Bodies whose bytes arrive side by
    // side may each meet the wall with a part of it taken, so all of them
    // can be refused; the share is free again afterwards (below).
    const auto served = std::count(statuses.begin(), statuses.end(), 200);
    const auto busy = std::count(statuses.begin(), statuses.end(), 503);
    EXPECT_LE(served, 2);
    // One refused after the look may have had its answer cut by the close
    // that follows it while its last bytes were under way.
    const auto cut = std::count(statuses.begin(), statuses.end(), 0);
    EXPECT_EQ(served + busy + cut, 4) << "every held body is either served or refused";
    EXPECT_GE(busy, answeredOf(refused));
    // The share is free again once they are done.
    RawSocket again(server->port(), kCrowd);
    ASSERT_TRUE(again.send(head + body));
    EXPECT_EQ(statusOf(again.receiveAnswer(30000ms)), 200);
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
    const qint64 before = memoryKb(pid, "VmHWM");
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
    const qint64 after = memoryKb(pid, "VmHWM");
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 16 * 1024) << "peak grew by " << (after - before) << " kB";
    EXPECT_TRUE(echoes());
}

// Against a server whose requests must arrive within a short time.
class SlowPeersTest : public RequestLimitsTest
{
protected:
    static void SetUpTestSuite() { startServer(kRequestSeconds); }
};

// Connections that send a header line every half second hold no worker and
// last no longer than a request may; the clients that call are served meanwhile.
TEST_F(SlowPeersTest, SlowDripConnectionsAreLetGoAndOthersAreServedMeanwhile)
{
    RpcTestClient admin = loggedIn(1);
    constexpr int kDrips = 200;
    std::vector<std::unique_ptr<RawSocket>> drips;
    for (int i = 0; i < kDrips; ++i) {
        drips.push_back(std::make_unique<RawSocket>(server->port(), kCrowd));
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
    // At least one round however loaded the machine, more while the drips last.
    while (served == 0 || std::chrono::steady_clock::now() - start < std::chrono::seconds(kRequestSeconds + 1)) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(echoes());
        const auto read = admin.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", "staffid", "", "1", "staffid=1"});
        EXPECT_EQ(read.status, 200);
        // Far below the drips' time; the 1 s goal is measured in bench/server_bench.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms) << "an honest call waited on the drips";
        ++served;
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1500ms);
    dripping = false;
    dripper.join();
    EXPECT_GE(served, 1);
    // Each dripping connection got its refusal at the end of the request's
    // time and was closed.
    int closed = 0, timedOut = 0;
    for (auto &d : drips) {
        const std::string reply = d->receive(5000ms);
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

// What a body costs once parsed and answered is counted with its bytes: eight
// echoes of nearly the limit from eight addresses at once are each answered
// whole or told the server is busy, and the server's memory grows by no more
// than the bodies' and the replies' allowances.
TEST(RequestMemory, ParsedBodiesAndTheirAnswersStayWithinTheAllowances)
{
    ServerHarness::Options options;
    options.extraArgs = QStringList{QStringLiteral("--request-limit"), QString::number(kRequestLimit),
                                    QStringLiteral("--reply-limit"), QString::number(kReplyLimit),
                                    QStringLiteral("--request-seconds"), QString::number(kRoomySeconds)};
    ServerHarness server(options);
    server.start();
    ServerLimits limits{kRequestLimit};
    limits.replyBytes = kReplyLimit;
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string body = params({QString(qsizetype(kRequestLimit - 4096), QLatin1Char('e'))});
    const std::string request =
        callHead("EchoString", auth, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n") + body;
    const qint64 before = memoryKb(server.pid(), "VmRSS");

    constexpr int kPeers = 8;
    std::vector<std::string> replies(kPeers);
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.emplace_back([&, i] {
            const std::string from = "127.0.3." + std::to_string(i + 1);
            RawSocket s(server.port(), from.c_str());
            s.send(request);
            replies[i] = s.receiveAnswer(60000ms);
        });
    }
    for (auto &t : peers)
        t.join();
    int served = 0;
    for (const std::string &reply : replies) {
        const int status = statusOf(reply);
        EXPECT_TRUE(status == 200 || status == 503) << reply.substr(0, 300);
        if (status == 200) {
            ++served;
            EXPECT_GT(reply.size(), size_t(kRequestLimit - 4096));
        } else {
            EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("服务器正忙")));
        }
    }
    EXPECT_GE(served, 1);
    const qint64 grownKb = memoryKb(server.pid(), "VmHWM") - before;
    const qint64 boundKb = (limits.bodiesBytes() + limits.repliesBytes()) / 1024 + 32 * 1024;
    std::printf("server VmHWM grew by %lld kB with %d of %d echoes served (bound %lld kB)\n", (long long)grownKb,
                served, kPeers, (long long)boundKb);
    EXPECT_LT(grownKb, boundKb);
}

} // namespace
