#include "StatementCache.h"

#include <sqlite3.h>

StatementCache::~StatementCache() { close(); }

void StatementCache::BoundRoom::renew()
{
    // Nothing is bound here: the last user's values were cleared when it
    // gave the statement back.
    used = 0;
    if (wanted > size && size < kRoomBytes) {
        size = std::min(kRoomBytes, std::max<std::size_t>(wanted, 256));
        bytes = std::make_unique<char[]>(size);
    }
    wanted = 0;
}

StatementCache::BoundRoom &StatementCache::roomOf(Lent lent) { return static_cast<Entry *>(lent)->room; }

void StatementCache::forgetAll()
{
    // A statement lent out is finalized when it comes back; the others now.
    for (auto it = m_lru.begin(); it != m_lru.end();) {
        const auto next = std::next(it);
        if (it->lent) {
            it->orphan = true;
            m_orphans.splice(m_orphans.end(), m_lru, it);
        } else {
            sqlite3_finalize(it->stmt);
            m_lru.erase(it);
        }
        it = next;
    }
    m_index.clear();
    m_byData.clear();
    m_bytes = 0;
}

void StatementCache::forgetIfStale()
{
    const std::uint64_t now = s_generation.load(std::memory_order_relaxed);
    if (now != m_generation) {
        forgetAll();
        m_generation = now;
    }
}

sqlite3_stmt *StatementCache::take(const QString &sql, Lent *lent)
{
    *lent = nullptr;
    std::lock_guard guard(m_lock);
    forgetIfStale();
    std::list<Entry>::iterator at;
    if (const auto byData = m_byData.constFind(sql.constData());
        byData != m_byData.constEnd() && byData.value()->sql.size() == sql.size()) {
        at = byData.value();
    } else {
        const auto it = m_index.constFind(sql);
        if (it == m_index.constEnd()) {
            ++m_counts.misses;
            return nullptr;
        }
        at = it.value();
    }
    if (at->lent) {
        ++m_counts.misses;
        return nullptr;
    }
    ++m_counts.hits;
    at->lent = true;
    at->room.renew();
    m_lru.splice(m_lru.begin(), m_lru, at);
    *lent = &*at;
    return at->stmt;
}

void StatementCache::giveBack(const QString &sql, sqlite3_stmt *stmt, Lent lent)
{
    if (!stmt)
        return;
    // Reset ends the statement's read of the file whether it is kept or not;
    // no value of its user stays bound to it (nor to its room).
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::lock_guard guard(m_lock);
    forgetIfStale();
    if (lent) {
        // Back to its place: nothing to look up or make.
        auto *e = static_cast<Entry *>(lent);
        if (e->orphan) {
            m_orphans.remove_if([e](const Entry &o) { return &o == e; });
            sqlite3_finalize(stmt);
            return;
        }
        e->lent = false;
        evictOverflow();
        return;
    }
    if (m_closed || m_capacity <= 0 || m_index.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    // Measured without its bound values, which it no longer holds.
    const std::int64_t bytes = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0);
    if (bytes > maxBytes() / 4) {
        sqlite3_finalize(stmt);
        return;
    }
    m_lru.push_front({sql, stmt, bytes, false, false, {}});
    m_index.insert(sql, m_lru.begin());
    m_byData.insert(m_lru.front().sql.constData(), m_lru.begin());
    m_bytes += bytes;
    evictOverflow();
}

void StatementCache::evictOverflow()
{
    // The least recently used that is not lent out goes first.
    auto it = m_lru.end();
    while (it != m_lru.begin() && (int(m_lru.size()) > m_capacity || m_bytes > maxBytes())) {
        --it;
        if (it->lent)
            continue;
        m_bytes -= it->bytes;
        m_index.remove(it->sql);
        m_byData.remove(it->sql.constData());
        sqlite3_finalize(it->stmt);
        it = m_lru.erase(it);
    }
}

void StatementCache::close()
{
    std::lock_guard guard(m_lock);
    forgetAll();
    m_closed = true;
}

void StatementCache::setCapacity(int entries)
{
    std::lock_guard guard(m_lock);
    m_capacity = entries;
    if (entries <= 0)
        forgetAll();
}

StatementCache::Counts StatementCache::counts()
{
    std::lock_guard guard(m_lock);
    return m_counts;
}
