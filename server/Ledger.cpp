#include "Ledger.h"

#include "ServerLimits.h"

namespace httpconn {

Ledger::Opened Ledger::open(const std::string &address)
{
    const ServerLimits &limits = ServerLimits::current();
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    const Opened why = m_connections >= limits.connections             ? Opened::ServerFull
                       : c.connections >= limits.connectionsPerAddress ? Opened::AddressFull
                                                                       : Opened::Yes;
    if (why != Opened::Yes) {
        forgetIfIdle(address, c);
        return why;
    }
    ++m_connections;
    ++c.connections;
    return why;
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
    const qint64 all = kind == Kind::Bodies        ? limits.bodiesBytes()
                       : kind == Kind::SmallBodies ? limits.smallBodiesBytes
                                                   : limits.repliesBytes();
    const qint64 own = kind == Kind::Bodies        ? limits.bodiesPerAddress()
                       : kind == Kind::SmallBodies ? limits.smallBodiesPerAddress
                                                   : limits.repliesPerAddress();
    const int k = int(kind);
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    if (m_held[k] + bytes > all || c.held[k] + bytes > own) {
        forgetIfIdle(address, c);
        return false;
    }
    m_held[k] += bytes;
    c.held[k] += bytes;
    return true;
}

void Ledger::give(Kind kind, const std::string &address, qint64 bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    m_held[int(kind)] -= bytes;
    c.held[int(kind)] -= bytes;
    forgetIfIdle(address, c);
}

int Ledger::connections() const
{
    std::lock_guard lock(m_lock);
    return m_connections;
}

qint64 Ledger::held(Kind kind) const
{
    std::lock_guard lock(m_lock);
    return m_held[int(kind)];
}

void Ledger::forgetIfIdle(const std::string &address, const Counts &c)
{
    if (c.connections == 0 && c.held[0] == 0 && c.held[1] == 0 && c.held[2] == 0)
        m_counts.erase(address);
}

bool LedgerShare::take(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    qint64 small = 0;
    if (m_kind == Ledger::Kind::Bodies)
        small = std::min(bytes, std::max<qint64>(0, ServerLimits::current().smallBodyBytes - m_small));
    if (small > 0 && !m_ledger.take(Ledger::Kind::SmallBodies, m_address, small))
        return false;
    if (bytes > small && !m_ledger.take(m_kind, m_address, bytes - small)) {
        m_ledger.give(Ledger::Kind::SmallBodies, m_address, small);
        return false;
    }
    m_small += small;
    m_held += bytes - small;
    return true;
}

void LedgerShare::release()
{
    m_ledger.give(Ledger::Kind::SmallBodies, m_address, m_small);
    m_ledger.give(m_kind, m_address, m_held);
    m_small = m_held = 0;
}

}   // namespace httpconn
