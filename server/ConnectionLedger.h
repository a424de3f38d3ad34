#pragma once

#include <QtGlobal>

#include <mutex>
#include <string>
#include <unordered_map>

namespace httpconn {

// What every client address holds at once (connections, bytes of bodies
// being read or run, bytes of replies being built or written), and what all
// of them do, against the bounds of ServerLimits.
class Ledger
{
public:
    enum class Kind { Bodies, Replies };

    static Ledger &instance();

    bool open(const std::string &address);
    void close(const std::string &address);
    // False when the address's share or the bound of all would be passed;
    // nothing is taken then.
    bool take(Kind kind, const std::string &address, qint64 bytes);
    void give(Kind kind, const std::string &address, qint64 bytes);

private:
    struct Counts {
        int connections = 0;
        qint64 bodies = 0;
        qint64 replies = 0;
    };

    void forgetIfIdle(const std::string &address, const Counts &c);

    std::mutex m_lock;
    std::unordered_map<std::string, Counts> m_counts;
    int m_connections = 0;
    qint64 m_bodies = 0;
    qint64 m_replies = 0;
};

}   // namespace httpconn
