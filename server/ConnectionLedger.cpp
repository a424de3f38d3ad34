/*
 * Admits connections and body and reply bytes only while the address's own count and the total
 * both stay within ServerLimits. One mutex guards the counts. What open or take granted goes back
 * through close or give, with the same address, kind and amount.
 */
#include "ConnectionLedger.h"

#include "ServerLimits.h"

namespace httpconn {

Ledger &Ledger::instance()
{
    static Ledger ledger;
    return ledger;
}

bool Ledger::open(const std::string &address)
{
    const ServerLimits &limits = ServerLimits::current();
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    if (m_connections >= limits.connections || c.connections >= limits.connectionsPerAddress) {
        // The lookup above has added an entry if the address was new; it goes again here.
        forgetIfIdle(address, c);
        return false;
    }
    ++m_connections;
    ++c.connections;
    return true;
}

void Ledger::close(const std::string &address)
{
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    --m_connections;
    --c.connections;
    forgetIfIdle(address, c);
}

bool Ledger::take(Kind kind, const std::string &address, qint64 bytes)
{
    const ServerLimits &limits = ServerLimits::current();
    const qint64 all = kind == Kind::Bodies ? limits.bodiesBytes() : limits.repliesBytes();
    const qint64 own = kind == Kind::Bodies ? limits.bodiesPerAddress() : limits.repliesPerAddress();
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    qint64 &total = kind == Kind::Bodies ? m_bodies : m_replies;
    qint64 &mine = kind == Kind::Bodies ? c.bodies : c.replies;
    // Reaching a bound exactly is allowed: with 60 of 100 held, 40 more fit and 41 do not.
    if (total + bytes > all || mine + bytes > own)
        return false;
    total += bytes;
    mine += bytes;
    return true;
}

void Ledger::give(Kind kind, const std::string &address, qint64 bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    (kind == Kind::Bodies ? m_bodies : m_replies) -= bytes;
    (kind == Kind::Bodies ? c.bodies : c.replies) -= bytes;
    forgetIfIdle(address, c);
}

// Needs m_lock held; c lies in m_counts, so callers must not use it afterwards.
void Ledger::forgetIfIdle(const std::string &address, const Counts &c)
{
    if (c.connections == 0 && c.bodies == 0 && c.replies == 0)
        m_counts.erase(address);
}

}   // namespace httpconn
