#include "LoginThrottle.h"

#include <algorithm>

namespace {

// Enough keys that a busy office never reaches it; past it, keys whose
// failures are long gone are dropped so a flood of addresses cannot grow
// the table without end.
constexpr qsizetype kPruneAbove = 10000;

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
    Entry &e = m_entries[key];
    ++e.failures;
    e.lastFailure = now;
    const int over = e.failures - m_policy.freeFailures;
    if (over < 0)
        return;
    auto lock = m_policy.firstLock;
    for (int i = 0; i < over && lock < m_policy.longestLock; ++i)
        lock *= 2;
    e.lockedUntil = now + std::min(lock, m_policy.longestLock);
}

void LoginThrottle::succeeded(const QString &key)
{
    std::lock_guard guard(m_lock);
    m_entries.remove(key);
}

void LoginThrottle::forgetStale(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->lockedUntil <= now && now - it->lastFailure > m_policy.longestLock ? m_entries.erase(it) : std::next(it);
}
