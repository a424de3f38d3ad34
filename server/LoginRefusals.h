#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <chrono>
#include <mutex>

// Refused logins for the system log without a line per attempt: a flood of
// wrong passwords would otherwise fill the log (and keep the file busy). The
// first refusal of a staff member from an address for a reason is written at
// once; the ones after it within the minute are counted, and their count
// goes into one line when the minute is over. So a key writes at most one
// line a minute.
class LoginRefusals
{
public:
    using Clock = std::chrono::steady_clock;
    struct Line {
        int accountSetId = 0;
        int staffId = 0;
        QString text;
    };

    explicit LoginRefusals(std::chrono::seconds window = std::chrono::minutes(1)) : m_window(window) {}

    // A refusal now; returns the lines to write: this refusal's when it
    // opens a new minute, and the counts of minutes that are over.
    QVector<Line> refused(int accountSetId, int staffId, const QString &peer, const QString &reason,
                          Clock::time_point now = Clock::now());
    // The counts of minutes that are over (of every minute with all), to
    // write; looked at no more than once a second unless all.
    QVector<Line> due(Clock::time_point now = Clock::now(), bool all = false);

private:
    struct Entry {
        int accountSetId = 0;
        int staffId = 0;
        QString peer;
        QString reason;
        Clock::time_point windowStart;
        int uncounted = 0;   // refusals of the window not in the log yet
    };
    void collect(QVector<Line> &out, Clock::time_point now, bool all);
    static QString countLine(const Entry &e, std::chrono::seconds window);

    std::chrono::seconds m_window;
    std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    Clock::time_point m_lastLook;
};
