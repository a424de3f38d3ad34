#pragma once

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace httpconn {

// What every client address holds at once (connections, bytes of bodies
// being read or run, bytes of replies being written), and what all of them
// do, against the bounds of ServerLimits: so that a few peers cannot keep the
// others out.
class LedgerShare;

class Ledger
{
public:
    enum class Kind { Bodies, SmallBodies, Replies };
    enum class Opened { Yes, ServerFull, AddressFull };

    Opened open(const std::string &address);
    void close(const std::string &address);
    // False when either the address's share or the all-clients' bound would
    // be passed; nothing is taken then.
    bool take(Kind kind, const std::string &address, qint64 bytes);
    void give(Kind kind, const std::string &address, qint64 bytes);

    int connections() const;
    qint64 held(Kind kind) const;

private:
    friend class LedgerShare;
    // A body's share, taken as it arrives. Bodies growing side by side that
    // meet the spent allowance would each be refused for want of room the
    // others hold, the whole crowd with none of them read; so a body that
    // finds no room takes it back from the bodies that began after it and
    // are still arriving, youngest first, which are refused in its place.
    bool takeForBody(LedgerShare &share, qint64 small, qint64 bytes);
    void giveForBody(LedgerShare &share);
    void bodyWhole(LedgerShare &share);

    struct Counts {
        int connections = 0;
        qint64 held[3] = {0, 0, 0};   // by Kind
    };
    void forgetIfIdle(const std::string &address, const Counts &c);

    mutable std::mutex m_lock;
    std::unordered_map<std::string, Counts> m_counts;
    std::map<std::uint64_t, LedgerShare *> m_arriving;   // bodies still arriving, by age
    std::uint64_t m_nextBody = 0;
    int m_connections = 0;
    qint64 m_held[3] = {0, 0, 0};
};

// A connection counted in the ledger (open() said yes), given back when
// it goes.
class LedgerSeat
{
public:
    LedgerSeat(Ledger &ledger, std::string address) : m_ledger(ledger), m_address(std::move(address)) {}
    ~LedgerSeat() { m_ledger.close(m_address); }
    LedgerSeat(const LedgerSeat &) = delete;
    LedgerSeat &operator=(const LedgerSeat &) = delete;
    const std::string &address() const { return m_address; }

private:
    Ledger &m_ledger;
    std::string m_address;
};

// A share of one kind taken for one request, given back when it goes. A
// body's share takes its first bytes of the small bodies' reserve.
class LedgerShare
{
public:
    LedgerShare(Ledger &ledger, Ledger::Kind kind, std::string address)
        : m_ledger(ledger), m_kind(kind), m_address(std::move(address))
    {}
    ~LedgerShare() { release(); }
    LedgerShare(const LedgerShare &) = delete;
    LedgerShare &operator=(const LedgerShare &) = delete;

    // False when the bytes do not fit, or when a body's share was taken
    // back for an older body; nothing is taken then.
    bool take(qint64 bytes);
    void release();
    qint64 held() const { return m_held + m_small; }
    // A body read whole: it is in use from now on and keeps its share.
    void whole();

private:
    friend class Ledger;
    Ledger &m_ledger;
    Ledger::Kind m_kind;
    std::string m_address;
    qint64 m_held = 0;
    qint64 m_small = 0;
    // A body's place among those arriving, while it holds any of their
    // allowance; its bytes were taken back for an older body.
    std::optional<std::uint64_t> m_age;
    bool m_takenBack = false;
};

}   // namespace httpconn
