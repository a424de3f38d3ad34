/*
 * Checks client start-up from two sides: in process, by calling the functions for settings,
 * session, local databases and connection, and from outside, by running the real client binary and
 * judging its exit code and stderr. StartupTest gives both sides the same temporary data folder
 * through LANLI_HOME, so the server settings that pointAt writes in the test process are the ones
 * the spawned client reads. Where a server is needed, the ServerHarness has to be started before
 * pointAt stores its port, and the client runs last.
 */
#include "core/ConnectServer.h"
#include "core/LocalSettings.h"
#include "core/SessionState.h"
#include "core/Startup.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "platform/localdb/LocalDb.h"
#include "platform/secret/Secret.h"

#include "ServerHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tries the folder of the test program first and then each parent, so it works from whatever depth
// of the build tree the test runs in. The climb ends when cdUp fails at the root; the result is
// then an empty string.
QString FindInBuildTree(const QString &relative)
{
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        const QString candidate = dir.filePath(relative);
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    } while (dir.cdUp());
    return {};
}

// The server and the client sit side by side in bin/ of the build tree.
QString ServerBinary()
{
    const QString fromEnv = qEnvironmentVariable("LANLI_SERVER_BIN");
    return fromEnv.isEmpty() ? FindInBuildTree(QStringLiteral("bin/lanli-server")) : fromEnv;
}

QString ClientBinary()
{
    // Derived from the server's path, so setting LANLI_SERVER_BIN moves the client to that folder
    // as well.
    return QFileInfo(ServerBinary()).absoluteDir().filePath(QStringLiteral("lanli-client"));
}

// A data folder of its own for every test, as a fresh installation has it.
class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        // A path given from outside is kept; only an unset or empty variable is filled from the
        // build tree.
        if (qEnvironmentVariableIsEmpty("LANLI_SERVER_BIN"))
            qputenv("LANLI_SERVER_BIN", ServerBinary().toLocal8Bit());
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDown relies on the difference.
        m_oldHome = qgetenv("LANLI_HOME");
        // PrepareDataFolder takes no path, so the variable has to name the new folder before it is
        // called.
        qputenv("LANLI_HOME", home.path().toLocal8Bit());
        // The XDG rules want a runtime folder that belongs to its user alone, hence access for the
        // owner and nobody else.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        startup::PrepareDataFolder();
    }
    void TearDown() override
    {
        // The session outlives the test, so its proxy is released here, ahead of the shared
        // resources that hold the connection.
        Session().Proxy.reset();
        destroySharedResources();
        if (m_oldHome.isNull())
            qunsetenv("LANLI_HOME");
        else
            qputenv("LANLI_HOME", m_oldHome);
    }

    // Builds a new object on the same file at each call, so a read through it depends on what was
    // stored there and not on an earlier object.
    localdb::LocalDb localDb() const { return localdb::LocalDb(home.filePath(QStringLiteral("local.db"))); }

    // Stores the address with the application's own writer, so a client started afterwards finds
    // it in local.db just as it would find a user's settings. Fields not given here keep the
    // defaults of a new SessionState.
    void pointAt(int port, int conType = 0, const QString &host = QStringLiteral("127.0.0.1"))
    {
        SessionState s;
        s.ConType = conType;
        s.ServerIP = host;
        s.Port = port;
        localdb::LocalDb local = localDb();
        WriteServerSettings(local, s);
    }

    QProcessEnvironment clientEnvironment() const
    {
        // Starts from the test's own environment so that library paths and the like survive; the
        // insertions below then replace what would tie the client to the user's real data, runtime
        // folder or display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANLI_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANLI_AUTOCLOSE_DIALOGS"), QStringLiteral("1"));
        return env;
    }

    struct Run {
        int exitCode = -1;
        QString stderrText;
    };
    // Blocks until the client has ended, at most 30 seconds for the start and 60 for the run. The
    // checks are EXPECTs, so a Run comes back even after a failure, and a client still running
    // then is killed when the QProcess is destroyed. Reading stderr after the end gives the
    // complete text.
    Run runClient(const QProcessEnvironment &env) const
    {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(ClientBinary(), {});
        EXPECT_TRUE(client.waitForStarted(30000)) << ClientBinary().toStdString();
        EXPECT_TRUE(client.waitForFinished(60000));
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        return {client.exitCode(), QString::fromUtf8(client.readAllStandardError())};
    }
    Run runClient() const { return runClient(clientEnvironment()); }

    QTemporaryDir home;
    QTemporaryDir runtime;

private:
    QByteArray m_oldHome;
};

TEST_F(StartupTest, SessionStartsWithTheClientBuildAndEverythingOff)
{
    SessionState s;
    // Everything is set to the opposite of the expected result first; otherwise a function that
    // did nothing could pass on the defaults.
    s.Connected = s.LoggedIn = s.LoginOverMain = s.SrvConfigOverMain = true;
    s.ParsedNumber = 3.5;
    startup::InitSessionState(s);
    EXPECT_EQ(s.ClientBuild, 2017101601);
    EXPECT_FALSE(s.Connected || s.LoggedIn || s.LoginOverMain || s.SrvConfigOverMain);
    EXPECT_EQ(s.ParsedNumber, 0);
    EXPECT_EQ(startup::ApplicationTitle(), QStringLiteral("澜栎客户端26.0"));
}

TEST_F(StartupTest, AnEmptyServerTableMeansLoopbackPort8026TypeZero)
{
    SessionState s;
    // The stale values show that reading overwrites the fields even when the table has no row to
    // supply them.
    s.ServerIP = QStringLiteral("stale");
    s.VerifyCode = QStringLiteral("stale");
    ReadServerSettings(localDb(), s);
    EXPECT_EQ(s.ServerIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.Port, 8026);
    EXPECT_EQ(s.ConType, 0);
    EXPECT_EQ(s.VerifyCode, QString());
    EXPECT_EQ(ReadRememberedPassword(localDb()), QString());
}

TEST_F(StartupTest, StoredSecretsAreProtectedAndPlainOnesStillRead)
{
    // An older file holding clear values: read as they are.
    {
        // The braces end this object's life before localDb() opens the file again for reading.
        localdb::LocalDb local = localDb();
        local.exec(QStringLiteral("insert into Server (ConType, ServerIP, Port, PWD) values (2, 'acct', 9100, 'code1')"));
        local.exec(QStringLiteral("insert into RemberPWD (PWD) values ('plainpw')"));
    }
    SessionState s;
    ReadServerSettings(localDb(), s);
    EXPECT_EQ(s.ConType, 2);
    EXPECT_EQ(s.ServerIP, QStringLiteral("acct"));
    EXPECT_EQ(s.Port, 9100);
    EXPECT_EQ(s.VerifyCode, QStringLiteral("code1"));
    EXPECT_EQ(ReadRememberedPassword(localDb()), QStringLiteral("plainpw"));

    // The next write stores them protected, one row each.
    {
        localdb::LocalDb local = localDb();
        // The session still holds the values just read in the clear, so this write is what turns
        // "code1" into its protected form.
        WriteServerSettings(local, s);
        WriteRememberedPassword(local, QStringLiteral("plainpw"));
    }
    const localdb::LocalDb local = localDb();
    const auto servers = local.query(QStringLiteral("select PWD from Server"));
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_TRUE(secret::IsProtected(servers[0].text(QStringLiteral("PWD"))));
    const auto passwords = local.query(QStringLiteral("select PWD from RemberPWD"));
    ASSERT_EQ(passwords.size(), 1u);
    EXPECT_TRUE(secret::IsProtected(passwords[0].text(QStringLiteral("PWD"))));

    // A blank session makes sure that "code1" comes from decoding the protected row and not from
    // the earlier read.
    SessionState again;
    ReadServerSettings(local, again);
    EXPECT_EQ(again.VerifyCode, QStringLiteral("code1"));
    EXPECT_EQ(ReadRememberedPassword(local), QStringLiteral("plainpw"));
}

TEST_F(StartupTest, ASecretOfAnotherKeyReadsAsNothingStored)
{
    {
        localdb::LocalDb local = localDb();
        WriteRememberedPassword(local, QStringLiteral("pw"));
    }
    // The protected password is still in local.db, but the key it was written with is gone. The
    // read has to give an empty password, as on a fresh installation, and not an error or the raw
    // stored text.
    QFile::remove(secret::KeyFilePath());
    EXPECT_EQ(ReadRememberedPassword(localDb()), QString());
}

TEST(BuildComparison, ThreeOutcomes)
{
    using startup::BuildComparison;
    // The client's build comes first and the server's second, compared as plain numbers:
    // 2017101601 against 2017101602 makes the client older. A server build of 0 has no special
    // meaning and simply counts as lower, so the client is newer.
    EXPECT_EQ(startup::CompareBuilds(2017101601, 2017101601), BuildComparison::Equal);
    EXPECT_EQ(startup::CompareBuilds(2017101601, 2017101602), BuildComparison::ClientOlder);
    EXPECT_EQ(startup::CompareBuilds(2017101601, 2017101600), BuildComparison::ClientNewer);
    EXPECT_EQ(startup::CompareBuilds(2017101601, 0), BuildComparison::ClientNewer);
}

TEST_F(StartupTest, DataModuleOpensTheLocalDatabasesAndReadsTheUpgradeHost)
{
    {
        SharedResources dm(home.path());
        EXPECT_EQ(dm.ShareDSPConn.ServerClassName, QStringLiteral("TServerMethods1"));
        EXPECT_EQ(dm.ShareDSPConn.SQLConnection, &dm.ShareConn);
        EXPECT_EQ(dm.ConfigQuery1.filePath(), home.filePath(QStringLiteral("config.db")));
        EXPECT_EQ(dm.ConfigQuery2.filePath(), home.filePath(QStringLiteral("local.db")));
        EXPECT_EQ(dm.ConfigQuery3.filePath(), home.filePath(QStringLiteral("print.db")));
        // No host set: nothing to fetch from.
        EXPECT_FALSE(dm.AutoUpgrader1.hasHost());
        EXPECT_EQ(dm.AutoUpgrader1.infoFileUrl(), QString());
    }
    QFile ini(home.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Upgrade]\nHost=downloads.example.com/\n");
    ini.close();
    // A second object is built because the first one was created before config.ini named a host.
    SharedResources dm(home.path());
    // The host was written with a trailing slash, and the address still has a single slash before
    // "down".
    EXPECT_EQ(dm.AutoUpgrader1.infoFileUrl(), QStringLiteral("http://downloads.example.com/down/upload/soft/x86/26.0/c/clt.inf"));
    EXPECT_EQ(dm.AutoUpgrader1.setupUrl(), QStringLiteral("http://downloads.example.com/down/upload/soft/x86/26.0/c/cltupdate.exe"));
}

TEST_F(StartupTest, AnUnreadableLocalDatabaseFailsTheDataModule)
{
    QFile junk(home.filePath(QStringLiteral("local.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 2048 equal bytes form no valid database, so opening the file has to throw.
    junk.write(QByteArray(2048, '\x7f'));
    junk.close();
    EXPECT_THROW(createSharedResources(home.path()), localdb::LocalDbError);
    // A failed creation must leave nothing registered, or later code would take half-built
    // resources for usable ones.
    EXPECT_FALSE(sharedResourcesExist());
}

TEST_F(StartupTest, SessionIdIsABracedUpperCaseGuidKeptAcrossReconnects)
{
    ServerHarness server;
    server.start();
    pointAt(server.port());

    SessionState &session = Session();
    startup::InitSessionState(session);
    // The test creates no shared resources itself; the ones used below are there once Run has
    // returned.
    const startup::Outcome outcome = startup::Run(session);
    ASSERT_EQ(outcome.step, startup::Outcome::Step::LoginNext) << outcome.message.toStdString();

    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString id = session.SessionId;
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(id.size(), 38);
    EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    // The connection carries the session id as its user name, so the reconnect checks below look
    // at both places: the parameter that is sent and the id in the session.
    EXPECT_EQ(sharedResources().ShareConn.params().User_Name, id);

    // A reconnect, also after the server restarted, sends the same identity.
    // (The link is dropped first: the server takes seconds to stop while a
    // client keeps its connection alive.)
    ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
    EXPECT_EQ(sharedResources().ShareConn.params().User_Name, id);
    sharedResources().ShareConn.close();
    server.restart();
    ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
    EXPECT_EQ(session.SessionId, id);
    EXPECT_EQ(sharedResources().ShareConn.params().User_Name, id);
    EXPECT_TRUE(session.Connected);
    sharedResources().ShareConn.close();
}

// The real client binary, with its dialogs closing themselves: the outcome
// is in the exit code and the texts on stderr.
TEST_F(StartupTest, TheClientEndsByTheBuildComparison)
{
    // The client's own build is 2017101601, so server builds equal to it, one above and one below
    // reach the three outcomes of CompareBuilds.
    const struct {
        const char *serverBuild;
        int exitCode;
        QString text;
    } cases[] = {
        {"2017101601", startup::kExitOk, QString()},   // the login window, closed unanswered
        // The forced upgrade's runner, which has no upgrade host to ask.
        {"2017101602", startup::kExitUpgradeNeeded, QStringLiteral("升级未完成：没有设置升级服务器地址")},
        {"2017101600", startup::kExitClientNewer, startup::ClientNewerMessage()},
    };
    for (const auto &c : cases) {
        // The --build argument makes the server report the build number of this case; a new server
        // per case keeps the runs apart.
        ServerHarness server(ServerHarness::Options{false, {}, {QStringLiteral("--build"), QString::fromLatin1(c.serverBuild)}});
        server.start();
        pointAt(server.port());
        const Run run = runClient();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.serverBuild << "\n" << run.stderrText.toStdString();
        if (c.text.isEmpty()) {
            // The login may report the empty account set list; no build text.
            for (const auto &other : cases) {
                // The case without a text checks the run against the texts of the other two, so
                // neither the upgrade notice nor the newer-client notice may have appeared.
                if (!other.text.isEmpty()) {
                    EXPECT_FALSE(run.stderrText.contains(other.text)) << run.stderrText.toStdString();
                }
            }
            continue;
        }
        // Shown in the information box titled "提示".
        EXPECT_TRUE(run.stderrText.startsWith(QStringLiteral("[提示] ")) || run.stderrText.contains(QStringLiteral("\n[提示] ")))
            << c.serverBuild << "\n" << run.stderrText.toStdString();
        // The title check above accepts the tag at the very start or after a line break, since
        // other output may come first; this one checks the message itself.
        EXPECT_TRUE(run.stderrText.contains(c.text)) << c.serverBuild << "\n" << run.stderrText.toStdString();
    }
}

TEST_F(StartupTest, TheClientReportsAFailedConnectionAndExitsNonZero)
{
    ServerHarness server;
    server.start();
    // The port is read while the server runs and used after it has stopped, which gives a valid
    // port number where nobody answers any more.
    const int port = server.port();
    server.stop();
    pointAt(port);
    const Run run = runClient();
    EXPECT_EQ(run.exitCode, startup::kExitNotConnected) << run.stderrText.toStdString();
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("连接服务器失败"))) << run.stderrText.toStdString();
}

TEST_F(StartupTest, TheClientShowsAnUnreadableLocalDatabaseAndExitsNonZero)
{
    QFile junk(home.filePath(QStringLiteral("local.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray(2048, '\x7f'));
    junk.close();
    const Run run = runClient();
    EXPECT_EQ(run.exitCode, startup::kExitFailed) << run.stderrText.toStdString();
    // The message has to name the broken file, so that the user can tell which database is meant.
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("local.db"))) << run.stderrText.toStdString();
    // Nothing was repaired.
    QFile check(home.filePath(QStringLiteral("local.db")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // Comparing all 2048 bytes also catches a start that replaced the file with a new, empty
    // database and then failed anyway.
    EXPECT_EQ(check.readAll(), QByteArray(2048, '\x7f'));
}

TEST_F(StartupTest, ASecondCopyEndsAtOnceWithExitCodeZero)
{
    // The first copy waits in its message box (nobody closes it) while
    // holding the lock.
    ServerHarness server;
    server.start();
    pointAt(server.port());
    QProcessEnvironment firstEnv = clientEnvironment();
    // Both copies share the rest of the environment, above all XDG_RUNTIME_DIR, which is where
    // they meet over the lock.
    firstEnv.remove(QStringLiteral("LANLI_AUTOCLOSE_DIALOGS"));
    QProcess first;
    first.setProcessEnvironment(firstEnv);
    first.start(ClientBinary(), {});
    ASSERT_TRUE(first.waitForStarted(30000));
    const QString lock = runtime.filePath(startup::ApplicationTitle() + QStringLiteral(".lock"));
    // A loaded machine may take a while to bring the first copy up.
    QDeadlineTimer firstUp(60000);
    // Polls until the lock appears, but also gives up when the minute is over or the first copy
    // has died, so a crash at start-up is reported at once with its stderr.
    while (!QFileInfo::exists(lock) && !firstUp.hasExpired() && first.state() == QProcess::Running)
        QThread::msleep(25);
    ASSERT_TRUE(QFileInfo::exists(lock)) << first.readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    // This copy does have the self-closing dialogs, so if it wrongly went on to open a window it
    // would still end, and the checks on stderr could catch it.
    const Run second = runClient();
    EXPECT_EQ(second.exitCode, 0);
    // At once: it waits neither for the lock nor for a window; the ceiling
    // is a start-up on a loaded machine.
    EXPECT_LT(clock.elapsed(), 30000);
    // Texts of dialogs go to stderr, so silence means that the second copy showed no message.
    EXPECT_TRUE(second.stderrText.trimmed().isEmpty()) << second.stderrText.toStdString();
    // The first copy must have survived the second one's visit; if it had ended, the exit code
    // above would prove nothing about the lock.
    EXPECT_EQ(first.state(), QProcess::Running);

    // Asks the first copy to end and forces it after 15 seconds. It has to be gone before the
    // fixture removes the temporary folders it works in.
    first.terminate();
    if (!first.waitForFinished(15000)) {
        first.kill();
        first.waitForFinished(15000);
    }
}

} // namespace
