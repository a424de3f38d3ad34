#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>

// Failed logins counted by key (a staff member of an account set, a peer
// address). After a few failures in a row the key is locked for a while,
// the lock doubling with every further failure up to a cap; a successful
// login clears the key. While locked no password is checked at all.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    struct Policy {
        int freeFailures = 5;
        std::chrono::seconds firstLock{30};
        std::chrono::seconds longestLock{15 * 60};
    };

    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // How long the key stays locked; zero when an attempt may go ahead.
    std::chrono::seconds lockedFor(const QString &key, Clock::time_point now = Clock::now());
    void failed(const QString &key, Clock::time_point now = Clock::now());
    void succeeded(const QString &key);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point lockedUntil;
        Clock::time_point lastFailure;
    };
    void forgetStale(Clock::time_point now);

    Policy m_policy;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};
