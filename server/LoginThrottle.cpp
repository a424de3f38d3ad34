#include "LoginThrottle.h"

#include <algorithm>

namespace {

// Enough keys that a busy office never reaches it; past it, keys whose
// failures are long gone are dropped so a flood of addresses cannot grow
// the table without end.
constexpr qsizetype kPruneAbove = 10000;
// Attempts that wait on one key at most; a flood beyond them is turned away
// at once rather than holding the server's workers.
constexpr int kMostWaiting = 16;

} // namespace

std::chrono::seconds LoginThrottle::lockedFor(const QString &key, Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || it->lockedUntil <= now)
        return std::chrono::seconds(0);
    // Rounded up: a lock of 0.4 s left is still "1 second".
    return std::chrono::ceil<std::chrono::seconds>(it->lockedUntil - now);
}

void LoginThrottle::failed(const QString &key, Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    if (m_entries.size() > kPruneAbove)
        forgetStale(now);
    countFailure(m_entries[key], m_policy, now);
}

void LoginThrottle::succeeded(const QString &key)
{
    std::lock_guard guard(m_lock);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    if (it->pending == 0 && it->waiting == 0) {
        m_entries.erase(it);
    } else {
        it->failures = 0;
        it->lockedUntil = {};
    }
    m_changed.notify_all();
}

void LoginThrottle::countFailure(Entry &e, const Policy &policy, Clock::time_point now)
{
    ++e.failures;
    e.lastFailure = now;
    const int over = e.failures - policy.freeFailures;
    if (over < 0)
        return;
    auto lock = policy.firstLock;
    // A turn stays one lock apart; a lock doubles.
    for (int i = 0; !policy.waitForTurn && i < over && lock < policy.longestLock; ++i)
        lock *= 2;
    e.lockedUntil = now + std::min(lock, policy.longestLock);
}

LoginThrottle::Admission LoginThrottle::admit(const QVector<Key> &keys, std::chrono::milliseconds mostWait)
{
    std::unique_lock guard(m_lock);
    const Clock::time_point deadline = Clock::now() + mostWait;
    // The attempt's place in the turns of the keys that take turns: tickets
    // grow with arrival, so every queue is in the same order and the oldest
    // waiting attempt is at the front of each queue it is in.
    const quint64 ticket = ++m_lastTicket;
    bool waited = false;
    auto leave = [&] {
        bool queued = false;
        for (const Key &k : keys)
            if (const auto it = m_entries.find(k.name); it != m_entries.end()) {
                if (waited && it->waiting > 0)
                    --it->waiting;
                queued = it->queue.removeOne(ticket) || queued;
            }
        waited = false;
        // The next in line may be at the front now.
        if (queued)
            m_changed.notify_all();
    };
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (m_entries.size() > kPruneAbove)
            forgetStale(now);
        // A locked key refuses before anything is counted or waited for, so
        // the attempts of a locked-out guesser cost the others nothing.
        std::chrono::seconds locked(0);
        for (const Key &k : keys) {
            const auto it = m_entries.constFind(k.name);
            if (it != m_entries.constEnd() && !k.policy.waitForTurn && it->lockedUntil > now)
                locked = std::max(locked, std::chrono::ceil<std::chrono::seconds>(it->lockedUntil - now));
        }
        if (locked.count() > 0) {
            leave();
            return {Outcome::Locked, locked};
        }
        bool room = true;
        Clock::time_point wakeAt = deadline;
        for (const Key &k : keys) {
            const auto it = m_entries.find(k.name);
            if (it == m_entries.end())
                continue;
            // Past its free failures a key checks one attempt at a time.
            const int left = it->failures < k.policy.freeFailures ? k.policy.freeFailures - it->failures : 1;
            bool blocked = it->pending >= left;
            if (k.policy.waitForTurn) {
                // An attempt that came later waits behind those already waiting.
                if (!it->queue.isEmpty() && it->queue.front() != ticket)
                    blocked = true;
                if (it->lockedUntil > now) {
                    blocked = true;
                    wakeAt = std::min(wakeAt, it->lockedUntil);
                    if (it->lockedUntil > deadline) {
                        leave();
                        return {Outcome::Busy, {}};
                    }
                }
                // Only a key that holds the attempt back queues it, so one
                // waiting for a staff member's turn holds up nobody else of
                // its address.
                if (blocked && !it->queue.contains(ticket))
                    it->queue.insert(std::lower_bound(it->queue.begin(), it->queue.end(), ticket), ticket);
            }
            room = room && !blocked;
        }
        if (room) {
            leave();
            for (const Key &k : keys)
                ++m_entries[k.name].pending;
            return {Outcome::Admitted, {}};
        }
        if (now >= deadline) {
            leave();
            return {Outcome::Busy, {}};
        }
        if (!waited) {
            for (const Key &k : keys) {
                const auto it = m_entries.constFind(k.name);
                if (it != m_entries.constEnd() && it->waiting >= kMostWaiting) {
                    leave();
                    return {Outcome::Busy, {}};
                }
            }
            for (const Key &k : keys)
                ++m_entries[k.name].waiting;
            waited = true;
        }
        m_changed.wait_until(guard, wakeAt);
    }
}

void LoginThrottle::finish(const QVector<Key> &keys, Result result)
{
    std::lock_guard guard(m_lock);
    const Clock::time_point now = Clock::now();
    for (const Key &k : keys) {
        const auto it = m_entries.find(k.name);
        if (it == m_entries.end())
            continue;
        if (it->pending > 0)
            --it->pending;
        if (result == Result::Failed) {
            countFailure(*it, k.policy, now);
        } else if (result == Result::Succeeded) {
            it->failures = 0;
            it->lockedUntil = {};
        }
        if (it->failures == 0 && it->pending == 0 && it->waiting == 0)
            m_entries.erase(it);
    }
    m_changed.notify_all();
}

void LoginThrottle::forgetStale(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool stale = it->pending == 0 && it->waiting == 0 && it->lockedUntil <= now &&
                           now - it->lastFailure > m_policy.longestLock;
        it = stale ? m_entries.erase(it) : std::next(it);
    }
}
