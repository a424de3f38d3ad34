// Logins that wait for their turn: a guesser of other names at an office's
// address keeps nobody out, a shift logging in at once all get in, and the
// turns themselves keep the order attempts came in without anyone blocking.

#include "LoginThrottle.h"
#include "OfficeClient.h"
#include "RpcTestClient.h"
#include "SeededStaff.h"
#include "ServerHarness.h"

#include <atomic>
#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kPassword = QStringLiteral("demo123");
// The staff seeded beside the demo's three: 21 names a guesser sprays
// (11..31), and 40 operators of a shift (41..80).
constexpr int kFirstSprayed = 11;
constexpr int kSprayed = 21;
constexpr int kFirstShift = 41;
constexpr int kShift = 40;
constexpr int kZhangMing = 2;
// "Within a few seconds", with room for a machine whose every core is busy
// (the bench holds the figure: within 5 s); a crowded-out login was
// refused at once, every time.
constexpr auto kWithin = 20s;

class LoginTurnsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ServerHarness();
        server->start();
        seedStaff(*server, kFirstSprayed, kSprayed, kPassword);
        seedStaff(*server, kFirstShift, kShift, kPassword);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static RpcTestClient ready(const QString &from) { return office::readyFrom(*server, from); }

    static inline ServerHarness *server = nullptr;
};

// 40 wrong logins kept in flight from the office's address over 21 names:
// 张明's right password from the same address gets in, each time, and a
// guesser of his own name there still locks him at that address.
TEST_F(LoginTurnsTest, ARightLoginGetsInBesideASprayOfOtherNames)
{
    const QString office = QStringLiteral("127.0.0.2");
    std::atomic<bool> stop{false};
    std::atomic<int> sprayed{0};
    std::vector<std::thread> sprayers;
    for (int i = 0; i < 40; ++i)
        sprayers.emplace_back([&, i] {
            RpcTestClient c = ready(office);
            for (int n = 0; !stop; ++n) {
                office::logInAs(c, kFirstSprayed + (i + n) % kSprayed, QStringLiteral("spray%1").arg(n));
                ++sprayed;
            }
        });
    const auto giveUp = Clock::now() + 120s;
    while (sprayed < 21 && Clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(sprayed.load(), 21) << "the spray is past the address's free failures";

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RpcTestClient zhang = ready(office);
        const auto t0 = Clock::now();
        const auto r = office::logInAs(zhang, kZhangMing, kPassword);
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << r.text(1).toStdString();
        EXPECT_LT(Clock::now() - t0, kWithin);
    }

    stop = true;
    for (std::thread &t : sprayers)
        t.join();

    // His own name guessed at the address (after his login there, which
    // lets the address's next guesses go unslowed): five wrong, and there
    // even his right password is refused; from elsewhere he gets in.
    RpcTestClient first = ready(office);
    ASSERT_EQ(office::logInAs(first, kZhangMing, kPassword).text(0), QStringLiteral("0"));
    RpcTestClient guesser = ready(office);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(office::logInAs(guesser, kZhangMing, QStringLiteral("g%1").arg(i)).text(0), QStringLiteral("2")) << i;
    RpcTestClient zhang = ready(office);
    const auto locked = office::logInAs(zhang, kZhangMing, kPassword);
    EXPECT_EQ(locked.text(0), QStringLiteral("3"));
    EXPECT_EQ(locked.text(1), QStringLiteral("密码错误次数过多，请30秒后再试！"));
    RpcTestClient elsewhere = ready(QStringLiteral("127.0.0.9"));
    EXPECT_EQ(office::logInAs(elsewhere, kZhangMing, kPassword).text(0), QStringLiteral("0"));
}

// A shift of 40 operators logging in at the same moment from one address,
// none of them with a failure: they take turns at the password checks, and
// every one gets in.
TEST_F(LoginTurnsTest, FortyOperatorsLoggingInAtOnceAllGetIn)
{
    const QString office = QStringLiteral("127.0.0.3");
    std::vector<RpcTestClient> clients;
    for (int i = 0; i < kShift; ++i)
        clients.push_back(ready(office));
    std::vector<RpcTestClient::Reply> replies(kShift);
    std::barrier start(kShift);
    std::vector<std::thread> threads;
    for (int i = 0; i < kShift; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            replies[size_t(i)] = office::logInAs(clients[size_t(i)], kFirstShift + i, kPassword);
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kShift; ++i) {
        EXPECT_EQ(replies[size_t(i)].status, 200) << replies[size_t(i)].error().toStdString();
        EXPECT_EQ(replies[size_t(i)].text(0), QStringLiteral("0"))
            << "staff " << kFirstShift + i << ": " << replies[size_t(i)].text(1).toStdString();
    }
}

// The turns in the throttle itself, on a clock of the test's own: nothing
// waits there, an attempt is told when to come back and keeps its place.
TEST(LoginThrottleTurns, AttemptsComeBackInTheOrderTheyCame)
{
    using Outcome = LoginThrottle::Outcome;
    const LoginThrottle::Policy lock{5, 30s, 900s, false};
    const LoginThrottle::Policy turns{20, 2s, 2s, true};
    auto keysOf = [&](int staff) {
        const QString s = QStringLiteral("login/1/%1").arg(staff);
        return QVector<LoginThrottle::Key>{{s + QStringLiteral("/a"), lock, {}},
                                           {QStringLiteral("address/a"), turns, QStringLiteral("turns/a/") + s}};
    };
    const auto t0 = LoginThrottle::Clock::now();

    // Two checks at once: the third attempt comes back later, and one that
    // comes after it does not pass it while it is away.
    {
        LoginThrottle t(lock, 2);
        const auto one = t.admit(QStringLiteral("c1"), keysOf(1), true, t0);
        const auto two = t.admit(QStringLiteral("c2"), keysOf(2), true, t0);
        ASSERT_EQ(one.outcome, Outcome::Admitted);
        ASSERT_EQ(two.outcome, Outcome::Admitted);
        const auto third = t.admit(QStringLiteral("c3"), keysOf(3), true, t0);
        ASSERT_EQ(third.outcome, Outcome::Wait);
        EXPECT_GT(third.comeBack, t0);
        t.finish(keysOf(1), LoginThrottle::Result::Succeeded, one.admitted, t0 + 50ms);
        EXPECT_EQ(t.admit(QStringLiteral("c4"), keysOf(4), true, t0 + 60ms).outcome, Outcome::Wait) << "c3 came first";
        EXPECT_EQ(t.admit(QStringLiteral("c3"), keysOf(3), true, std::max(third.comeBack, t0 + 70ms)).outcome, Outcome::Admitted);
        EXPECT_EQ(t.waiting(), 1) << "c4 still holds its place";
    }
    // A place whose holder never comes back holds nobody up for long, and is
    // given up.
    {
        LoginThrottle t(lock, 1);
        const auto busy = t.admit(QStringLiteral("c1"), keysOf(1), true, t0);
        const auto gone = t.admit(QStringLiteral("c2"), keysOf(2), true, t0);
        ASSERT_EQ(gone.outcome, Outcome::Wait);
        t.finish(keysOf(1), LoginThrottle::Result::Succeeded, busy.admitted, t0 + 50ms);
        EXPECT_EQ(t.admit(QStringLiteral("c3"), keysOf(3), true, gone.comeBack + 3s).outcome, Outcome::Admitted);
        t.admit(QStringLiteral("c4"), keysOf(4), true, gone.comeBack + 60s);
        EXPECT_EQ(t.waiting(), 1) << "only c4: c2's place was given up";
    }
    // Past the address's free failures its attempts on one staff member
    // take turns two seconds apart, while another name goes at once.
    {
        LoginThrottle t(lock);
        for (int i = 0; i < 20; ++i) {
            const auto a = t.admit(QStringLiteral("g"), keysOf(100 + i), false, t0);
            ASSERT_EQ(a.outcome, Outcome::Admitted) << i;
            t.finish(keysOf(100 + i), LoginThrottle::Result::Failed, {}, t0);
        }
        ASSERT_EQ(t.admit(QStringLiteral("g"), keysOf(1), false, t0).outcome, Outcome::Admitted);
        t.finish(keysOf(1), LoginThrottle::Result::Failed, {}, t0);
        const auto again = t.admit(QStringLiteral("g"), keysOf(1), false, t0 + 100ms);
        EXPECT_EQ(again.outcome, Outcome::Wait);
        EXPECT_EQ(again.comeBack, t0 + 2s);
        EXPECT_EQ(t.admit(QStringLiteral("zhang"), keysOf(2), false, t0 + 100ms).outcome, Outcome::Admitted);
    }
}

}   // namespace
