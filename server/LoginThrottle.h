#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Failed logins counted by key (a staff member at an address, an address, a
// staff member from anywhere). After a few failures in a row the key is
// locked for a while, the lock doubling with every further failure up to a
// cap; a successful login clears the key. While locked no password is
// checked at all.
//
// An attempt is counted before its password is checked: a key lets only as
// many attempts be checked at once as it has failures left before its lock,
// and the others wait for their outcome. So guesses sent at the same moment
// cannot all be checked, while operators who log in at the same moment with
// the right password all get in, one check after the other. Attempts that
// wait for the turns of a key go in the order they came, so a flood of
// guesses cannot keep a rightful attempt from its turn.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    struct Policy {
        int freeFailures = 5;
        std::chrono::seconds firstLock{30};
        std::chrono::seconds longestLock{15 * 60};
        // A key that must never lock its owner out: past its free failures
        // the attempts wait for their turn, a lock apart, instead of being
        // refused.
        bool waitForTurn = false;
    };

    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // How long the key stays locked; zero when an attempt may go ahead.
    std::chrono::seconds lockedFor(const QString &key, Clock::time_point now = Clock::now());
    void failed(const QString &key, Clock::time_point now = Clock::now());
    void succeeded(const QString &key);

    struct Key {
        QString name;
        Policy policy;
    };
    enum class Outcome { Admitted, Locked, Busy };
    struct Admission {
        Outcome outcome = Outcome::Admitted;
        std::chrono::seconds lockedFor{0};   // with Locked
    };

    // One attempt on all keys at once: admitted (and counted as pending on
    // each) when none is locked and each has room; Locked when one is;
    // Busy when it would wait longer than mostWait, or too many wait on a
    // key already. Every admitted attempt ends with finish().
    Admission admit(const QVector<Key> &keys, std::chrono::milliseconds mostWait = std::chrono::seconds(10));
    enum class Result { Failed, Succeeded, Unchecked };
    void finish(const QVector<Key> &keys, Result result);

private:
    struct Entry {
        int failures = 0;
        int pending = 0;    // admitted, outcome not known yet
        int waiting = 0;
        QVector<quint64> queue;   // the tickets waiting for a turn, oldest first
        Clock::time_point lockedUntil;
        Clock::time_point lastFailure;
    };
    void countFailure(Entry &e, const Policy &policy, Clock::time_point now);
    void forgetStale(Clock::time_point now);

    Policy m_policy;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QHash<QString, Entry> m_entries;
    quint64 m_lastTicket = 0;
};
