#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace sys {

// One running copy per user session and application title. The lock is a
// file in the user's runtime folder, held until this object goes away (or
// the process ends; a lock left by a dead process is taken over).
class SingleInstance
{
public:
    explicit SingleInstance(const QString &title);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another live process holds the lock.
    bool acquired() const { return m_acquired; }
    QString lockFilePath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
};

} // namespace sys
