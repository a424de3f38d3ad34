/*
 * Looks texts up under a shared lock and stores them under an exclusive one, in one instance
 * behind the static methods. A text over its length bound goes by the cache without a lock. passed
 * answers true only for what notePassed has stored since the set was last emptied.
 */
#include "RewriteCache.h"

#include "SqlDialect.h"

RewriteCache &RewriteCache::instance()
{
    static RewriteCache cache;
    return cache;
}

QString RewriteCache::rewritten(const QString &fragment)
{
    if (fragment.size() > maxKeptLength())
        return SqlDialect::rewrite(fragment);
    RewriteCache &c = instance();
    {
        std::shared_lock guard(c.m_lock);
        const auto it = c.m_rewrites.constFind(fragment);
        if (it != c.m_rewrites.constEnd())
            return *it;
    }
    // Rewritten with no lock held, so a slow rewrite keeps nobody waiting and one that throws
    // stores nothing. Two threads missing together both rewrite, and the later insert replaces an
    // equal text.
    const QString out = SqlDialect::rewrite(fragment);
    std::lock_guard guard(c.m_lock);
    if (c.m_rewrites.size() >= maxEntries())
        c.m_rewrites.clear();
    c.m_rewrites.insert(fragment, out);
    return out;
}

bool RewriteCache::passed(const QString &table, int ownSelects, const QString &sql)
{
    if (sql.size() > maxKeptStatementLength())
        return false;
    const PassKey key{table.toLower(), ownSelects, sql};
    RewriteCache &c = instance();
    std::shared_lock guard(c.m_lock);
    return c.m_passed.contains(key);
}

void RewriteCache::notePassed(const QString &table, int ownSelects, const QString &sql)
{
    if (sql.size() > maxKeptStatementLength())
        return;
    PassKey key{table.toLower(), ownSelects, sql};
    RewriteCache &c = instance();
    std::lock_guard guard(c.m_lock);
    if (c.m_passed.size() >= maxEntries())
        c.m_passed.clear();
    c.m_passed.insert(std::move(key));
}

void RewriteCache::clear()
{
    RewriteCache &c = instance();
    std::lock_guard guard(c.m_lock);
    c.m_rewrites.clear();
    c.m_passed.clear();
}
