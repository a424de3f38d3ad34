#pragma once

#include <QString>

// Removes the folder with everything in it. Symbolic links inside are removed
// as links, their targets stay; a path that is itself a link loses only the
// link. Nothing happens for an empty path or a missing folder. True when
// nothing of it is left.
bool DeleteFolderTree(const QString &path);
