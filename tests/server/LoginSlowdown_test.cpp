// Wrong passwords for many staff members from one address (an office behind
// one router): the address is slowed, never locked, so the office's
// rightful logins still get in within seconds; the lock of one staff member
// at an address stays as it was.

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
// Staff seeded beside the demo's three: operators 11..40.
constexpr int kFirstOperator = 11;
constexpr int kOperators = 30;
// One wrong password each for this many staff members: past the address's
// free failures.
constexpr int kSprayed = 22;
// "Seconds", with room for a loaded machine; the address lock made a
// rightful login wait 30 s or more, or refused it.
constexpr auto kWithinSeconds = 15s;

class LoginSlowdownTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ServerHarness();
        server->start();
        seedStaff(*server, kFirstOperator, kOperators, kPassword);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Connected from the address, code checked and account set chosen.
    static RpcTestClient ready(const QString &from) { return office::readyFrom(*server, from); }
    static RpcTestClient::Reply logIn(RpcTestClient &c, int staffId, const QString &password)
    {
        return office::logInAs(c, staffId, password);
    }

    static inline ServerHarness *server = nullptr;
};

// One client sprays one wrong password for each of 22 staff: every guess is
// checked and wrong; past the address's free failures a name guessed again
// waits for its turn, and then a sprayed operator and another one log in
// with their passwords at once.
TEST_F(LoginSlowdownTest, ASprayedAddressIsSlowedAndItsRightfulLoginsGetIn)
{
    const QString office = QStringLiteral("127.0.0.2");
    RpcTestClient sprayer = ready(office);
    for (int i = 0; i < kSprayed; ++i) {
        const auto r = logIn(sprayer, kFirstOperator + i, QStringLiteral("wrong%1").arg(i));
        ASSERT_EQ(r.text(0), QStringLiteral("2")) << "guess " << i << ": " << r.text(1).toStdString();
    }
    // The turns are per staff member: the last name, guessed past the free
    // failures, is guessed again only two seconds after.
    const auto again = Clock::now();
    const auto r = logIn(sprayer, kFirstOperator + kSprayed - 1, QStringLiteral("again"));
    ASSERT_EQ(r.text(0), QStringLiteral("2")) << r.text(1).toStdString();
    EXPECT_GE(Clock::now() - again, 1500ms) << "the guess waited for its name's turn";

    for (const int staffId : {kFirstOperator, kFirstOperator + kSprayed}) {
        SCOPED_TRACE(staffId);
        RpcTestClient rightful = ready(office);
        const auto t0 = Clock::now();
        const auto r = logIn(rightful, staffId, kPassword);
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << r.text(1).toStdString();
        EXPECT_LT(Clock::now() - t0, kWithinSeconds);
    }
}

// The same while the sprayer goes on beside them: operators of its address
// who log in at one moment all get in within seconds, each in his turn.
TEST_F(LoginSlowdownTest, RightfulLoginsGetTheirTurnWhileTheSprayGoesOn)
{
    const QString office = QStringLiteral("127.0.0.3");
    std::atomic<bool> stop{false};
    std::atomic<int> sprayed{0};
    std::thread sprayer([&] {
        RpcTestClient c = ready(office);
        // Bounded, and each staff member no more than his free failures at
        // the address, so only the address's own rule is at work.
        for (int i = 0; !stop && i < 4 * kSprayed; ++i) {
            logIn(c, kFirstOperator + i % kSprayed, QStringLiteral("spray%1").arg(i));
            ++sprayed;
        }
    });
    const auto waitFrom = Clock::now();
    while (sprayed < 21 && Clock::now() - waitFrom < 60s)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(sprayed.load(), 21) << "the spray is past the address's free failures";

    const std::vector<int> staff{kFirstOperator + kSprayed, kFirstOperator + kSprayed + 1,
                                 kFirstOperator + kSprayed + 2, 1};
    std::vector<RpcTestClient> clients;
    for (size_t i = 0; i < staff.size(); ++i)
        clients.push_back(ready(office));
    std::vector<RpcTestClient::Reply> replies(staff.size());
    std::vector<Clock::duration> took(staff.size());
    std::barrier start(std::ptrdiff_t(staff.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < staff.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            const auto t0 = Clock::now();
            replies[i] = logIn(clients[i], staff[i], kPassword);
            took[i] = Clock::now() - t0;
        });
    for (std::thread &t : threads)
        t.join();
    stop = true;
    sprayer.join();

    for (size_t i = 0; i < staff.size(); ++i) {
        SCOPED_TRACE(staff[i]);
        EXPECT_EQ(replies[i].text(0), QStringLiteral("0")) << replies[i].text(1).toStdString();
        EXPECT_LT(took[i], kWithinSeconds);
    }
}

// What the address's turns do not loosen: a staff member's own lock at an
// address, which a right password does not pass.
TEST_F(LoginSlowdownTest, AStaffMembersLockAtTheAddressStays)
{
    const QString office = QStringLiteral("127.0.0.4");
    const int staffId = kFirstOperator + kOperators - 1;
    RpcTestClient guesser = ready(office);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(logIn(guesser, staffId, QStringLiteral("g%1").arg(i)).text(0), QStringLiteral("2"));
    RpcTestClient rightful = ready(office);
    const auto locked = logIn(rightful, staffId, kPassword);
    EXPECT_EQ(locked.text(0), QStringLiteral("3"));
    EXPECT_EQ(locked.text(1), QStringLiteral("密码错误次数过多，请30秒后再试！"));
    // From another address he gets in.
    RpcTestClient elsewhere = ready(QStringLiteral("127.0.0.5"));
    EXPECT_EQ(logIn(elsewhere, staffId, kPassword).text(0), QStringLiteral("0"));
}

}   // namespace
