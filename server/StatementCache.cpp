#include "StatementCache.h"

#include <sqlite3.h>

StatementCache::~StatementCache() { close(); }

void StatementCache::forgetAll()
{
    for (const Entry &e : m_lru)
        sqlite3_finalize(e.stmt);
    m_sizes.clear();
    m_lru.clear();
    m_index.clear();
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

sqlite3_stmt *StatementCache::take(const QString &sql)
{
    std::lock_guard guard(m_lock);
    forgetIfStale();
    const auto it = m_index.find(sql);
    if (it == m_index.end()) {
        ++m_counts.misses;
        return nullptr;
    }
    ++m_counts.hits;
    const auto at = it.value();
    sqlite3_stmt *stmt = at->stmt;
    m_bytes -= at->bytes;
    m_sizes.insert(stmt, at->bytes);
    m_index.erase(it);
    m_lru.erase(at);
    return stmt;
}

void StatementCache::giveBack(const QString &sql, sqlite3_stmt *stmt)
{
    if (!stmt)
        return;
    // Reset ends the statement's read of the file whether it is kept or not.
    sqlite3_reset(stmt);
    std::lock_guard guard(m_lock);
    forgetIfStale();
    if (m_closed || m_capacity <= 0 || m_index.contains(sql)) {
        finalize(stmt);
        return;
    }
    sqlite3_clear_bindings(stmt);
    // Measured once, without its bound values, which it no longer holds.
    const auto known = m_sizes.constFind(stmt);
    const std::int64_t bytes =
        known != m_sizes.constEnd() ? *known : sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0);
    m_sizes.remove(stmt);
    if (bytes > maxBytes() / 4) {
        sqlite3_finalize(stmt);
        return;
    }
    m_lru.push_front({sql, stmt, bytes});
    m_index.insert(sql, m_lru.begin());
    m_bytes += bytes;
    while (!m_lru.empty() && (int(m_lru.size()) > m_capacity || m_bytes > maxBytes())) {
        const Entry &last = m_lru.back();
        m_bytes -= last.bytes;
        m_index.remove(last.sql);
        sqlite3_finalize(last.stmt);
        m_lru.pop_back();
    }
}

void StatementCache::finalize(sqlite3_stmt *stmt)
{
    m_sizes.remove(stmt);
    sqlite3_finalize(stmt);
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
