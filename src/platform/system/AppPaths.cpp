/*
 * Finds the per-user data folder and the folder of installed files, each of which an environment
 * variable can override, and copies files that a target folder lacks. The copying takes both
 * folders as arguments and looks up neither; of the two lookups, only AppDir creates the folder it
 * returns.
 */
#include "AppPaths.h"

#include "BuildInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace sys {

namespace {

QString WithoutTrailingSlash(QString path)
{
    path = QDir::cleanPath(path);
    // The length test keeps the root folder "/" from becoming an empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString AppDir()
{
    QString dir = qEnvironmentVariable("LANLI_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        throw std::runtime_error("no per-user data folder is available; set LANLI_HOME");
    dir = WithoutTrailingSlash(QDir(dir).absolutePath());
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("cannot create the data folder " + dir).toStdString());
    return dir;
}

QString InstallDir()
{
    const QString fromEnv = qEnvironmentVariable("LANLI_INSTALL_DIR");
    if (!fromEnv.isEmpty())
        return WithoutTrailingSlash(QDir(fromEnv).absolutePath());
    return WithoutTrailingSlash(QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/data"));
}

QStringList CopyMissingInstallFiles(const QString &installDir, const QString &dataDir)
{
    QStringList copied;
    const QDir source(installDir);
    if (!source.exists())
        return copied;
    const QDir target(dataDir);
    const QString seedPrefix = QString::fromLatin1(kSeedFolder) + QLatin1Char('/');

    QDirIterator it(installDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = source.relativeFilePath(from);
        // The trailing slash in the prefix limits this to the folder itself; a sibling whose name
        // merely starts the same is still copied.
        if (relative.startsWith(seedPrefix))
            continue;
        const QString to = target.filePath(relative);
        // An existing file is kept whatever its content, so user edits survive; one the user
        // deleted comes back on the next run.
        if (QFileInfo::exists(to))
            continue;
        if (!QDir().mkpath(QFileInfo(to).absolutePath()))
            throw std::runtime_error(("cannot create the folder of " + to).toStdString());
        // Copy under a temporary name first: a half-written file must not
        // look like an installed one on the next start.
        const QString partial = to + QStringLiteral(".partial");
        // QFile::copy does not overwrite, so a leftover from an interrupted run would make it
        // fail.
        QFile::remove(partial);
        if (!QFile::copy(from, partial) || !QFile::rename(partial, to)) {
            QFile::remove(partial);
            throw std::runtime_error(("cannot copy " + from + " to " + to).toStdString());
        }
        // Installed files may be read-only; the user's copy is theirs to edit.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        copied << relative;
    }
    // QDirIterator promises no order; sorting makes the list repeatable.
    copied.sort();
    return copied;
}

} // namespace sys
