/*
 * Plays the whole upgrade between a publisher and a client: a signed info file and a package are
 * put on a loopback UpgradeHost, then checked, downloaded, verified and handed to a runner. The
 * fixture holds the publisher's key pair, the host, a temporary folder and a runner that records
 * commands in place of running them. Steps report trouble by throwing UpgradeError, and the tests
 * compare its kind. The order matters to the client: the info's signature is verified before the
 * package is fetched, and the package before anything is started.
 */
#include "UpgradeHost.h"

#include "platform/upgrade/PackageDownloader.h"
#include "platform/upgrade/PackageRunner.h"
#include "platform/upgrade/PackageVerifier.h"
#include "platform/upgrade/UpgradeChecker.h"
#include "platform/upgrade/UpgradeError.h"
#include "platform/upgrade/UpgradeSigning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using upgrade::UpgradeError;
using Kind = upgrade::UpgradeError::Kind;

namespace {

const QString kInfoPath = QStringLiteral("/down/upload/soft/x86/26.0/c/clt.inf");
const QString kSetupPath = QStringLiteral("/down/upload/soft/x86/26.0/c/cltupdate.exe");

// Runs a step that must throw UpgradeError with a text, and returns its kind for the caller to
// compare. Exceptions of other types pass through to the test framework.
Kind FailureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const UpgradeError &e) {
        EXPECT_FALSE(e.text().isEmpty());
        return e.kind();
    }
    ADD_FAILURE() << "the step succeeded";
    // Just a value to return: ADD_FAILURE has already failed the test, even where the caller
    // expects StartFailed.
    return Kind::StartFailed;
}

// A publisher, a host and a client installation with the publisher's key.
class UpgradeFlow : public ::testing::Test
{
protected:
    // Signs exactly the bytes it serves, so info and package agree until a test replaces one of
    // them. The two paths are fixed, and a second call replaces what the first put there.
    void publish(const QByteArray &package, const QString &name, int version)
    {
        host.serve(kInfoPath, upgrade::FormatUpgradeInfo(upgrade::SignPackage(package, name, version, keys.secretKey)));
        host.serve(kSetupPath, package);
    }
    // The default of 5 is one below the version 6 that most tests publish, so an upgrade is on
    // offer.
    upgrade::UpgradeChecker checker(int currentVersion = 5) const
    {
        return upgrade::UpgradeChecker(host.url(kInfoPath), currentVersion);
    }
    upgrade::PackageDownloader downloader() const
    {
        return upgrade::PackageDownloader(host.url(kSetupPath), folder());
    }
    QString folder() const { return dir.filePath(QStringLiteral("upgrade")); }

    // What the client does between the check and the start; the runner
    // sees only what came out verified.
    void fetchAndStart(const upgrade::UpgradeInfo &info)
    {
        verifier.verifyInfo(info);
        const QString path = downloader().download(info);
        runner.start(verifier.verifyPackage(info, path));
    }

    // Must stay above verifier: members are initialised in the order of declaration, and verifier
    // takes its public key from here.
    const upgrade::SigningKeyPair keys = upgrade::GenerateSigningKey();
    const upgrade::PackageVerifier verifier{keys.publicKey};
    UpgradeHost host;
    QTemporaryDir dir;
    std::vector<upgrade::InstallerCommand> started;
    // The callback stands where a process would be launched. Returning true tells the runner that
    // the start succeeded; false makes start() throw StartFailed.
    upgrade::PackageRunner runner{[this](const upgrade::InstallerCommand &command) {
        started.push_back(command);
        return true;
    }};
    // Begins like a Debian package, an ar archive whose first member is debian-binary. With 24
    // bytes of header and 200000 of filler it is 200024 bytes long.
    const QByteArray package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(200000, 'p');
};

} // namespace

TEST_F(UpgradeFlow, ComparesVersionNumbersAsNumbers)
{
    struct Case {
        int published;
        int current;
        bool newer;
    };
    // The pair 10 and 9 is the telling one: compared as text, "10" would sort before "9" and the
    // upgrade would be missed.
    for (const Case c : {Case{6, 5, true}, Case{5, 5, false}, Case{4, 5, false}, Case{10, 9, true}}) {
        SCOPED_TRACE(testing::Message() << c.published << " against " << c.current);
        publish(package, QStringLiteral("lanli.deb"), c.published);
        const auto result = checker(c.current).check();
        EXPECT_EQ(result.updateAvailable, c.newer);
        EXPECT_EQ(result.info.version, c.published);
    }
}

TEST_F(UpgradeFlow, CheckFailures)
{
    // Nothing has been served yet, so the host answers 404, which has a kind of its own, apart
    // from the status 500 below.
    EXPECT_EQ(FailureOf([&] { checker().check(); }), Kind::NoInfoFile);
    EXPECT_EQ(FailureOf([&] { upgrade::UpgradeChecker(QString(), 5).check(); }), Kind::NoHost);

    host.serve(kInfoPath, "oops", 500);
    EXPECT_EQ(FailureOf([&] { checker().check(); }), Kind::TransferFailed);
    // An oversized answer is reported by the checker as TooLarge, while ParseUpgradeInfo given too
    // much text reports BadInfoFile.
    host.serve(kInfoPath, QByteArray(upgrade::kMaxInfoFileSize + 10, '#'));
    EXPECT_EQ(FailureOf([&] { checker().check(); }), Kind::TooLarge);
    host.serve(kInfoPath, "version=6\n");
    EXPECT_EQ(FailureOf([&] { checker().check(); }), Kind::BadInfoFile);

    // A port that was free a moment ago: nobody answers there.
    auto gone = std::make_unique<UpgradeHost>();
    // Taken while the host still exists, because the URL contains its port.
    const QString nowhere = gone->url(kInfoPath);
    gone.reset();
    EXPECT_EQ(FailureOf([&] { upgrade::UpgradeChecker(nowhere, 5).check(); }), Kind::Unreachable);
    EXPECT_EQ(FailureOf([&] { upgrade::UpgradeChecker(QStringLiteral("file:///etc/passwd"), 5).check(); }),
              Kind::TransferFailed);
}

TEST_F(UpgradeFlow, SignedDebianPackageGoesToThePackageInstaller)
{
    publish(package, QStringLiteral("lanli-client_26.1_amd64.deb"), 6);
    const auto result = checker().check();
    ASSERT_TRUE(result.updateAvailable);

    std::vector<qint64> progress;
    verifier.verifyInfo(result.info);
    const QString path = downloader().download(result.info, [&](qint64 received, qint64 total) {
        EXPECT_EQ(total, package.size());
        progress.push_back(received);
        // Lets the download go on; returning false here would cancel it.
        return true;
    });
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), package.size());
    // The local name comes from the signed info; the URL ends in cltupdate.exe.
    EXPECT_EQ(path, QDir(folder()).filePath(QStringLiteral("lanli-client_26.1_amd64.deb")));
    // Qt's permission flags are hexadecimal digits, not octal: the mask 0x0777 keeps user, group
    // and others and drops the separate owner digit 0x7000. 0x0700 is read, write and execute for
    // the user alone.
    EXPECT_EQ(QFileInfo(folder()).permissions() & 0x0777, QFileDevice::Permissions(0x0700))
        << "the download folder is the operator's alone";
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFileDevice::Permissions(0x0600));

    runner.start(verifier.verifyPackage(result.info, path));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, QStringLiteral("pkexec"));
    // The path is the last argument, so apt-get installs the local file. With --no-remove it gives
    // up if the installation would remove other packages, which matters because --yes answers its
    // questions.
    EXPECT_EQ(started[0].arguments, (QStringList{QStringLiteral("apt-get"), QStringLiteral("install"),
                                                 QStringLiteral("--yes"), QStringLiteral("--no-remove"), path}));
}

TEST_F(UpgradeFlow, SignedScriptIsStartedItselfWithoutAShell)
{
    const QByteArray script = "#!/bin/sh\necho upgraded\n";
    publish(script, QStringLiteral("lanli-update.sh"), 6);
    fetchAndStart(checker().check().info);
    ASSERT_EQ(started.size(), 1u);
    const QString path = QDir(folder()).filePath(QStringLiteral("lanli-update.sh"));
    EXPECT_EQ(started[0].program, path);
    EXPECT_TRUE(started[0].arguments.isEmpty());
    // The script is the program itself, so it cannot start without the execute permission; its
    // first line names the interpreter.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
}

TEST_F(UpgradeFlow, RefusedPackagesAreNeverStarted)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        Kind kind;
        bool downloaded;   // whether the package was fetched before the refusal
    };
    const upgrade::SigningKeyPair stranger = upgrade::GenerateSigningKey();
    // Byte 1000 lies in the filler, where 'p' (0x70) becomes 'P' (0x50). The size and the archive
    // header stay as they were, so the hash is what gives the change away.
    QByteArray tampered = package;
    tampered[1000] = char(tampered[1000] ^ 0x20);
    const Case cases[] = {
        {"tampered bytes, same size",
         [&] {
             publish(package, QStringLiteral("lanli.deb"), 6);
             host.serve(kSetupPath, tampered);
         },
         Kind::HashMismatch, true},
        {"signed by another key",
         [&] {
             // Signed with a key the client does not hold. verifyInfo refuses it before the
             // download begins, hence no request for the package.
             host.serve(kInfoPath, upgrade::FormatUpgradeInfo(
                                       upgrade::SignPackage(package, QStringLiteral("lanli.deb"), 6, stranger.secretKey)));
             host.serve(kSetupPath, package);
         },
         Kind::BadSignature, false},
        {"version raised after signing",
         [&] {
             auto info = upgrade::SignPackage(package, QStringLiteral("lanli.deb"), 6, keys.secretKey);
             // The signature was made for version 6. The check still offers the upgrade, as 99 is
             // above 5, and the refusal comes from verifyInfo.
             info.version = 99;
             host.serve(kInfoPath, upgrade::FormatUpgradeInfo(info));
             host.serve(kSetupPath, package);
         },
         Kind::BadSignature, false},
        {"shorter than announced",
         [&] {
             publish(package, QStringLiteral("lanli.deb"), 6);
             host.serve(kSetupPath, package.left(package.size() - 1));
         },
         Kind::SizeMismatch, true},
        {"longer than announced",
         [&] {
             publish(package, QStringLiteral("lanli.deb"), 6);
             host.serve(kSetupPath, package + "extra");
         },
         Kind::TooLarge, true},
        {"package missing on the host",
         [&] {
             publish(package, QStringLiteral("lanli.deb"), 6);
             // Counts as downloaded although no file arrives, because the host counts a request
             // whatever status it answers with.
             host.serve(kSetupPath, "gone", 404);
         },
         Kind::TransferFailed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left, so that the check for a leftover file concerns this
        // case alone.
        QDir(folder()).removeRecursively();
        // The host serves all cases and its counts keep growing, so a request shows as a rise
        // above this number.
        const int before = host.requests(kSetupPath);
        c.arrange();
        const auto info = checker().check().info;
        EXPECT_EQ(FailureOf([&] { fetchAndStart(info); }), c.kind);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(host.requests(kSetupPath) > before, c.downloaded);
        // The tampered package is exempt: it has the announced size, and the test makes no claim
        // about its file.
        if (c.kind != Kind::HashMismatch) {
            EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("lanli.deb"))))
                << "a refused download leaves no file";
        }
    }
}

TEST_F(UpgradeFlow, FileChangedAfterDownloadIsRefused)
{
    publish(package, QStringLiteral("lanli.deb"), 6);
    const auto info = checker().check().info;
    const QString path = downloader().download(info);
    QFile file(path);
    // ReadWrite keeps the content, where WriteOnly would empty the file. One byte is overwritten
    // at offset 10, so the size still fits and the hash must catch it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(10);
    file.write("X");
    // Closing writes out Qt's buffer; verifyPackage has to read the changed byte from disk.
    file.close();
    EXPECT_EQ(FailureOf([&] { verifier.verifyPackage(info, path); }), Kind::HashMismatch);
}

TEST_F(UpgradeFlow, CancelledDownloadLeavesNoFile)
{
    publish(package, QStringLiteral("lanli.deb"), 6);
    const auto info = checker().check().info;
    EXPECT_EQ(FailureOf([&] { downloader().download(info, [](qint64, qint64) { return false; }); }),
              Kind::Cancelled);
    // Hidden files are listed too, so a partial download under a dotted name would also be found.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(UpgradeFlow, InstallerThatCannotStartIsReported)
{
    publish(package, QStringLiteral("lanli.deb"), 6);
    const auto info = checker().check().info;
    const auto verified = verifier.verifyPackage(info, downloader().download(info));
    // A runner whose callback reports that the launch failed, given a package that did pass
    // verification.
    upgrade::PackageRunner failing([](const upgrade::InstallerCommand &) { return false; });
    EXPECT_EQ(FailureOf([&] { failing.start(verified); }), Kind::StartFailed);
}
