#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace httpconn {

// The server's lines about refused requests and connections and about
// failures (5xx), on standard error: one a minute per kind and client
// address, with how many there were, so that a flood writes no flood.
class RefusalLog
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RefusalLog(std::FILE *out = stderr, std::chrono::seconds window = std::chrono::minutes(1))
        : m_out(out), m_window(window)
    {}
    ~RefusalLog();

    // kind: a short name of what happened ("503 too many connections");
    // detail, when given, goes into the line of the first one.
    void note(const std::string &kind, const std::string &peer, const std::string &detail = {});
    // Writes the counts of the minutes that are over.
    void flush();

private:
    struct Entry {
        Clock::time_point start;
        int uncounted = 0;
    };
    void flushOver(Clock::time_point now, bool all);

    std::FILE *m_out;
    std::chrono::seconds m_window;
    std::mutex m_lock;
    std::map<std::pair<std::string, std::string>, Entry> m_entries;
    Clock::time_point m_lastFlush;
};

}   // namespace httpconn
