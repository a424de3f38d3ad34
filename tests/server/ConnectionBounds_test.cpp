#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

// The bounds on open connections, against the real server: a connection
// past its address's share or past the server's bound is told why in a
// clear text and closed; a server out of descriptors refuses the
// connection it cannot take and goes on serving the others.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;
using Clock = std::chrono::steady_clock;

bool echoes(const ServerHarness &server, const char *from = "127.0.0.1")
{
    RpcTestClient c(server.host(), server.port());
    c.setSourceAddress(QString::fromLatin1(from));
    return c.call(QStringLiteral("EchoString"), {QStringLiteral("alive")}).result().toString() ==
           QLatin1String("alive");
}

// The refusal a connection gets at once, without having sent anything.
std::string refusalOf(RawSocket &s)
{
    return s.receive(3000ms);
}

TEST(ConnectionBounds, PastTheAddressesShareOrTheServersBoundARefusalSaysWhy)
{
    ServerHarness::Options options;
    options.demo = false;
    options.extraArgs = QStringList{QStringLiteral("--connections"), QStringLiteral("6"),
                                    QStringLiteral("--connections-per-address"), QStringLiteral("3")};
    ServerHarness server(options);
    server.start();
    const struct {
        const char *from;
        int held;
        QString refusal;
    } crowds[] = {
        {"127.0.3.1", 3, QStringLiteral("来自同一地址的连接已达上限（3个）")},
        {"127.0.3.2", 3, QStringLiteral("同时连接数已达上限（6个）")},
    };
    std::vector<std::unique_ptr<RawSocket>> held;
    for (const auto &k : crowds) {
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawSocket>(server.port(), k.from));
            ASSERT_TRUE(held.back()->connected());
        }
        // The last one of each crowd is past a bound.
        RawSocket &past = *held.back();
        const std::string reply = refusalOf(past);
        EXPECT_EQ(statusOf(reply), 503) << k.from << ": " << reply;
        EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(k.refusal)) << reply;
        EXPECT_TRUE(past.closedByServer()) << k.from;
        held.pop_back();
    }
    // The ones within the bounds are held, not refused.
    for (auto &h : held)
        EXPECT_FALSE(h->readable());
    // The server is full for everyone now; once the crowds go, it serves.
    RawSocket other(server.port());
    EXPECT_EQ(statusOf(refusalOf(other)), 503);
    held.clear();
    bool served = false;
    for (const auto until = Clock::now() + 30s; !served && Clock::now() < until;)
        served = echoes(server) || (std::this_thread::sleep_for(50ms), false);
    EXPECT_TRUE(served);
}

// Out of descriptors, the server cannot take a connection: it refuses it
// with a text instead of ending or spinning, and serves again once
// descriptors are free.
TEST(ConnectionBounds, AServerOutOfDescriptorsRefusesTheConnectionAndGoesOn)
{
    raiseOpenFiles();
    ServerHarness::Options options;
    options.demo = false;
    ServerHarness server(options);
    server.start();
    ASSERT_TRUE(echoes(server));
    const qint64 pid = server.pid();
    const auto open = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    ASSERT_FALSE(open.isEmpty());
    // Room for a few more connections than it has now.
    const rlimit few{rlim_t(open.size() + 8), rlim_t(open.size() + 8)};
    ASSERT_EQ(prlimit(pid_t(pid), RLIMIT_NOFILE, &few, nullptr), 0);

    std::vector<std::unique_ptr<RawSocket>> crowd;
    int refused = 0;
    std::string seen;
    for (int i = 0; i < 40 && refused == 0; ++i) {
        crowd.push_back(std::make_unique<RawSocket>(server.port(), "127.0.3.3"));
        ASSERT_TRUE(crowd.back()->connected());
        const std::string reply = crowd.back()->receive(300ms);
        if (!reply.empty()) {
            seen = reply;
            refused += statusOf(reply) == 503 ? 1 : 0;
        }
    }
    EXPECT_EQ(refused, 1) << seen;
    EXPECT_TRUE(bodyOf(seen).value(QStringLiteral("error")).toString().contains(QStringLiteral("连接过多"))) << seen;
    EXPECT_TRUE(server.running());
    crowd.clear();
    bool served = false;
    for (const auto until = Clock::now() + 30s; !served && Clock::now() < until;)
        served = echoes(server) || (std::this_thread::sleep_for(50ms), false);
    EXPECT_TRUE(served);
    EXPECT_TRUE(server.running());
}

}   // namespace
