#pragma once

#include <QString>
#include <QStringList>

namespace sys {

// The data folder: the client's writable files (config.ini, the local
// databases, print templates, error logs, Tmp). $LANLI_HOME when set,
// otherwise the per-user application data folder. Created when missing;
// never ends in a slash.
QString AppDir();

// The installation folder of read-only files (templates, samples, help and
// the seed scripts of the local databases): $LANLI_INSTALL_DIR when set,
// otherwise the data/ folder of the source tree the program was built from.
QString InstallDir();

// The installation folder's scripts that create the local databases; they
// are turned into databases, not copied.
inline constexpr const char *kSeedFolder = "seed";

// Copies every file of installDir (sub-folders included, the seed folder
// left out) that dataDir does not have yet; existing files are never
// overwritten, so the user's changes survive. Returns the copied files,
// relative to dataDir. Throws std::runtime_error when a copy fails.
QStringList CopyMissingInstallFiles(const QString &installDir, const QString &dataDir);

} // namespace sys
