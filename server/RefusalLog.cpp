/*
 * Limits repeated log lines. The first event of a kind and address is written at once and opens an
 * entry; later ones are only counted, until flushOver writes the count and drops the entry. No
 * timer runs here: counts come out when note, flush or the destructor is called.
 */
#include "RefusalLog.h"

namespace httpconn {

namespace {
// Beyond this many kinds and addresses at once, the others share one entry.
constexpr size_t kMostEntries = 4096;
}   // namespace

RefusalLog::~RefusalLog()
{
    std::lock_guard lock(m_lock);
    // Writes the counts of windows still open too, which would otherwise be lost.
    flushOver(Clock::now(), true);
}

void RefusalLog::note(const std::string &kind, const std::string &peer, const std::string &detail)
{
    const auto now = Clock::now();
    std::lock_guard lock(m_lock);
    flushOver(now, false);
    auto key = std::make_pair(kind, peer);
    // Only the address is replaced, so each kind still has its own shared entry.
    if (m_entries.size() >= kMostEntries && !m_entries.count(key))
        key.second = "other addresses";
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        ++it->second.uncounted;
        return;
    }
    m_entries.emplace(key, Entry{now, 0});
    std::fprintf(m_out, "lanli-server: %s from %s%s%s\n", kind.c_str(), key.second.c_str(), detail.empty() ? "" : ": ",
                 detail.c_str());
    std::fflush(m_out);
}

void RefusalLog::flush()
{
    std::lock_guard lock(m_lock);
    flushOver(Clock::now(), false);
}

void RefusalLog::flushOver(Clock::time_point now, bool all)
{
    // Walks the whole map at most once a second, however fast events arrive.
    if (!all && now - m_lastFlush < std::chrono::seconds(1))
        return;
    m_lastFlush = now;
    bool wrote = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!all && now - it->second.start < m_window) {
            ++it;
            continue;
        }
        // Five events in one window give the first line, then "4 more"; a single event ends
        // without a second line.
        if (it->second.uncounted > 0) {
            std::fprintf(m_out, "lanli-server: %s from %s: %d more in the last %lld s\n", it->first.first.c_str(),
                         it->first.second.c_str(), it->second.uncounted,
                         (long long)std::chrono::duration_cast<std::chrono::seconds>(now - it->second.start).count());
            wrote = true;
        }
        it = m_entries.erase(it);
    }
    if (wrote)
        std::fflush(m_out);
}

}   // namespace httpconn
