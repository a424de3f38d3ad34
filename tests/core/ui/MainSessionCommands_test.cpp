/*
 * Runs the session commands of a main window (locking, changing operator, account set or server,
 * logging out) against the server the login fixture provides. The login, the prompts and the idle
 * clock are replaced by lambdas and a fake that record each call and give a preset answer, so no
 * test waits for a person. The fixture logs in, connects, builds the window, installs the fakes
 * and starts the timers; a test then calls a command and reads what was recorded. Window, commands
 * and fakes share the global Session(), so the fake login has to write its outcome there.
 */
#include "core/ui/MainSessionCommands.h"

#include "LoginSession.h"
#include "core/DataFetch.h"
#include "core/IdleClock.h"
#include "core/ui/MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace {

// Idle clock that a test sets by hand, so minutes of idleness need no real waiting.
class FakeIdle : public IdleSource
{
public:
    qint64 idleMs() const override { return idle; }
    qint64 idle = 0;
};

class SessionCommandsTest : public LoginSession
{
protected:
    void SetUp() override
    {
        LoginSession::SetUp();
        client->login(2);
        Session().Proxy.reset();
        // The shared connection has to be open before a command runs, because the tests read
        // customers, lose the link and log out over it.
        ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
        main = std::make_unique<MainWindow>();
        commands = new MainSessionCommands(main.get());
        commands->setIdleSource(&idle);
        commands->prompts.info = [this](const QString &t) { infos << t; };
        commands->prompts.confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        // Stands in for the login dialog and notes the state at the moment it would open. Writing
        // LoggedIn as well as returning the outcome leaves Session() as a real login or a
        // cancelled one would.
        commands->runLogin = [this](LoginMode mode) {
            logins << int(mode);
            // One running timer is enough to set this, so a false result means that both were
            // stopped.
            timersDuringLogin = main->m_heartbeatTimer->isActive() || main->m_idleLockTimer->isActive();
            loggedInDuringLogin = Session().LoggedIn;
            Session().LoggedIn = loginSucceeds;
            return loginSucceeds;
        };
        commands->openBillEntry = [this] { ++billEntries; };
        // Started by hand because the window is not shown in these tests, and the first show is
        // what starts the timers otherwise.
        main->startTimers();
    }

    void TearDown() override
    {
        // Set before the window goes, since an exit after the start of an upgrade asks nothing.
        // The window is destroyed before the base class takes down the session it works with.
        main->UpgradeStarted = true;
        main.reset();
        LoginSession::TearDown();
    }

    // "" while the operator may still read customers, else why not.
    QString customerReadFailure()
    {
        // Asking for real data tests the login at the server's end, while Session().LoggedIn only
        // tells what the client believes.
        return FetchDataSet(0, QStringLiteral("aa_company a"), QStringLiteral("companyid"),
                            QStringLiteral("companyid asc"), 1, QString())
            .message();
    }

    std::unique_ptr<MainWindow> main;
    MainSessionCommands *commands = nullptr;
    FakeIdle idle;
    QList<int> logins;
    bool loginSucceeds = true;
    bool timersDuringLogin = false;
    // Starts as true, the opposite of what the idle lock test expects, so the expectation also
    // fails when no login was opened at all.
    bool loggedInDuringLogin = true;
    int billEntries = 0;
};

TEST_F(SessionCommandsTest, TheCommandsAreOnTheMainWindow)
{
    EXPECT_EQ(main->m_lockAction, commands->m_lockAction);
    EXPECT_EQ(main->m_lockAction->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_EQ(main->m_changeOperatorAction->text(), QStringLiteral("更换操作员"));
    EXPECT_EQ(main->m_changeAccountSetAction->text(), QStringLiteral("更换帐套"));
    EXPECT_EQ(main->m_serverConfigAction->text(), QStringLiteral("服务器配置"));
    EXPECT_EQ(MainSessionCommands::of(main.get()), commands);
}

// The idle lock with a clock that advances 10 s per check, as m_idleLockTimer does.
TEST_F(SessionCommandsTest, IdleLockAtTheFirstCheckAfterTheLimit)
{
    struct Case {
        int minutes;
        int lockingCheck;   // 0: never within 20 checks
    };
    // Reaching the limit is enough to lock. One minute is 60,000 ms, which check 6 reports
    // exactly; two minutes are 120,000 ms, reached at check 12. Zero minutes turns the lock off,
    // so all 20 checks, up to 200 s of idleness, pass with lockedAt still 0.
    for (const Case &c : {Case{1, 6}, Case{0, 0}, Case{2, 12}}) {
        SCOPED_TRACE(c.minutes);
        Session().AutoLockMinutes = c.minutes;
        logins.clear();
        int lockedAt = 0;
        for (int check = 1; check <= 20 && lockedAt == 0; ++check) {
            idle.idle = qint64(check) * 10'000;
            main->checkIdleLock();
            if (!logins.isEmpty())
                lockedAt = check;
        }
        EXPECT_EQ(lockedAt, c.lockingCheck);
        if (c.lockingCheck) {
            // The loop ends at the first lock, so exactly one login of the Unlock kind may be on
            // record.
            EXPECT_EQ(logins, QList<int>{int(LoginMode::Unlock)});
            // Both timers were stopped and the session was marked logged out before the login
            // opened, so neither a heartbeat nor a second lock can come up behind it. After the
            // successful login both timers run again.
            EXPECT_FALSE(timersDuringLogin);
            EXPECT_FALSE(loggedInDuringLogin);
            EXPECT_TRUE(main->m_heartbeatTimer->isActive() && main->m_idleLockTimer->isActive());
        }
    }
}

TEST_F(SessionCommandsTest, HeartbeatOpensTheReconnectionOnlyWhenTheLinkIsLost)
{
    int relinks = 0;
    // Starts as true, so the later check fails unless the hook ran and saw both timers stopped.
    bool timersDuringRelink = true;
    auto relinkResult = ReconnectDialog::Outcome::Reconnected;
    // Captures by reference, so assigning relinkResult later changes what this same hook returns.
    commands->runRelink = [&] {
        ++relinks;
        timersDuringRelink = main->m_heartbeatTimer->isActive() || main->m_idleLockTimer->isActive();
        return relinkResult;
    };
    main->checkHeartbeat();
    EXPECT_EQ(relinks, 0);

    // The server stays down for the rest of the test. The hook only claims to have reconnected, so
    // the next check finds the link lost again and can try the failing outcome.
    client->server.stop();
    main->checkHeartbeat();
    EXPECT_EQ(relinks, 1);
    EXPECT_FALSE(timersDuringRelink);
    EXPECT_TRUE(main->m_heartbeatTimer->isActive() && main->m_idleLockTimer->isActive());

    relinkResult = ReconnectDialog::Outcome::Failed;
    main->checkHeartbeat();
    EXPECT_FALSE(main->m_heartbeatTimer->isActive());
}

TEST_F(SessionCommandsTest, ACancelledChangeOfOperatorKeepsThePreviousOneRunning)
{
    // The fake login writes LoggedIn = false here, so the true seen below must have been put back
    // by changeOperator() after the login was cancelled.
    loginSucceeds = false;
    commands->changeOperator();
    EXPECT_EQ(logins, QList<int>{int(LoginMode::ChangeOperator)});
    EXPECT_TRUE(Session().LoggedIn);
    EXPECT_EQ(Session().OperatorId, 2);
    EXPECT_TRUE(main->m_heartbeatTimer->isActive() && main->m_idleLockTimer->isActive());
}

TEST_F(SessionCommandsTest, ChangeOfAccountSetLogsOutAndAsksForALogin)
{
    // A refused question ends the command before any login; the same command is then run again
    // with a yes.
    answer = false;
    commands->changeAccountSet();
    EXPECT_TRUE(logins.isEmpty());
    answer = true;
    commands->changeAccountSet();
    EXPECT_EQ(questions.last(), MainSessionCommands::ChangeAccountSetQuestion());
    EXPECT_EQ(logins, QList<int>{int(LoginMode::AfterChange)});
    EXPECT_NE(customerReadFailure(), QString());   // logged out before the login
    // Counted over both attempts: the refused one opened no bill entry, the accepted one opened it
    // once.
    EXPECT_EQ(billEntries, 1);
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
}

// Closed without a new connection, the server configuration leaves the
// program as it was: the operator, the timers, no login asked.
TEST_F(SessionCommandsTest, ServerConfigClosedWithoutChangeResumes)
{
    answer = true;
    int shown = 0;
    commands->runServerConfig = [&] { ++shown; };
    commands->changeServer();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(logins.isEmpty());
    EXPECT_EQ(customerReadFailure(), QString());
    EXPECT_TRUE(main->m_heartbeatTimer->isActive() && main->m_idleLockTimer->isActive());
    EXPECT_EQ(billEntries, 1);
}

TEST_F(SessionCommandsTest, ServerConfigAfterAFailedTryReconnectsThePreviousServer)
{
    answer = true;
    const int port = Session().Port;
    commands->runServerConfig = [&] {
        // A try that failed: the dialog puts the address back, the link stays broken.
        Session().Port = 1;
        // This attempt fails and breaks the shared connection. Restoring the port repairs only the
        // address, so changeServer() must connect again itself before the customers can be read.
        ConnectServer(sharedResources().ShareConn);
        Session().Port = port;
    };
    commands->changeServer();
    EXPECT_TRUE(logins.isEmpty());
    EXPECT_TRUE(Session().Connected);
    EXPECT_EQ(customerReadFailure(), QString());
    EXPECT_TRUE(main->m_heartbeatTimer->isActive() && main->m_idleLockTimer->isActive());
}

TEST_F(SessionCommandsTest, ServerConfigWithANewServerAsksForALogin)
{
    answer = true;
    // A second running server on a port of its own. The link is good after the configuration, but
    // it leads elsewhere, so the old login no longer counts and a new one is asked for.
    ServerHarness other;
    other.start();
    commands->runServerConfig = [&] {
        Session().Port = other.port();
        ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
    };
    commands->changeServer();
    EXPECT_EQ(logins, QList<int>{int(LoginMode::AfterChange)});
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
}

TEST_F(SessionCommandsTest, FirstShowLoadsTheSettingsIntoTheWindow)
{
    Session().AccountSetName = QStringLiteral("演示帐套");
    Session().OperatorName = QStringLiteral("张明");
    Session().OperatorRole = QStringLiteral("收款员");
    // Called directly, as no show event triggers it here. The window must take the names from
    // Session(), so they are set first.
    commands->runFirstShowSteps();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("澜栎水费收据系统（演示）"));
    // Only the beginning is compared, because the rest changes with the day.
    EXPECT_TRUE(main->statusPanel(2)->text().startsWith(QStringLiteral("今天是：")));
    EXPECT_EQ(main->statusPanel(3)->text(), QStringLiteral("演示帐套"));
    EXPECT_EQ(main->statusPanel(4)->text(), QStringLiteral("张明(收款员)"));
    EXPECT_EQ(billEntries, 1);
}

TEST_F(SessionCommandsTest, LogoutAtExitEndsTheServerSession)
{
    // Closing the connection alone would not prove a logout. The test therefore connects again and
    // expects the read to be refused although the new link is open.
    commands->logout();
    EXPECT_FALSE(sharedResources().ShareConn.isOpen());
    ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
    EXPECT_NE(customerReadFailure(), QString());
}

} // namespace
