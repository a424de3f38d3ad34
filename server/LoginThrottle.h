#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// Failed logins counted by key (a staff member at an address, an address, a
// staff member from anywhere). After a few failures in a row the key is
// locked for a while, the lock doubling with every further failure up to a
// cap; a successful login clears the key. While locked no password is
// checked at all.
//
// An attempt is counted before its password is checked: a key lets only as
// many attempts be checked at once as it has failures left before its lock,
// and the others wait for their outcome. So guesses sent at the same moment
// cannot all be checked, while operators who log in at the same moment with
// the right password all get in, one check after the other.
//
// Nothing here waits: an attempt that cannot go now is told when to come
// back, and keeps its place in line meanwhile (its holder names it when it
// comes back). The attempts waiting at a key go in the order they came, so
// a flood of guesses cannot keep a rightful attempt from its turn; a place
// whose holder does not come back soon after its time holds nobody up, and
// is given up a little later.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    struct Policy {
        int freeFailures = 5;
        std::chrono::seconds firstLock{30};
        std::chrono::seconds longestLock{15 * 60};
        // A key that must never lock its owner out: past its free failures
        // the attempts wait for their turn, a lock apart, instead of being
        // refused.
        bool waitForTurn = false;
    };

    // checksAtOnce: how many admitted attempts that check a password may be
    // under way at once; 0 for no bound.
    explicit LoginThrottle(Policy policy, int checksAtOnce = 0) : m_policy(policy), m_checksAtOnce(checksAtOnce) {}

    // How long the key stays locked; zero when an attempt may go ahead.
    std::chrono::seconds lockedFor(const QString &key, Clock::time_point now = Clock::now());
    void failed(const QString &key, Clock::time_point now = Clock::now());
    void succeeded(const QString &key);

    struct Key {
        QString name;
        Policy policy;
        // With waitForTurn: once the key is past its free failures its
        // attempts take turns at this key instead of at its own. An address
        // counts the failures of all its attempts, but its turns are taken
        // per staff member, so guessing other names does not delay anyone.
        QString turnsAt;
    };
    enum class Outcome { Admitted, Wait, Locked, Busy };
    struct Admission {
        Outcome outcome = Outcome::Admitted;
        std::chrono::seconds lockedFor{0};   // with Locked
        Clock::time_point comeBack;          // with Wait
        Clock::time_point admitted;          // with Admitted, for finish()
    };

    // One attempt on all keys at once, never waiting: Admitted (counted as
    // pending on each key, and holding a place among the checks with check);
    // Wait, to come back at comeBack with the same holder (one attempt of a
    // client on a staff member); Locked when a key is; Busy when its turn is
    // more than mostWait after it first came. Every admitted attempt ends with
    // finish().
    Admission admit(const QString &holder, const QVector<Key> &keys, bool check = false,
                    Clock::time_point now = Clock::now(), std::chrono::milliseconds mostWait = std::chrono::seconds(10));
    enum class Result { Failed, Succeeded, Unchecked };
    // checkAdmitted: the admission's time of an attempt admitted with check.
    void finish(const QVector<Key> &keys, Result result, std::optional<Clock::time_point> checkAdmitted = {},
                Clock::time_point now = Clock::now());

    // The places in line held now.
    int waiting();

private:
    struct Entry {
        int failures = 0;
        int pending = 0;    // admitted, outcome not known yet
        std::vector<quint64> line;   // the tickets held back here, oldest first
        Clock::time_point lockedUntil;   // a lock, or the next turn
        Clock::time_point lastFailure;
    };
    struct Ticket {
        QString holder;
        Clock::time_point came;
        Clock::time_point comeBack;
        QVector<QString> at;   // the entries whose line it is in
        bool inChecks = false;
        int checkRank = 0;
    };
    // Where an attempt under a key waits now: the entry, how many it lets
    // be checked at once, and whether it takes turns a lock apart.
    struct Gate {
        QString name;
        int room = 1;
        bool turns = false;
        std::chrono::seconds turn{0};
    };
    Gate gateOf(const Key &k) const;
    int ahead(const std::vector<quint64> &line, quint64 mine, Clock::time_point now) const;
    int aheadInChecks(quint64 mine, int rank, Clock::time_point now) const;
    void queue(quint64 ticket, const QVector<QString> &at, bool checks, int rank);
    void drop(quint64 ticket);
    void tidy(const QString &name, Clock::time_point now);
    void countFailure(Entry &e, const Policy &policy, Clock::time_point now, bool setsTurn = true);
    void forgetStale(Clock::time_point now);
    void expireTickets(Clock::time_point now);

    Policy m_policy;
    int m_checksAtOnce = 0;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    std::map<quint64, Ticket> m_tickets;
    QHash<QString, quint64> m_holders;
    // The tickets waiting for a check, by rank (attempts on staff members
    // without failures first) and then by age.
    std::set<std::pair<int, quint64>> m_checkLine;
    int m_checking = 0;
    Clock::duration m_checkTime = std::chrono::milliseconds(100);   // a check's usual time, measured
    quint64 m_lastTicket = 0;
    Clock::time_point m_nextExpiry;
};
