/*
 * Tests where the client keeps its data, how a first start fills that folder from the installed
 * files, the form of new GUIDs and the lock that lets a title run once. The tests work on real
 * files in temporary folders and steer the code through environment variables. EnvGuard sets such
 * a variable and restores it at the end of its scope, so one test does not leak into the next.
 * WriteFile and ReadFile prepare and inspect the folders.
 */
#include "platform/system/AppPaths.h"
#include "platform/system/ClientSettings.h"
#include "platform/system/NewGuid.h"
#include "platform/system/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders and replaces an existing file. The assertion fails the test but
// returns from this helper only, so the caller carries on.
void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty text
// also proves that the file is there.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sets one environment variable for a scope. A null value removes the variable, while an empty but
// non-null one sets it to nothing.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QString &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
        m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, and the destructor uses it again: pass a literal or something else
    // that outlives the guard.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(AppPaths, DataFolderComesFromLanliHomeWithoutTrailingSlash)
{
    QTemporaryDir tmp;
    // The test does not create "data" itself, so the folder found below must come from the code
    // under test.
    const QString home = tmp.path() + QStringLiteral("/data/");
    EnvGuard guard("LANLI_HOME", home);
    EXPECT_EQ(sys::AppDir(), tmp.path() + QStringLiteral("/data"));
    EXPECT_TRUE(QDir(sys::AppDir()).exists());
    EXPECT_EQ(sys::ClientSettings(sys::AppDir()).filePath(), tmp.path() + QStringLiteral("/data/config.ini"));
}

TEST(AppPaths, InstallFolderIsOverridableAndDefaultsToTheSourceData)
{
    {
        EnvGuard guard("LANLI_INSTALL_DIR", QStringLiteral("/opt/lanli/share/"));
        EXPECT_EQ(sys::InstallDir(), QStringLiteral("/opt/lanli/share"));
    }
    // A null QString unsets the variable, which brings out the default folder. The guard above has
    // ended by now and put back the value from outside.
    EnvGuard guard("LANLI_INSTALL_DIR", QString());
    EXPECT_TRUE(QFileInfo::exists(sys::InstallDir() + QStringLiteral("/seed/local.sql"))) << sys::InstallDir().toStdString();
}

TEST(AppPaths, FirstStartCopiesMissingFilesAndNeverOverwrites)
{
    QTemporaryDir install, data;
    WriteFile(install.filePath(QStringLiteral("Print_bak/Sample_sale.fr3")), "sample");
    WriteFile(install.filePath(QStringLiteral("Template/客户导入.xls")), "template");
    WriteFile(install.filePath(QStringLiteral("readme.txt")), "installed readme");
    WriteFile(install.filePath(QStringLiteral("seed/local.sql")), "create table Server (x);");
    // The user already has a changed readme: it must survive.
    WriteFile(data.filePath(QStringLiteral("readme.txt")), "my notes");

    // The result lists the copied files relative to the install folder. The existing readme.txt
    // and seed/local.sql are absent from it.
    const QStringList copied = sys::CopyMissingInstallFiles(install.path(), data.path());
    EXPECT_EQ(copied, (QStringList{QStringLiteral("Print_bak/Sample_sale.fr3"), QStringLiteral("Template/客户导入.xls")}));
    EXPECT_EQ(ReadFile(data.filePath(QStringLiteral("readme.txt"))), QByteArray("my notes"));
    EXPECT_EQ(ReadFile(data.filePath(QStringLiteral("Template/客户导入.xls"))), QByteArray("template"));
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("seed/local.sql"))));

    // A second start finds everything in place; an edited copy stays edited.
    WriteFile(data.filePath(QStringLiteral("Print_bak/Sample_sale.fr3")), "edited");
    EXPECT_TRUE(sys::CopyMissingInstallFiles(install.path(), data.path()).isEmpty());
    EXPECT_EQ(ReadFile(data.filePath(QStringLiteral("Print_bak/Sample_sale.fr3"))), QByteArray("edited"));
}

TEST(AppPaths, ReadOnlyInstalledFilesBecomeTheUsersToEdit)
{
    QTemporaryDir install, data;
    const QString source = install.filePath(QStringLiteral("help.txt"));
    WriteFile(source, "help");
    // Installed files are often read-only, and a plain QFile::copy takes the permissions along,
    // which would leave the user with a copy that cannot be edited.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    sys::CopyMissingInstallFiles(install.path(), data.path());
    EXPECT_TRUE(QFile::permissions(data.filePath(QStringLiteral("help.txt"))) & QFileDevice::WriteOwner);
}

TEST(AppPaths, AMissingInstallFolderCopiesNothing)
{
    QTemporaryDir data;
    EXPECT_TRUE(sys::CopyMissingInstallFiles(data.filePath(QStringLiteral("nope")), data.path()).isEmpty());
}

// 38 characters are 32 hex digits, 4 hyphens and 2 braces.
TEST(NewGuid, IsBracedUpperCaseAnd38CharactersAndNeverRepeats)
{
    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString guid = sys::NewGuid();
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        seen.insert(guid);
    }
    // A set drops duplicates, so 100 entries mean that no GUID came twice.
    EXPECT_EQ(seen.size(), 100);
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    QTemporaryDir runtime;
    // Must stay below runtime: members are initialised in order of declaration, and this one needs
    // the folder's path. On destruction the variable is restored before the folder goes.
    EnvGuard guard{"XDG_RUNTIME_DIR", runtime.path()};
    void SetUp() override { QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
};

TEST_F(SingleInstanceTest, TheSecondHolderOfATitleIsRefusedUntilTheFirstLetsGo)
{
    const QString title = QStringLiteral("澜栎客户端26.0");
    // Held by pointer so that the lock can be released in the middle of the test.
    auto first = std::make_unique<sys::SingleInstance>(title);
    ASSERT_TRUE(first->acquired());
    EXPECT_TRUE(first->lockFilePath().startsWith(runtime.path())) << first->lockFilePath().toStdString();

    // Another title is another program.
    EXPECT_TRUE(sys::SingleInstance(QStringLiteral("澜栎客户端27.0")).acquired());

    // QLockFile within one process: a second object on the same file must
    // still be refused, which is what another process sees too.
    EXPECT_FALSE(sys::SingleInstance(title).acquired());
    first.reset();
    EXPECT_TRUE(sys::SingleInstance(title).acquired());
}

TEST_F(SingleInstanceTest, ALockLeftByADeadProcessIsTakenOver)
{
    const QString title = QStringLiteral("澜栎客户端26.0");
    QString path;
    {
        // The probe only reveals the path. Its scope has to end before the file is planted, or it
        // would still hold the lock.
        sys::SingleInstance probe(title);
        path = probe.lockFilePath();
    }
    // A lock file naming a process that has ended, as a crash leaves it.
    QProcess finished;
    finished.start(QStringLiteral("true"), {});
    ASSERT_TRUE(finished.waitForStarted(5000));
    // Must be read before waitForFinished, because QProcess reports 0 once the process has ended.
    const qint64 pid = finished.processId();
    ASSERT_TRUE(finished.waitForFinished(5000));
    // Process id, program name and host name, one per line, as QLockFile writes them. The host has
    // to be this machine, since a process id from elsewhere cannot be checked here.
    WriteFile(path, QByteArray::number(pid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_TRUE(sys::SingleInstance(title).acquired());
}

} // namespace
