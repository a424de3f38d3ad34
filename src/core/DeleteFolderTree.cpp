#include "DeleteFolderTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool DeleteFolderTree(const QString &path)
{
    if (path.isEmpty())
        return true;
    const QFileInfo info(path);
    // QDir would walk into the target of a linked folder and empty it.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.isDir())
        return !info.exists();
    return QDir(path).removeRecursively();
}
