#pragma once

#include "SqliteDb.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The bill saves of one account set, on a writing connection of their own
// that stays warm from save to save: its pages and compiled statements are
// its own, and no other connection's commit empties its cache between two
// saves, as it would on the connection of whichever method worker a save
// happens to run on.
//
// Saves that come while one is under way go on in its transaction, each in
// a savepoint of its own, instead of committing apart: saves side by side
// share one commit (its log writes and its pages), each is stored whole or
// not at all, and one refused leaves the others as they are. The save that
// holds the connection runs the waiting ones' parts itself, one after the
// other, within each one's own request budget, so the transaction never
// waits for a thread to wake; each save is answered on its own thread once
// its group's commit is done. Should that commit fail, every save of the
// group is told so and none is stored. A group takes no more saves once it
// has mostMembers() or has been open longestOpen(): its saves wait for their
// answers briefly and the account set's other writes get their turn.
//
// Saves that meet (one comes while another holds the connection) go, for
// a while after, to a thread of the account set's own that runs every part
// and commits every crowdMostMembers(). The connection's pages and
// statements then stay warm on one core instead of moving with each group
// to whichever save leads it, and a group's saves are answered a few at a
// time rather than all at once, so their operators come back apart and the
// connection is not left idle while they are all away. A save alone runs on
// its own thread as above, with no thread to wake.
class SaveGroup
{
public:
    // Every save of the account set runs on db: its kept statements are
    // the texts of all kinds of save (entry's and the import's alike).
    explicit SaveGroup(SqliteDb db);
    ~SaveGroup();
    SaveGroup(const SaveGroup &) = delete;
    SaveGroup &operator=(const SaveGroup &) = delete;

    // Runs part on the group's connection inside the open transaction
    // (begun for it when none is open), perhaps on another save's thread or
    // the account set's own.
    // part writes within a savepoint of its own (GuardedWrite with
    // Scope::Savepoint) and returns whether what it wrote is to be kept.
    // Returns once that is committed, or with why it is not: the commit's
    // failure, or that of a statement that ended the whole transaction.
    // What part throws, or beginning the transaction, reaches the caller.
    // The time a part waits for its turn is no part of its request's budget.
    std::optional<SqliteError> run(const std::function<bool(SqliteDb &)> &part);

    // The saves waiting for their part to run.
    int waiting()
    {
        std::lock_guard guard(m_lock);
        return int(m_waiting.size());
    }

    // Whether a save or the account set's thread holds the connection.
    bool holding()
    {
        std::lock_guard guard(m_lock);
        return m_held;
    }

    static constexpr int mostMembers() { return 16; }
    static constexpr int keptStatements() { return 128; }
    static constexpr std::chrono::milliseconds longestOpen() { return std::chrono::milliseconds(20); }
    // The saves of one commit while saves meet, and how long after two met
    // the account set's thread runs them.
    static constexpr int crowdMostMembers() { return 3; }
    static constexpr std::chrono::milliseconds crowdSpan() { return std::chrono::milliseconds(50); }
    // Every bill goes into the tables' indexes where its customer, number
    // and day put it, across the whole of each index: their pages are kept
    // here rather than read again from the file save after save.
    static constexpr int pageCacheKiB() { return 8 * 1024; }

private:
    struct Part;
    // The holder of the connection runs the parts waiting, in groups, until
    // its own is answered.
    void hold(std::unique_lock<std::mutex> &guard, Part &own);
    // The account set's thread: runs the waiting parts while saves meet.
    void write();
    // Runs the waiting parts in groups of at most most until none waits.
    void runGroups(std::unique_lock<std::mutex> &guard, int most, const Part *until);
    bool crowded(std::chrono::steady_clock::time_point now) const { return now - m_lastMet < crowdSpan(); }
    void wakeWriter();
    void runPart(Part &p);
    // The open group ends, committed when something of it is to be kept.
    void endGroup(std::optional<SqliteError> failure);

    SqliteDb m_db;
    std::mutex m_lock;
    bool m_held = false;   // a save, or the account set's thread, runs the parts
    std::chrono::steady_clock::time_point m_lastMet{};   // when a save last came while one ran
    std::thread m_writer;   // started when saves first meet
    std::condition_variable m_writerWake;
    bool m_writerTurn = false;   // the connection is held for m_writer
    bool m_stopping = false;
    std::deque<Part *> m_waiting;
    // Touched by the holder only.
    std::vector<Part *> m_group;   // the parts of the open transaction
    bool m_open = false;
    std::chrono::steady_clock::time_point m_openedAt;
};
