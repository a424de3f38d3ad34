#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace sys {

SingleInstance::SingleInstance(const QString &title)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    // A slash is the one character of a title a file name cannot hold.
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_path = dir + QLatin1Char('/') + name + QStringLiteral(".lock");

    m_lock = std::make_unique<QLockFile>(m_path);
    // The first copy may run for days; never treat its lock as stale by age,
    // only when its process is gone.
    m_lock->setStaleLockTime(0);
    m_acquired = m_lock->tryLock(0);
}

SingleInstance::~SingleInstance() = default;

} // namespace sys
