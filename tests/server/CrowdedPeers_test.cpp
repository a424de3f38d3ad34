#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"
#include "ServerLimits.h"
#include "SqliteDb.h"
#include "StaffPeer.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

// A few peers from one address, without a login or with one, doing what
// costs the server most: announcing big bodies and dripping them, holding
// thousands of slow connections, reading big replies slowly, sending bodies
// that inflate a thousandfold. Beside them an honest operator from another
// address logs in, reads and saves, and is answered; and the server's
// resident memory stays within its bounds.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;
using Clock = std::chrono::steady_clock;

constexpr qint64 kRequestLimit = 8 * 1024 * 1024;
constexpr qint64 kReplyLimit = 8 * 1024 * 1024;
// The peers' address; the honest operator comes from 127.0.0.1.
constexpr const char *kCrowd = "127.0.0.2";

std::string hex(size_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}
// What an honest call may take beside them on a loaded machine; the 1 s goal
// is measured in bench/server_bench.
constexpr auto kHonestBound = 5000ms;

class CrowdedPeersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        raiseOpenFiles();
        ServerHarness::Options options;
        options.extraArgs = QStringList{QStringLiteral("--request-limit"),   QString::number(kRequestLimit),
                                        QStringLiteral("--reply-limit"),     QString::number(kReplyLimit),
                                        QStringLiteral("--request-seconds"), QStringLiteral("60")};
        server = new ServerHarness(options);
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    qint64 count(const QString &table) { return countRows(*server, table); }
    qint64 residentKb() { return memoryKb(server->pid(), "VmRSS"); }
    void reportPeak(const char *after)
    {
        std::printf("server VmHWM after %s: %lld kB\n", after, (long long)memoryKb(server->pid(), "VmHWM"));
    }

    // An honest operator's round: a login, a read and a save, each answered
    // well within kHonestBound. Returns false at the first that is not.
    bool honestRound(int round)
    {
        const auto t0 = Clock::now();
        StaffPeer admin(*server, 1);
        if (admin.c.session().isEmpty() || Clock::now() - t0 > kHonestBound) {
            ADD_FAILURE() << "login of round " << round << " failed or took too long";
            return false;
        }
        const auto t1 = Clock::now();
        const auto read =
            admin.c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", "staffid", "", "1", "staffid=1"});
        const auto save =
            admin.c.call(QStringLiteral("OA_Mysms"),
                         QJsonArray{array({"0", "1", "1", "", "", "5"}),
                                    array({"0", "13800138000", "张三", QStringLiteral("第%1轮").arg(round)})});
        const bool ok = read.status == 200 && save.status == 200 && Clock::now() - t1 < kHonestBound;
        EXPECT_TRUE(ok) << "round " << round << ": read " << read.status << ", save " << save.status << " "
                        << save.error().toStdString();
        return ok;
    }
    // Honest rounds for about the time given; the number done.
    int honestRounds(std::chrono::milliseconds time)
    {
        const qint64 before = count(QStringLiteral("oa_sms"));
        int rounds = 0;
        for (const auto until = Clock::now() + time; Clock::now() < until;) {
            if (!honestRound(rounds))
                break;
            ++rounds;
        }
        EXPECT_EQ(count(QStringLiteral("oa_sms")), before + rounds);
        return rounds;
    }

    static inline ServerHarness *server = nullptr;
};

// Bodies announced at the limit and dripped a byte at a time hold only the
// bytes that came, and only until their pace is found too slow: the honest
// operator's calls, bodies of a megabyte too, are not told the server is
// busy, and the drips are let go with a text that says why.
TEST_F(CrowdedPeersTest, AnnouncedButDrippingBodiesHoldOnlyWhatArrived)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string announced =
        callHead("EchoString", auth, "Content-Length: " + std::to_string(kRequestLimit) + "\r\n\r\n");
    std::vector<std::unique_ptr<RawSocket>> drips;
    for (int i = 0; i < 8; ++i) {
        drips.push_back(std::make_unique<RawSocket>(server->port(), kCrowd));
        ASSERT_TRUE(drips.back()->send(announced + "{"));
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        while (dripping) {
            for (auto &d : drips)
                d->send("[");
            for (int i = 0; i < 30 && dripping; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    RpcTestClient plain(server->host(), server->port());
    const QString megabyte(1024 * 1024, QLatin1Char('m'));
    int big = 0;
    for (const auto until = Clock::now() + 4s; Clock::now() < until; ++big) {
        const auto r = plain.call(QStringLiteral("EchoString"), {megabyte});
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.result().toString().size(), megabyte.size());
    }
    EXPECT_GE(honestRounds(4000ms), 1);
    dripping = false;
    dripper.join();
    EXPECT_GE(big, 1);
    for (auto &d : drips) {
        const std::string reply = d->receiveAnswer(10000ms);
        EXPECT_EQ(statusOf(reply), 408) << reply.substr(0, 300);
        EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("过慢")))
            << reply.substr(0, 300);
    }
}

// Thousands of connections from one address that send a byte now and then:
// the address gets its share of the connections and the rest are turned
// away at once, and the honest operator is served meanwhile.
TEST_F(CrowdedPeersTest, ThousandsOfSlowConnectionsLeaveRoomForOthers)
{
    constexpr int kPeers = 2100;
    std::vector<std::unique_ptr<RawSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawSocket>(server->port(), kCrowd));
        if (peers.back()->connected())
            peers.back()->send("P");
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        for (int line = 0; dripping; ++line) {
            for (auto &p : peers)
                if (!p->readable())
                    p->send(line % 2 ? "O" : "S");
            for (int i = 0; i < 40 && dripping; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    EXPECT_GE(honestRounds(6000ms), 2);
    dripping = false;
    dripper.join();
    // Most were turned away at once: only the address's share is held.
    int turnedAway = 0;
    for (auto &p : peers)
        turnedAway += p->readable() ? 1 : 0;
    EXPECT_GE(turnedAway, kPeers - 256);
    EXPECT_LT(turnedAway, kPeers);
}

// Big replies that their readers do not take: one address holds at most its
// share of them, the rest are answered busy at once, and the memory stays
// bounded while the honest operator is served.
TEST_F(CrowdedPeersTest, SlowReadersOfBigRepliesHoldOnlyTheirShare)
{
    const qint64 before = residentKb();
    ASSERT_GT(before, 0);
    StaffPeer reader(*server, 1);
    const std::string session = "Pragma: dssession=" + reader.c.session().toStdString() + "\r\n";
    // Three staff rows of 2.5 MB each: a reply near the limit, from a short request.
    const std::string ask = withLength(callHead("AA_GetDataSet", session, "", true),
                                       params(QJsonArray{array({"0", "aa_staff", "printf('%.*c', 2500000, 'x') as t",
                                                                "", "1", "staffid in (1, 2, 3)"})}));
    ASSERT_GE(count(QStringLiteral("aa_staff")), 3);
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 8; ++i) {
        // A reader that takes almost nothing: a small receive window.
        slow.push_back(std::make_unique<RawSocket>(server->port(), kCrowd, 4096));
        ASSERT_TRUE(slow.back()->send(ask));
    }
    EXPECT_GE(honestRounds(4000ms), 1);
    qint64 most = 0;
    for (int i = 0; i < 10; ++i) {
        most = std::max(most, residentKb());
        std::this_thread::sleep_for(200ms);
    }
    // Two replies held (the address's share), the method's copies freed; the
    // eight of them held would be several times that.
    EXPECT_LT(most - before, 120 * 1024) << "resident memory grew by " << (most - before) << " kB";
    int busy = 0;
    std::string seen;
    for (auto &s : slow) {
        const std::string head = s->receive(300ms, 12);
        seen += head.substr(0, 12) + "; ";
        busy += statusOf(head) == 503 ? 1 : 0;
    }
    EXPECT_GE(busy, 8 - 2) << seen;
}

// Bodies that inflate a thousandfold: to a path with no method they are
// refused before inflating, to a method at the limit; chunk sizes that are a
// megabyte of zeros are refused from their first kilobytes. Memory stays
// bounded and the honest operator is served.
TEST_F(CrowdedPeersTest, InflatingBodiesAndEndlessChunkSizesAreRefusedEarly)
{
    const qint64 before = residentKb();
    ASSERT_GT(before, 0);
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, '0'), 9).mid(4);
    ASSERT_LT(bomb.size(), 128 * 1024);
    const std::string zipped = "Content-Encoding: gzip\r\n";
    const struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"to no method", withLength(callHead("NoSuchMethod", auth, zipped), bomb.toStdString()), 404},
        {"to a method", withLength(callHead("EchoString", auth, zipped), bomb.toStdString()), 413},
        {"chunk sizes of zeros",
         callHead("EchoString", auth, "Transfer-Encoding: chunked\r\n\r\n") + std::string(8 * 1024 * 1024, '0'), 400},
    };
    for (const auto &k : cases) {
        std::vector<std::unique_ptr<RawSocket>> peers;
        std::vector<std::thread> senders;
        for (int i = 0; i < 6; ++i)
            peers.push_back(std::make_unique<RawSocket>(server->port(), kCrowd));
        for (auto &p : peers)
            senders.emplace_back([&p, &k] { p->send(k.request); });
        EXPECT_GE(honestRounds(1500ms), 1) << k.what;
        for (auto &t : senders)
            t.join();
        for (auto &p : peers) {
            const std::string reply = p->receiveAnswer(10000ms);
            // Past the limit, or past the address's share while the others inflate.
            const int status = statusOf(reply);
            EXPECT_TRUE(status == k.status || (k.status == 413 && status == 503))
                << k.what << ": " << reply.substr(0, 300);
        }
        const qint64 now = residentKb();
        EXPECT_LT(now - before, 120 * 1024) << k.what << ": resident memory grew by " << (now - before) << " kB";
    }
}

// A crowd from many addresses, each connection sending a byte every few
// seconds as it would to hold a thread: every one of them is taken (each
// costs kilobytes, no thread), and the operator from another address logs
// in, reads and saves meanwhile, every round.
TEST_F(CrowdedPeersTest, ThousandsOfDripsFromManyAddressesLeaveTheOperatorServed)
{
    constexpr int kAddresses = 19;
    constexpr int kPeers = 2166;   // 114 an address, under the address's share
    std::vector<std::unique_ptr<RawSocket>> peers;
    for (int i = 0; i < kPeers; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i % kAddresses);
        peers.push_back(std::make_unique<RawSocket>(server->port(), from.c_str()));
        ASSERT_TRUE(peers.back()->connected()) << i;
        peers.back()->send("P");
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        static const std::string line = "OST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nX-Drip: ";
        for (size_t at = 0; dripping; ++at) {
            for (auto &p : peers)
                p->send(std::string(1, line[at % line.size()]));
            for (int i = 0; i < 40 && dripping; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    const int rounds = honestRounds(6000ms);
    dripping = false;
    dripper.join();
    EXPECT_GE(rounds, 2);
    reportPeak("2166 dripping connections");
    // None was turned away or let go.
    int answered = 0;
    for (auto &p : peers)
        answered += p->readable() ? 1 : 0;
    EXPECT_EQ(answered, 0);
}

// A gzip stream that inflates at once to what holds a quarter of all
// bodies' allowance (four of them fill it, two an address's share), then
// trickles empty blocks: its pace is too slow, so it is dropped after the
// grace time and its share is free again at once; the operator is served
// throughout.
TEST_F(CrowdedPeersTest, TricklingCompressedBodiesAreDroppedAndTheirShareFreedAtOnce)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    auto deflated = [&z](const std::string &in) {
        std::string out(in.size() / 100 + 4096, '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    // The stream never ends: what comes after its start is empty blocks.
    const ServerLimits limits{kRequestLimit};
    qint64 inflated = limits.smallBodyBytes;
    while (inflated < kRequestLimit && limits.bodyCost(0, inflated + 4096) <= limits.bodiesBytes() / 4)
        inflated += 4096;
    const std::string opening = deflated(std::string(size_t(inflated), '0'));
    deflateEnd(&z);
    // An empty stored block, byte-aligned as after a flush.
    const std::string empty("\x00\x00\x00\xff\xff", 5);
    ASSERT_LT(opening.size(), 64u * 1024);
    const char *addresses[] = {"127.0.2.1", "127.0.2.1", "127.0.2.2", "127.0.2.2"};
    std::vector<std::unique_ptr<RawSocket>> trickles;
    for (const char *from : addresses) {
        trickles.push_back(std::make_unique<RawSocket>(server->port(), from));
        ASSERT_TRUE(trickles.back()->send(
            callHead("EchoString", auth, "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n") +
            hex(opening.size()) + "\r\n" + opening + "\r\n"));
    }
    std::atomic<bool> trickling{true};
    std::thread trickler([&] {
        while (trickling) {
            for (auto &t : trickles)
                if (!t->readable())
                    t->send(hex(empty.size()) + "\r\n" + empty + "\r\n");
            for (int i = 0; i < 10 && trickling; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    auto allAnswered = [&] {
        for (auto &t : trickles)
            if (!t->readable())
                return false;
        return true;
    };
    // The operator is served every round until the trickles are let go.
    const qint64 before = count(QStringLiteral("oa_sms"));
    int rounds = 0;
    for (const auto until = Clock::now() + 60s; !allAnswered() && Clock::now() < until; ++rounds)
        ASSERT_TRUE(honestRound(rounds));
    trickling = false;
    trickler.join();
    EXPECT_EQ(count(QStringLiteral("oa_sms")), before + rounds);
    EXPECT_GE(rounds, 1);
    for (auto &t : trickles) {
        const std::string reply = t->receiveAnswer(5000ms);
        EXPECT_EQ(statusOf(reply), 408) << reply.substr(0, 300);
        EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("过慢")))
            << reply.substr(0, 300);
    }
    reportPeak("four trickling gzip bodies");
    // Their addresses' shares are free again: a body near the limit from each is served.
    const std::string big = params({QString(qsizetype(kRequestLimit - 4096), QLatin1Char('b'))});
    for (const char *from : {"127.0.2.1", "127.0.2.2"}) {
        RawSocket s(server->port(), from);
        ASSERT_TRUE(s.send(withLength(callHead("EchoString", auth, ""), big)));
        EXPECT_EQ(statusOf(s.receiveAnswer(30000ms)), 200) << from;
    }
}

}   // namespace
