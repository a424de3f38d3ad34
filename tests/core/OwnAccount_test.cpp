/*
 * Exercises changing and resetting the operator's own password and saving the idle-lock minutes,
 * first as bare request arrays, then as calls that fail before or without a server, and last
 * against a running server after a login. The calls read the operator from the global Session(),
 * so tests set that state by hand or through login. A successful change must show on the server
 * and, if the remembered password belongs to the same operator, in the local database and
 * Session() too.
 */
#include "core/OwnAccount.h"

#include "core/LocalSettings.h"
#include "core/SessionState.h"
#include "platform/secret/Secret.h"

#include "OperatorSession.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

// toString() yields an empty text for a JSON number, so the comparisons below also require that
// ids and modes are sent as strings: 7 as a number would show up as "" and not as "7".
QStringList texts(const QJsonArray &a)
{
    QStringList out;
    for (const auto &v : a)
        out << v.toString();
    return out;
}

TEST(OwnAccountRequests, CarryTheOperatorAsSelfAndTarget)
{
    SessionState &s = Session();
    // The request builders take no operator argument and read Session(), so the id and name are
    // put there by hand; id 7 then shows up twice, as the one acting and the one changed.
    s.OperatorId = 7;
    s.OperatorName = QStringLiteral("张明");
    EXPECT_EQ(texts(ChangePasswordRequest(QStringLiteral("old"), QStringLiteral("new"))),
              (QStringList{"2", "old", "new", "7", "7", "张明"}));
    EXPECT_EQ(texts(ResetPasswordRequest(QStringLiteral("old"))), (QStringList{"0", "old", "", "7", "7", "张明"}));
    EXPECT_EQ(texts(IdleMinutesRequest(15)),
              (QStringList{"aa_staff", "idlemin=15", "staffid=7", "staffid=0", "staffid=7"}));
}

// The checks made before anything is sent; no server is needed for them.
TEST(OwnAccountChecks, NewPasswordsAreCheckedInOrder)
{
    OperatorSession client(false);
    localdb::LocalDb local = client.localDb();
    const QString fifty(50, QLatin1Char('a'));
    const QString fiftyOne(51, QLatin1Char('a'));
    struct Case {
        QString newPassword, repeated, message;
    };
    // Each row breaks a rule, and the second breaks two: 51 against 50 characters is both unequal
    // and too long, and must report the mismatch. The empty pair is equal, so it gets past that
    // comparison and meets the check for emptiness.
    const std::vector<Case> cases{
        {QStringLiteral("abc"), QStringLiteral("abd"), PasswordMismatchMessage()},
        {fiftyOne, fifty, PasswordMismatchMessage()},   // the mismatch comes first
        {fiftyOne, fiftyOne, PasswordTooLongMessage()},
        {QString(), QString(), PasswordEmptyMessage()},
    };
    for (const Case &c : cases) {
        const AccountOutcome r =
            ChangeOwnPassword(QStringLiteral("demo123"), c.newPassword, c.repeated, local, client.settings());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.focus, PasswordField::New);
    }
    const AccountOutcome reset = ResetOwnPassword(QString(), local, client.settings());
    EXPECT_EQ(reset.message, ResetNeedsOldPasswordMessage());
    EXPECT_EQ(reset.focus, PasswordField::Old);
}

TEST(OwnAccountChecks, WithoutAConnectionTheFixedTextsAreShown)
{
    OperatorSession client(false);
    localdb::LocalDb local = client.localDb();
    // "b" and "b" match, are not empty and are short enough, so the input checks pass and the
    // failure comes from the missing connection.
    EXPECT_EQ(ChangeOwnPassword(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b"), local, client.settings())
                  .message,
              QStringLiteral("修改密码失败！"));
    EXPECT_EQ(ResetOwnPassword(QStringLiteral("a"), local, client.settings()).message,
              QStringLiteral("重置密码失败！"));
    EXPECT_EQ(SaveIdleMinutes(QStringLiteral("5")).message, QStringLiteral("保存失败！"));
}

class OwnPassword : public ::testing::Test
{
protected:
    void SetUp() override { client.login(2); }

    // Sets up a remembered password in the three places it involves: the owner's id in the ini
    // file, the password in the local database and its copy in Session(). The owner need not be
    // the operator who is logged in, which is what the test with id 3 relies on.
    void rememberAs(int staffId, const QString &password)
    {
        QSettings ini(client.configIni(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Other/myid"), staffId);
        ini.sync();
        localdb::LocalDb local = client.localDb();
        WriteRememberedPassword(local, password);
        Session().RememberedPassword = password;
    }
    QString remembered()
    {
        return ReadRememberedPassword(client.localDb());
    }

    OperatorSession client;
};

TEST_F(OwnPassword, AChangeReachesTheServerAndTheRememberedPassword)
{
    rememberAs(2, QStringLiteral("demo123"));
    localdb::LocalDb local = client.localDb();
    // Fifty characters is the longest password accepted. A character outside ASCII shows that
    // characters are counted and not bytes, since these take 150 bytes in UTF-8.
    const QString fifty(50, QChar(u'密'));
    const AccountOutcome r = ChangeOwnPassword(QStringLiteral("demo123"), fifty, fifty, local, client.settings());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(client.passwordWorks(2, fifty));
    EXPECT_FALSE(client.passwordWorks(2, QStringLiteral("demo123")));

    EXPECT_EQ(remembered(), fifty);
    EXPECT_EQ(Session().RememberedPassword, fifty);
    // Reads the raw column, because ReadRememberedPassword gives back the plain text and would not
    // show how it is stored.
    const QString stored = local.firstRow(QStringLiteral("select PWD from RemberPWD")).text(QStringLiteral("PWD"));
    EXPECT_TRUE(secret::IsProtected(stored));
}

TEST_F(OwnPassword, AnotherOperatorsRememberedPasswordIsLeftAlone)
{
    rememberAs(3, QStringLiteral("demo123"));
    localdb::LocalDb local = client.localDb();
    ASSERT_TRUE(ChangeOwnPassword(QStringLiteral("demo123"), QStringLiteral("neu"), QStringLiteral("neu"), local,
                                  client.settings())
                    .ok);
    EXPECT_EQ(remembered(), QStringLiteral("demo123"));
    EXPECT_EQ(Session().RememberedPassword, QStringLiteral("demo123"));
}

TEST_F(OwnPassword, AWrongOldPasswordShowsTheServersTextAndChangesNothing)
{
    rememberAs(2, QStringLiteral("demo123"));
    localdb::LocalDb local = client.localDb();
    const AccountOutcome r = ChangeOwnPassword(QStringLiteral("wrong"), QStringLiteral("neu"), QStringLiteral("neu"),
                                               local, client.settings());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("原密码错误！"));
    EXPECT_EQ(r.focus, PasswordField::Old);
    EXPECT_TRUE(client.passwordWorks(2, QStringLiteral("demo123")));
    EXPECT_EQ(remembered(), QStringLiteral("demo123"));
}

TEST_F(OwnPassword, AResetEmptiesThePasswordAndTheRememberedOne)
{
    rememberAs(2, QStringLiteral("demo123"));
    localdb::LocalDb local = client.localDb();
    const AccountOutcome r = ResetOwnPassword(QStringLiteral("demo123"), local, client.settings());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, ResetDoneMessage());
    EXPECT_TRUE(client.passwordWorks(2, QString()));
    EXPECT_EQ(remembered(), QString());
}

// The server refuses a reset whose old password is wrong, as the client
// sends it; a workstation left unlocked is not enough. The refusal is the
// server's text, the focus goes back to the old password and the
// remembered password stays.
TEST_F(OwnPassword, AResetWithAWrongOldPasswordIsRefused)
{
    rememberAs(2, QStringLiteral("demo123"));
    localdb::LocalDb local = client.localDb();
    const AccountOutcome r = ResetOwnPassword(QStringLiteral("wrong"), local, client.settings());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("原密码错误！"));
    EXPECT_EQ(r.focus, PasswordField::Old);
    EXPECT_TRUE(client.passwordWorks(2, QStringLiteral("demo123")));
    EXPECT_EQ(remembered(), QStringLiteral("demo123"));
}

TEST(IdleMinutes, LeavingTheBoxKeepsOnlyWholeNumbersFromZero)
{
    // Text that reads as a whole number from zero is kept as typed, so 007 keeps its zeros;
    // anything else, the empty box included, becomes 0.
    const std::vector<std::pair<QString, QString>> cases{
        {"15", "15"}, {"0", "0"}, {"-3", "0"}, {"abc", "0"}, {"", "0"}, {"1.5", "0"}, {"1 5", "0"}, {"007", "007"}};
    for (const auto &[typed, kept] : cases)
        EXPECT_EQ(IdleMinutesLeaveText(typed), kept) << typed.toStdString();
}

TEST(IdleMinutes, SavedMinutesReachTheServerAndTheLock)
{
    OperatorSession client;
    client.login(2);
    EXPECT_EQ(Session().AutoLockMinutes, 30);

    const AccountOutcome refused = SaveIdleMinutes(QStringLiteral("-5"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, IdleMinutesInvalidMessage(QStringLiteral("-5")));
    // A refused value must leave the lock time of the login in place; 0, tried next, is a valid
    // setting and not a refusal.
    EXPECT_EQ(Session().AutoLockMinutes, 30);

    const AccountOutcome r = SaveIdleMinutes(QStringLiteral("0"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(Session().AutoLockMinutes, 0);

    ASSERT_TRUE(SaveIdleMinutes(QStringLiteral("12")).ok);
    EXPECT_EQ(Session().AutoLockMinutes, 12);
    // The next login reads the stored value.
    Session().AutoLockMinutes = 99;
    client.login(2);
    EXPECT_EQ(Session().AutoLockMinutes, 12);
}

} // namespace
