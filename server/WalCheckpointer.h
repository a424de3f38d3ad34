#pragma once

#include "SqliteDb.h"
#include "WriteTurn.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Keeps the write-ahead log of one file small without a save ever waiting
// for a read. A thread of its own copies the log into the file (a passive
// checkpoint, which waits for nobody) once the commits have added enough
// pages, and starts the log over when every page is copied and no read
// still looks at it, taking the writers' turn only for that short step.
// That step syncs the log and the file (a few milliseconds each on a
// virtual disk) while no save goes on, so it waits until the log holds
// startOverPages(): started over every thousand pages, five operators
// saving lost a tenth of their rate to it.
//
// A read that runs on and on keeps the log from starting over. When the
// log has grown past startOverPages() and reads still hold it, new reads
// wait at a gate (briefly: a fraction of a read's budget while the log is
// moderate, up to the budget when it has grown large) so the old ones can
// end; the saves go on meanwhile.
//
// A log that reads let grow keeps its size on disk while the saves go on:
// the writers write it again from its start, over blocks the file already
// has. Once a look finds that no commit came since the one before, a log
// file larger than keptLogBytes() is cut back, under the writers' turn.
// Cut back by the commit that starts the log over (SQLite's size limit),
// the freeing of a few hundred megabytes held that save and every save
// behind it for a tenth of a second and more.
//
// Should its thread or its own connection fail, it says so on the server's
// log (standard error) and stops looking after the log: committed() answers
// false from then on, and the committing connections copy the log
// themselves as SQLite does by default (SqliteDb::onLogGrowth), so the log
// keeps its bound with nobody's thread, and the commit that starts it over
// cuts its file back to SqliteDb::cutLogBytes(). The gate stays open.
class WalCheckpointer
{
public:
    WalCheckpointer(const QString &path, std::shared_ptr<WriteTurn> writeTurn);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // From the log hook of a commit: the log now holds pages pages. False
    // when this checkpointer has stopped and the commit is to copy the log.
    bool committed(int pages);
    bool failed() const { return m_failed.load(); }

    // One read on a connection to the file, for as long as it lives.
    class Read
    {
    public:
        explicit Read(WalCheckpointer *owner);
        ~Read();
        Read(Read &&other) noexcept : m_owner(other.m_owner) { other.m_owner = nullptr; }
        Read(const Read &) = delete;
        Read &operator=(const Read &) = delete;
        Read &operator=(Read &&) = delete;

    private:
        WalCheckpointer *m_owner;
    };
    Read read() { return Read(this); }

    static constexpr int checkpointPages() { return SqliteDb::checkpointPages(); }
    // Within the log index's first block (4,062 frames): a read still
    // finds a page of the log with one look.
    static constexpr int startOverPages() { return 4 * checkpointPages(); }
    // A log this long makes new reads wait up to a read's whole budget.
    static constexpr int largeLogPages() { return 16 * checkpointPages(); }
    static constexpr std::chrono::milliseconds shortGate() { return std::chrono::milliseconds(300); }
    static constexpr std::chrono::milliseconds longGate() { return std::chrono::milliseconds(2500); }
    // Twice what the log holds when started over, at the account sets' 4 KiB pages.
    static constexpr qint64 keptLogBytes() { return 32 * 1024 * 1024; }

private:
    void run();
    void loop(SqliteDb &db);
    void fail(const QString &why);

    QString m_path;
    std::shared_ptr<WriteTurn> m_turn;

    std::mutex m_lock;
    std::condition_variable m_wake;        // the thread: enough pages, or stop
    std::condition_variable m_readsDone;   // the thread: the last read ended
    std::condition_variable m_gateOpen;    // reads waiting at the gate
    int m_pages = 0;
    bool m_committedSinceLook = false;
    int m_reads = 0;
    bool m_gateClosed = false;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    // For the tests: the checkpointer's connection fails at its nth
    // checkpoint (0: when it opens), as a disk error would make it.
    int m_faultAt = -1;
    int m_checkpoints = 0;
    std::thread m_thread;
};
