/*
 * Runs both ways of upgrading the client, the forced window and the manual command, against a
 * loopback HTTP host that serves really signed packages. Each reads an info file, compares
 * versions, fetches the package, checks it with the public key from config.ini and hands an
 * installer command to a starter hook, which here only records it. They differ in order: the
 * forced path downloads and verifies before it asks, the manual one asks before it downloads. The
 * host answers from the test's own event loop, so an upgrade makes progress only while that loop
 * turns.
 */
#include "core/ui/ManualUpgrade.h"
#include "core/ui/ForcedUpgradeWindow.h"
#include "platform/upgrade/UpgradeInfo.h"
#include "platform/upgrade/UpgradeSigning.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kInfoPath = QStringLiteral("/down/upload/soft/x86/26.0/c/clt.inf");
const QString kSetupPath = QStringLiteral("/down/upload/soft/x86/26.0/c/cltupdate.exe");

// A loopback upgrade host on the GUI thread: it answers while the test waits
// in the event loop (the client side runs on a worker thread).
class LoopbackHost : public QObject
{
public:
    LoopbackHost()
    {
        // No port is given, so the system picks a free one, and url() reads it back for the
        // addresses.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Empties the whole queue, so that connections which arrived together are all served.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket frees itself once the connection has ended; nothing else in this
                // class deletes it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }
    void serve(const QString &path, const QByteArray &body) { m_files[path] = body; }
    // Counts requests that got a 404 as well, and gives 0 for a path nobody asked for.
    int requests(const QString &path) const { return m_requests.value(path); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    // Runs for every piece of data that arrives and answers only when the blank line ending the
    // header is there; until then the bytes wait in m_buffers under their socket. A request
    // starting "GET /none HTTP/1.1" is split at the blanks, and item 1 is "/none". Nothing is
    // served there, so the reply is a 404 with a length of 0.
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        // This ends the life of the buffer reference, so the path must be taken out first. The
        // entry has to go because a later socket may be created at the same address.
        m_buffers.remove(socket);
        ++m_requests[path];
        const bool found = m_files.contains(path);
        const QByteArray body = m_files.value(path);
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArray("Content-Length: ") + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Lets the written bytes go out before closing, and the disconnected signal then frees the
        // socket.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_files;
    QHash<QString, int> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

class OnlineUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeConfig(QStringLiteral("PublicKey=") + QString::fromLatin1(keys.publicKey.toBase64()));
        config.infoUrl = host.url(kInfoPath);
        config.packageUrl = host.url(kSetupPath);
        // The installed version for all tests here: 6 counts as newer, and 5 is no update.
        config.currentVersion = 5;
        config.dataFolder = dir.path();
        config.downloadFolder = dir.filePath(QStringLiteral("upgrade"));
    }
    // Truncates, so each call replaces the whole file. An empty keyLine leaves an [Upgrade]
    // section without any PublicKey entry.
    void writeConfig(const QString &keyLine)
    {
        QFile file(dir.filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Upgrade]\nHost=127.0.0.1\n" + keyLine.toUtf8() + "\n");
    }
    // The signature is made over the intact package, whatever is served for download. Passing
    // other bytes gives an info file that verifies and a download that does not match it.
    void publish(int version, const QByteArray &servedBytes)
    {
        host.serve(kInfoPath, upgrade::FormatUpgradeInfo(
                                  upgrade::SignPackage(package, QStringLiteral("lanli-client.deb"), version, keys.secretKey)));
        host.serve(kSetupPath, servedBytes);
    }
    QByteArray tampered() const
    {
        QByteArray bytes = package;
        // Changes one byte and keeps the length at 300,000, so a size check alone would not
        // notice; it takes the hash.
        bytes[100] = 'X';
        return bytes;
    }

    // A new pair for every test, so the key in config.ini has to be written by the fixture each
    // time.
    const upgrade::SigningKeyPair keys = upgrade::GenerateSigningKey();
    const QByteArray package = QByteArray(300000, 'd');
    QTemporaryDir dir;
    LoopbackHost host;
    UpgradeConfig config;
    QStringList questions;
    QStringList told;
    bool agree = true;
    std::vector<upgrade::InstallerCommand> started;
    int quits = 0;
};

class ForcedRunner : public OnlineUpgradeTest
{
protected:
    std::unique_ptr<ForcedUpgradeWindow> makeRunner(std::optional<bool> tray = std::nullopt)
    {
        ForcedUpgradeWindow::Hooks hooks;
        hooks.ask = [this](const QString &q) {
            questions << q;
            return agree;
        };
        hooks.tell = [this](const QString &t) { told << t; };
        hooks.quit = [this] { ++quits; };
        hooks.starter = [this](const upgrade::InstallerCommand &c) {
            // Records the command and reports success, so nothing is really installed.
            started.push_back(c);
            return true;
        };
        // Left empty, the window finds out for itself whether there is a tray; true forces tray
        // mode even on a platform without one.
        hooks.trayAvailable = tray;
        auto runner = std::make_unique<ForcedUpgradeWindow>(config, hooks);
        // Reset and connected before startUpgrade(), so that an early end cannot be missed and the
        // end of an earlier runner does not count for this one.
        finished = false;
        QObject::connect(runner.get(), &ForcedUpgradeWindow::upgradeFinished, [this] { finished = true; });
        runner->startUpgrade();
        return runner;
    }
    // Download and signature check over loopback; the ceiling is for a loaded machine.
    bool waitFinished() { return QTest::qWaitFor([this] { return finished; }, 60000); }
    bool finished = false;
};

} // namespace

TEST_F(ForcedRunner, WithoutTrayShowsItsWindowAndInstallsTheSignedPackageAfterAsking)
{
    publish(6, package);
    auto runner = makeRunner();
    ASSERT_FALSE(runner->usesTray()) << "offscreen has no system tray";
    EXPECT_TRUE(runner->isVisible()) << "the forced path never runs out of sight";
    EXPECT_EQ(runner->windowTitle(), QStringLiteral("在线升级"));
    const auto labels = runner->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == QStringLiteral("客户端自动在线升级中，请稍候......"); }));
    EXPECT_EQ(runner->exitAction()->text(), QStringLiteral("退出系统"));
    EXPECT_EQ(runner->trayIcon()->toolTip(), QStringLiteral("客户端升级程序"));

    // The host answers from the event loop that turns inside this wait, so the checks above see
    // the window while the work is still open.
    ASSERT_TRUE(waitFinished());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("6")));
    ASSERT_EQ(started.size(), 1u);
    // The file is saved under the name given in the signed info file, not under the last part of
    // the download address, which is cltupdate.exe.
    EXPECT_EQ(started[0].arguments.last(), QDir(config.downloadFolder).filePath(QStringLiteral("lanli-client.deb")));
    EXPECT_EQ(runner->progressPercent(), 100);
    EXPECT_EQ(told, QStringList{InstallerStartedText()});
    EXPECT_EQ(quits, 1) << "the client makes way for the installer";
    EXPECT_FALSE(runner->isVisible());
}

TEST_F(ForcedRunner, RefusalsAreShownAndNothingIsStarted)
{
    struct Case {
        const char *name;
        // Runs after the loop has restored the defaults, so a case sets up only what differs from
        // a normal upgrade.
        std::function<void()> arrange;
        QString reasonPart;
        bool asked;
    };
    const Case cases[] = {
        {"tampered package", [&] { publish(6, tampered()); }, QStringLiteral("SHA-256"), false},
        {"no public key",
         [&] {
             publish(6, package);
             writeConfig(QString());
         },
         QStringLiteral("PublicKey"), false},
        {"no update", [&] { publish(5, package); }, NoUpdateText(), false},
        {"no info file", [&] { config.infoUrl = host.url(QStringLiteral("/none")); },
         QStringLiteral("升级信息文件"), false},
        {"declined",
         [&] {
             publish(6, package);
             agree = false;
         },
         QStringLiteral("升级已取消"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases change the address, the answer and config.ini, so each round puts them back.
        // That and arrange() must come before makeRunner(), which passes config to the new window.
        config.infoUrl = host.url(kInfoPath);
        questions.clear();
        told.clear();
        agree = true;
        // Written in hex here and in Base64 by SetUp(), so both spellings of the key must be
        // understood.
        writeConfig(QStringLiteral("PublicKey=") + QString::fromLatin1(keys.publicKey.toHex()));
        c.arrange();

        auto runner = makeRunner();
        ASSERT_TRUE(waitFinished());
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(questions.isEmpty(), !c.asked);
        EXPECT_TRUE(runner->statusText().contains(c.reasonPart)) << runner->statusText().toStdString();
        EXPECT_TRUE(runner->isVisible()) << "the runner stays until 退出系统";
        EXPECT_EQ(quits, 0);
        // For the declined case only the status text is checked; the other refusals must also be
        // told in one message that names the reason.
        if (!c.asked) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(c.reasonPart));
        }
    }
    // The host is shared by all five rounds. A missing key, an equal version and a missing info
    // file each stop the upgrade before the download, which leaves 2 requests.
    EXPECT_EQ(host.requests(kSetupPath), 2) << "only the tampered and the declined case fetched the package";
}

TEST_F(ForcedRunner, ExitEndsTheProgramEvenDuringTheWork)
{
    publish(6, package);
    auto runner = makeRunner();
    // Triggered right after the start and before any wait, so the upgrade cannot have finished
    // yet.
    runner->exitAction()->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(runner->isVisible());
    // Gives a late result time to arrive; after the exit it must no longer start the installer.
    QTest::qWait(50);
    EXPECT_TRUE(started.empty());

    // Declining keeps the second window open after its work has ended, which is the state in which
    // Escape is tried.
    agree = false;
    auto second = makeRunner();
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(quits, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape acts like the exit action, so the count goes from 1, left by the first runner, to 2.
    QApplication::sendEvent(second.get(), &escape);
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(ForcedRunner, WithTrayStaysHiddenAndWorksFromTheIcon)
{
    publish(5, package);
    // Forces tray mode, where the icon's menu is the way to the exit action and the window stays
    // out of sight.
    auto runner = makeRunner(true);
    EXPECT_TRUE(runner->usesTray());
    EXPECT_FALSE(runner->isVisible());
    // Only the beginning is compared, which leaves room for further text after the program's name
    // while the work goes on.
    EXPECT_TRUE(runner->trayIcon()->toolTip().startsWith(QStringLiteral("客户端升级程序")));
    EXPECT_EQ(runner->trayIcon()->contextMenu()->actions().value(0), runner->exitAction());
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(told, QStringList{NoUpdateText()});
    runner->exitAction()->trigger();
    EXPECT_EQ(quits, 1);
}

namespace {

class ManualUpgrade : public OnlineUpgradeTest
{
protected:
    // Returns the outcome directly, so there is no signal to wait for as in ForcedRunner. The
    // loopback host lives on this same thread, so RunOnlineUpgrade must keep the event loop
    // turning while it waits for the network.
    ManualUpgradeResult run()
    {
        ManualUpgradeHooks hooks;
        hooks.ask = [this](const QString &q) {
            questions << q;
            return agree;
        };
        hooks.tell = [this](const QString &t) { told << t; };
        hooks.markUpgradeStarted = [this] { marked = true; };
        hooks.endClient = [this] { ++quits; };
        hooks.starter = [this](const upgrade::InstallerCommand &c) {
            started.push_back(c);
            return true;
        };
        return RunOnlineUpgrade(config, hooks);
    }
    bool marked = false;
};

} // namespace

TEST_F(ManualUpgrade, Outcomes)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        ManualUpgradeResult result;
        bool asked;
        bool started;
        QString toldPart;   // "" when nothing is told
    };
    const Case cases[] = {
        {"newer signed version", [&] { publish(6, package); }, ManualUpgradeResult::InstallerStarted, true, true,
         InstallerStartedText()},
        {"same version", [&] { publish(5, package); }, ManualUpgradeResult::NoUpdate, false, false, NoUpdateText()},
        {"no info file", [&] { config.infoUrl = host.url(QStringLiteral("/none")); },
         ManualUpgradeResult::Failed, false, false, QStringLiteral("没有找到升级信息文件")},
        {"declined",
         [&] {
             publish(6, package);
             agree = false;
         },
         ManualUpgradeResult::Declined, true, false, QString()},
        {"tampered package", [&] { publish(6, tampered()); }, ManualUpgradeResult::Failed, true, false,
         QStringLiteral("SHA-256")},
        {"signed by someone else",
         [&] {
             // The info file is well formed and validly signed, but with a key that does not
             // belong to the configured public one. It is refused before the question, so asked is
             // false. The tampered package fails only after the download and thus after the
             // question, so there asked is true.
             host.serve(kInfoPath, upgrade::FormatUpgradeInfo(upgrade::SignPackage(
                                       package, QStringLiteral("lanli-client.deb"), 6,
                                       upgrade::GenerateSigningKey().secretKey)));
             host.serve(kSetupPath, package);
         },
         ManualUpgradeResult::Failed, false, false, QStringLiteral("签名")},
        {"no public key",
         [&] {
             publish(6, package);
             // The entry is present but empty, which must be refused just like a missing entry.
             writeConfig(QStringLiteral("PublicKey="));
         },
         ManualUpgradeResult::Failed, false, false, QStringLiteral("PublicKey")},
        {"no upgrade host", [&] { config.infoUrl.clear(); config.packageUrl.clear(); },
         ManualUpgradeResult::Failed, false, false, QStringLiteral("[Upgrade] Host")},
    };
    // The cases overwrite config, one of them clearing both addresses, so every round starts again
    // from this copy.
    const UpgradeConfig original = config;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config = original;
        writeConfig(QStringLiteral("PublicKey=") + QString::fromLatin1(keys.publicKey.toBase64()));
        questions.clear();
        told.clear();
        started.clear();
        agree = true;
        marked = false;
        quits = 0;
        c.arrange();

        EXPECT_EQ(run(), c.result);
        EXPECT_TRUE(marked) << "UpgradeStarted is set whatever the check found";
        EXPECT_EQ(!questions.isEmpty(), c.asked);
        EXPECT_EQ(!started.empty(), c.started);
        // Only a started installer ends the client, and it does so once; every other outcome
        // leaves the client running.
        EXPECT_EQ(quits, c.started ? 1 : 0);
        if (c.toldPart.isEmpty()) {
            // This applies to the declined case alone: whoever has just said no gets no further
            // message.
            EXPECT_TRUE(told.isEmpty());
        } else {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(c.toldPart)) << told[0].toStdString();
        }
    }
}
