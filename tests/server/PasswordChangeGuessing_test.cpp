// The old password of a password change is guessed like a login's: wrong
// ones count under the same lock per staff member and address, and the
// refusal has the login's words.

#include "OfficeClient.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <barrier>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("demo123");
const QString kWrongOld = QStringLiteral("原密码错误！");
const QString kLocked = QStringLiteral("密码错误次数过多，请30秒后再试！");

class PasswordChangeGuessingTest : public ServerSuite
{
protected:
    // A client at the address with staffId logged in.
    static RpcTestClient loggedIn(const QString &from, int staffId, const QString &password = kPassword)
    {
        RpcTestClient c = ready(from);
        const auto r = logIn(c, staffId, password);
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << r.text(1).toStdString();
        return c;
    }
    static RpcTestClient ready(const QString &from) { return office::readyFrom(*server, from); }
    static RpcTestClient::Reply logIn(RpcTestClient &c, int staffId, const QString &password)
    {
        return office::logInAs(c, staffId, password);
    }
    // The change dialog's 保存 ("2") or 重置密码为空 ("0") of the own password.
    static QString change(RpcTestClient &c, int staffId, const QString &name, const QString &oldPassword,
                          const QString &newPassword, const char *action = "2")
    {
        const QString id = QString::number(staffId);
        const auto r = c.callTexts(QStringLiteral("XT_LoginPWD"),
                                   {QString::fromLatin1(action), oldPassword, newPassword, id, id, name});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.text(0);
    }
};

// Five wrong old passwords lock 张明 at his address: the right one is then
// not looked at, neither by the change, the reset nor a login there; from
// another address he logs in, and his password is what it was.
TEST_F(PasswordChangeGuessingTest, WrongOldPasswordsLockLikeWrongLogins)
{
    const QString from = QStringLiteral("127.0.0.6");
    RpcTestClient session = loggedIn(from, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(change(session, 2, QStringLiteral("张明"), QStringLiteral("guess%1").arg(i), QStringLiteral("new")),
                  kWrongOld)
            << i;
    EXPECT_EQ(change(session, 2, QStringLiteral("张明"), kPassword, QStringLiteral("new")), kLocked);
    EXPECT_EQ(change(session, 2, QStringLiteral("张明"), kPassword, QString(), "0"), kLocked);
    RpcTestClient login = ready(from);
    const auto refused = logIn(login, 2, kPassword);
    EXPECT_EQ(refused.text(0), QStringLiteral("3"));
    EXPECT_EQ(refused.text(1), kLocked);

    RpcTestClient elsewhere = ready(QStringLiteral("127.0.0.7"));
    EXPECT_EQ(logIn(elsewhere, 2, kPassword).text(0), QStringLiteral("0"));
}

// Guesses sent at one moment from one session: only the free failures are
// checked, the rest refused unchecked, and then the right one is too.
TEST_F(PasswordChangeGuessingTest, SimultaneousGuessesGetOnlyTheFreeFailures)
{
    const QString from = QStringLiteral("127.0.0.8");
    const RpcTestClient session = loggedIn(from, 3);
    std::vector<RpcTestClient> copies(24, session);
    std::vector<QString> replies(copies.size());
    std::barrier start(std::ptrdiff_t(copies.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < copies.size(); ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            replies[i] =
                change(copies[i], 3, QStringLiteral("李芳"), QStringLiteral("x%1").arg(i), QStringLiteral("new"));
        });
    for (std::thread &t : threads)
        t.join();
    int checked = 0, refused = 0;
    for (const QString &r : replies) {
        checked += r == kWrongOld;
        refused += r == kLocked || r == QStringLiteral("登录尝试过多，请稍后再试！");
    }
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(refused, 19);
    RpcTestClient again = session;
    EXPECT_EQ(change(again, 3, QStringLiteral("李芳"), kPassword, QStringLiteral("new")), kLocked);
}

// A right old password before the lock changes the password and clears the
// count, as a right login does; a login with the new password gets in.
TEST_F(PasswordChangeGuessingTest, ARightOldPasswordChangesItAndClearsTheCount)
{
    const QString from = QStringLiteral("127.0.0.9");
    RpcTestClient session = loggedIn(from, 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(change(session, 1, QStringLiteral("admin"), QStringLiteral("a%1").arg(i), QStringLiteral("other")),
                  kWrongOld);
    ASSERT_EQ(change(session, 1, QStringLiteral("admin"), kPassword, QStringLiteral("other")), QString());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(change(session, 1, QStringLiteral("admin"), QStringLiteral("b%1").arg(i), kPassword), kWrongOld);
    EXPECT_EQ(change(session, 1, QStringLiteral("admin"), QStringLiteral("other"), kPassword), QString());
    RpcTestClient login = ready(from);
    EXPECT_EQ(logIn(login, 1, kPassword).text(0), QStringLiteral("0"));
}

}   // namespace
