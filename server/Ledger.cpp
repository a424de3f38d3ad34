/*
 * Counts connections and bytes per client address and over all addresses together, and refuses
 * what would pass a bound. One mutex covers both sets of totals, so they are checked and changed
 * in one step. LedgerShare is the caller's side: it goes to the body routines for Kind::Bodies and
 * to plain take and give for other kinds. A body starts with its first take, can lose bytes to an
 * older one until whole is called, and gives back what is left on release.
 */
#include "Ledger.h"

#include "ServerLimits.h"

#include <vector>

namespace httpconn {

// The server's bound is tested first, so a peer over both bounds is told ServerFull. A Yes must be
// matched by one close.
Ledger::Opened Ledger::open(const std::string &address)
{
    const ServerLimits &limits = ServerLimits::current();
    std::lock_guard lock(m_lock);
    Counts &c = m_counts[address];
    const Opened why = m_connections >= limits.connections             ? Opened::ServerFull
                       : c.connections >= limits.connectionsPerAddress ? Opened::AddressFull
                                                                       : Opened::Yes;
    if (why != Opened::Yes) {
        // The look-up above made an entry for an unknown address; dropping it keeps refused peers
        // from filling the map.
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

// Both bounds are tested before either total moves, so a refusal leaves nothing to undo.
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

// Called with m_lock held. c is the map's own entry and is gone after the erase, so callers must
// not touch it afterwards.
void Ledger::forgetIfIdle(const std::string &address, const Counts &c)
{
    if (c.connections == 0 && c.held[0] == 0 && c.held[1] == 0 && c.held[2] == 0)
        m_counts.erase(address);
}

bool Ledger::takeForBody(LedgerShare &share, qint64 small, qint64 bytes)
{
    const ServerLimits &limits = ServerLimits::current();
    const int b = int(Kind::Bodies), sb = int(Kind::SmallBodies);
    std::lock_guard lock(m_lock);
    if (share.m_takenBack)
        return false;
    if (!share.m_age)
        share.m_age = m_nextBody++;
    Counts &c = m_counts[share.m_address];
    // A body that has nothing yet takes its place among the others only once it has.
    auto refuse = [&] {
        if (share.m_held + share.m_small == 0)
            share.m_age.reset();
        forgetIfIdle(share.m_address, c);
        return false;
    };
    if (m_held[sb] + small > limits.smallBodiesBytes || c.held[sb] + small > limits.smallBodiesPerAddress)
        return refuse();
    const qint64 large = bytes - small;
    // Room taken back from the youngest bodies arriving after this one: of
    // any address for the all-clients bound, of its own for the address's;
    // only when that makes it fit, so nobody gives way in vain.
    qint64 freedAll = 0, freedOwn = 0;
    // With a bound of 100, 90 held and 20 wanted, 110 is too much; a younger body's 15 brings it
    // down to 95 and it fits.
    auto fits = [&] {
        return m_held[b] - freedAll + large <= limits.bodiesBytes() &&
               c.held[b] - freedOwn + large <= limits.bodiesPerAddress();
    };
    std::vector<std::map<std::uint64_t, LedgerShare *>::iterator> giving;
    for (auto young = m_arriving.end(); !fits() && young != m_arriving.begin();) {
        --young;
        const LedgerShare &other = *young->second;
        // Ages ascend in the map and the walk runs from its end, so what is left is older, or this
        // body itself.
        if (young->first <= *share.m_age)
            break;
        const bool own = other.m_address == share.m_address;
        // While the all-clients bound is passed, a body of any address helps; once just the
        // address's own bound is passed, other addresses are skipped.
        const bool helps = m_held[b] - freedAll + large > limits.bodiesBytes() || own;
        if (!helps || other.m_held == 0)
            continue;
        freedAll += other.m_held;
        if (own)
            freedOwn += other.m_held;
        giving.push_back(young);
    }
    if (!fits())
        return refuse();
    // Nothing is changed until the chosen set is known to be enough. Each loser keeps its small
    // part until its own release, and its next take fails on m_takenBack.
    for (const auto &young : giving) {
        LedgerShare &other = *young->second;
        Counts &o = m_counts[other.m_address];
        m_held[b] -= other.m_held;
        o.held[b] -= other.m_held;
        other.m_held = 0;
        other.m_takenBack = true;
        m_arriving.erase(young);
    }
    m_held[sb] += small;
    c.held[sb] += small;
    m_held[b] += large;
    c.held[b] += large;
    share.m_small += small;
    share.m_held += large;
    // Does nothing if the body is already listed. The map holds a bare pointer, which giveForBody
    // removes before the share is destroyed.
    if (share.m_held > 0)
        m_arriving.emplace(*share.m_age, &share);
    return true;
}

void Ledger::giveForBody(LedgerShare &share)
{
    std::lock_guard lock(m_lock);
    if (share.m_age)
        m_arriving.erase(*share.m_age);
    share.m_age.reset();
    Counts &c = m_counts[share.m_address];
    m_held[int(Kind::SmallBodies)] -= share.m_small;
    c.held[int(Kind::SmallBodies)] -= share.m_small;
    m_held[int(Kind::Bodies)] -= share.m_held;
    c.held[int(Kind::Bodies)] -= share.m_held;
    share.m_small = share.m_held = 0;
    forgetIfIdle(share.m_address, c);
}

// Off the arriving list, no older body can take its bytes back; they stay counted until release.
void Ledger::bodyWhole(LedgerShare &share)
{
    std::lock_guard lock(m_lock);
    if (share.m_age)
        m_arriving.erase(*share.m_age);
}

void LedgerShare::whole()
{
    if (m_kind == Ledger::Kind::Bodies)
        m_ledger.bodyWhole(*this);
}

bool LedgerShare::take(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    if (m_kind == Ledger::Kind::Bodies) {
        // With smallBodyBytes at 16 and 10 already taken from the reserve, 20 more bytes split
        // into 6 small and 14 from the general allowance.
        const qint64 small = std::min(bytes, std::max<qint64>(0, ServerLimits::current().smallBodyBytes - m_small));
        return m_ledger.takeForBody(*this, small, bytes);
    }
    qint64 small = 0;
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

// The amounts end at zero, so the destructor's call after an explicit release gives nothing back
// twice.
void LedgerShare::release()
{
    if (m_kind == Ledger::Kind::Bodies) {
        m_ledger.giveForBody(*this);
        return;
    }
    m_ledger.give(Ledger::Kind::SmallBodies, m_address, m_small);
    m_ledger.give(m_kind, m_address, m_held);
    m_small = m_held = 0;
}

}   // namespace httpconn
