#include "LoginThrottle.h"

#include <algorithm>
#include <limits>

namespace {

using namespace std::chrono_literals;

// Enough keys that a busy office never reaches it; past it, keys whose
// failures are long gone are dropped so a flood of addresses cannot grow
// the table without end.
constexpr qsizetype kPruneAbove = 10000;
// A place in line whose holder is this late coming back holds nobody up any
// more (it keeps its place should it still come)...
constexpr auto kHoldFor = 2s;
// ...and is given up this late: its client has gone.
constexpr auto kGiveUpAfter = 15s;
// How soon an attempt waiting for others' outcomes looks again, at least and
// at most.
constexpr auto kShortestLook = 20ms;
constexpr auto kLongestLook = 1000ms;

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
    if (it->pending == 0 && it->line.empty()) {
        m_entries.erase(it);
    } else {
        it->failures = 0;
        it->lockedUntil = {};
    }
}

void LoginThrottle::countFailure(Entry &e, const Policy &policy, Clock::time_point now, bool setsTurn)
{
    ++e.failures;
    e.lastFailure = now;
    const int over = e.failures - policy.freeFailures;
    if (over < 0 || (policy.waitForTurn && !setsTurn))
        return;
    auto lock = policy.firstLock;
    // A turn stays one lock apart; a lock doubles.
    for (int i = 0; !policy.waitForTurn && i < over && lock < policy.longestLock; ++i)
        lock *= 2;
    e.lockedUntil = now + std::min(lock, policy.longestLock);
}

LoginThrottle::Gate LoginThrottle::gateOf(const Key &k) const
{
    const auto it = m_entries.constFind(k.name);
    const int failures = it == m_entries.constEnd() ? 0 : it->failures;
    const bool past = failures >= k.policy.freeFailures;
    // Past its free failures a key checks one attempt at a time.
    if (k.policy.waitForTurn && past)
        return {k.turnsAt.isEmpty() ? k.name : k.turnsAt, 1, true, k.policy.firstLock};
    return {k.name, past ? 1 : k.policy.freeFailures - failures, false, {}};
}

int LoginThrottle::ahead(const std::vector<quint64> &line, quint64 mine, Clock::time_point now) const
{
    int n = 0;
    for (const quint64 id : line) {
        if (id >= mine)
            break;
        const auto t = m_tickets.find(id);
        n += t != m_tickets.end() && now <= t->second.comeBack + kHoldFor;
    }
    return n;
}

int LoginThrottle::aheadInChecks(quint64 mine, int rank, Clock::time_point now) const
{
    int n = 0;
    for (const auto &[r, id] : m_checkLine) {
        if (std::pair(r, id) >= std::pair(rank, mine))
            break;
        const auto t = m_tickets.find(id);
        n += t != m_tickets.end() && now <= t->second.comeBack + kHoldFor;
    }
    return n;
}

LoginThrottle::Admission LoginThrottle::admit(const QString &holder, const QVector<Key> &keys, bool check,
                                              Clock::time_point now, std::chrono::milliseconds mostWait)
{
    std::lock_guard guard(m_lock);
    if (m_entries.size() > kPruneAbove)
        forgetStale(now);
    if (now >= m_nextExpiry)
        expireTickets(now);
    quint64 mine = m_holders.value(holder, 0);
    // A newcomer is behind everyone already in line.
    const quint64 order = mine != 0 ? mine : std::numeric_limits<quint64>::max();
    const Clock::time_point came = mine != 0 ? m_tickets.at(mine).came : now;

    // A locked key refuses before anything is counted or waited for, so the
    // attempts of a locked-out guesser cost the others nothing.
    std::chrono::seconds locked(0);
    for (const Key &k : keys) {
        const auto it = m_entries.constFind(k.name);
        if (it != m_entries.constEnd() && !k.policy.waitForTurn && it->lockedUntil > now)
            locked = std::max(locked, std::chrono::ceil<std::chrono::seconds>(it->lockedUntil - now));
    }
    if (locked.count() > 0) {
        if (mine != 0)
            drop(mine);
        return {Outcome::Locked, locked, {}, {}};
    }

    // What holds the attempt back, in the order it must pass: the turns of
    // keys past their free failures, the outcomes of the attempts a key
    // already checks, then a free check. It waits in line only where it
    // waits now, so it holds up nobody where it could not go anyway.
    QVector<QString> turnLines, fullLines;
    Clock::time_point turnAt = now;
    int rounds = 0;
    for (const Key &k : keys) {
        const Gate g = gateOf(k);
        const auto it = m_entries.constFind(g.name);
        if (it == m_entries.constEnd())
            continue;
        const int before = ahead(it->line, order, now);
        if (g.turns) {
            if (it->lockedUntil <= now && it->pending + before == 0)
                continue;
            const Clock::time_point at = std::max(it->lockedUntil, now) + (before + (it->pending > 0 ? 1 : 0)) * g.turn;
            if (at > came + mostWait) {
                if (mine != 0)
                    drop(mine);
                return {Outcome::Busy, {}, {}, {}};
            }
            turnLines.append(g.name);
            turnAt = std::max(turnAt, at);
        } else if (it->pending + before >= g.room) {
            fullLines.append(g.name);
            rounds = std::max(rounds, before / g.room);
        }
    }
    auto wait = [&](const QVector<QString> &lines, bool checks, int rank, Clock::time_point when) {
        if (mine == 0) {
            mine = ++m_lastTicket;
            m_tickets.emplace(mine, Ticket{holder, now, when, {}, false, 0});
            m_holders.insert(holder, mine);
        }
        queue(mine, lines, checks, rank);
        m_tickets.at(mine).comeBack = when;
        return Admission{Outcome::Wait, {}, when, {}};
    };
    auto look = [&](int n) {
        return now + std::clamp<Clock::duration>(m_checkTime * (1 + n), kShortestLook, kLongestLook);
    };
    if (!turnLines.isEmpty())
        return wait(turnLines, false, 0, turnAt);
    if (!fullLines.isEmpty())
        return wait(fullLines, false, 0, look(rounds));
    if (check && m_checksAtOnce > 0) {
        // Attempts on staff members nobody has failed on go first: a
        // rightful login is mostly one, a guesser's attempts after his first
        // are not.
        int rank = 0;
        for (const Key &k : keys) {
            const auto it = m_entries.constFind(k.name);
            if (k.turnsAt.isEmpty() && it != m_entries.constEnd() && it->failures > 0)
                rank = 1;
        }
        const int before = aheadInChecks(order, rank, now);
        if (m_checking + before >= m_checksAtOnce) {
            // One of the checks under way is done, on average, after a
            // fraction of a check's time: looked for that soon.
            const Clock::duration soon = m_checkTime * (1 + before) / (m_checksAtOnce + 1);
            return wait({}, true, rank, now + std::clamp<Clock::duration>(soon, kShortestLook, kLongestLook));
        }
    }

    if (mine != 0)
        drop(mine);
    for (const Key &k : keys) {
        ++m_entries[k.name].pending;
        if (!k.turnsAt.isEmpty())
            ++m_entries[k.turnsAt].pending;
    }
    if (check)
        ++m_checking;
    return {Outcome::Admitted, {}, {}, now};
}

void LoginThrottle::queue(quint64 ticket, const QVector<QString> &at, bool checks, int rank)
{
    Ticket &t = m_tickets.at(ticket);
    for (const QString &name : t.at)
        if (!at.contains(name))
            if (const auto it = m_entries.find(name); it != m_entries.end())
                std::erase(it->line, ticket);
    for (const QString &name : at)
        if (!t.at.contains(name)) {
            std::vector<quint64> &line = m_entries[name].line;
            line.insert(std::lower_bound(line.begin(), line.end(), ticket), ticket);
        }
    t.at = at;
    if (t.inChecks && (!checks || t.checkRank != rank)) {
        m_checkLine.erase({t.checkRank, ticket});
        t.inChecks = false;
    }
    if (checks && !t.inChecks) {
        m_checkLine.insert({rank, ticket});
        t.inChecks = true;
        t.checkRank = rank;
    }
}

void LoginThrottle::drop(quint64 ticket)
{
    const auto t = m_tickets.find(ticket);
    if (t == m_tickets.end())
        return;
    const Clock::time_point now = Clock::now();
    for (const QString &name : t->second.at) {
        if (const auto it = m_entries.find(name); it != m_entries.end())
            std::erase(it->line, ticket);
        tidy(name, now);
    }
    if (t->second.inChecks)
        m_checkLine.erase({t->second.checkRank, ticket});
    if (m_holders.value(t->second.holder) == ticket)
        m_holders.remove(t->second.holder);
    m_tickets.erase(t);
}

void LoginThrottle::tidy(const QString &name, Clock::time_point now)
{
    const auto it = m_entries.find(name);
    if (it != m_entries.end() && it->failures == 0 && it->pending == 0 && it->line.empty() && it->lockedUntil <= now)
        m_entries.erase(it);
}

void LoginThrottle::finish(const QVector<Key> &keys, Result result, std::optional<Clock::time_point> checkAdmitted,
                           Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    for (const Key &k : keys) {
        bool past = false;
        if (const auto it = m_entries.find(k.name); it != m_entries.end()) {
            if (it->pending > 0)
                --it->pending;
            if (result == Result::Failed) {
                countFailure(*it, k.policy, now, k.turnsAt.isEmpty());
            } else if (result == Result::Succeeded) {
                it->failures = 0;
                it->lockedUntil = {};
            }
            past = it->failures >= k.policy.freeFailures;
        }
        if (!k.turnsAt.isEmpty()) {
            // The turn of this staff member at the address, a lock apart
            // once the address is past its free failures.
            Entry &turns = m_entries[k.turnsAt];
            if (turns.pending > 0)
                --turns.pending;
            if (result == Result::Failed && past) {
                turns.lockedUntil = now + k.policy.firstLock;
                turns.lastFailure = now;
            } else if (result == Result::Succeeded) {
                turns.lockedUntil = {};
            }
            tidy(k.turnsAt, now);
        }
        tidy(k.name, now);
    }
    if (checkAdmitted) {
        if (m_checking > 0)
            --m_checking;
        m_checkTime = (m_checkTime * 7 + (now - *checkAdmitted)) / 8;
    }
}

int LoginThrottle::waiting()
{
    std::lock_guard guard(m_lock);
    return int(m_tickets.size());
}

void LoginThrottle::expireTickets(Clock::time_point now)
{
    m_nextExpiry = now + 1s;
    std::vector<quint64> gone;
    for (const auto &[id, t] : m_tickets)
        if (now > t.comeBack + kGiveUpAfter)
            gone.push_back(id);
    for (const quint64 id : gone)
        drop(id);
}

void LoginThrottle::forgetStale(Clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool stale = it->pending == 0 && it->line.empty() && it->lockedUntil <= now &&
                           now - it->lastFailure > m_policy.longestLock;
        it = stale ? m_entries.erase(it) : std::next(it);
    }
}
