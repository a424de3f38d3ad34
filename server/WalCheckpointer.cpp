#include "WalCheckpointer.h"

#include "SqliteDb.h"

#include <QFileInfo>
#include <cstdio>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

// Without enough new pages the thread still looks now and then: a log left
// long by reads that have ended since starts over without another commit.
constexpr auto kIdleLook = std::chrono::milliseconds(250);
// After a gate that did not empty, the reads have this long before the next.
constexpr auto kGatePause = std::chrono::milliseconds(700);
// Each look may copy pages and sync the file; saves that never pause would
// otherwise have it sync after every commit.
constexpr auto kLeastBetween = std::chrono::milliseconds(50);
// The pages at most that the log is started over with still to copy.
constexpr int kLeftUnderTurn = 200;

struct Checkpoint {
    int rc = SQLITE_OK;
    int logPages = 0;
    int copiedPages = 0;
};

}   // namespace

WalCheckpointer::WalCheckpointer(const QString &path, std::shared_ptr<WriteTurn> writeTurn)
    : m_path(path), m_turn(std::move(writeTurn))
{
    bool given = false;
    const int faultAt = qEnvironmentVariableIntValue("LANLI_TEST_CHECKPOINTER_FAULT", &given);
    if (given)
        m_faultAt = faultAt;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
}

void WalCheckpointer::fail(const QString &why)
{
    {
        std::lock_guard guard(m_lock);
        m_failed = true;
        m_gateClosed = false;
    }
    m_gateOpen.notify_all();
    std::fprintf(stderr,
                 "lanli-server: the checkpointer of %s stopped: %s; each commit copies the write-ahead log from now on\n",
                 qPrintable(QFileInfo(m_path).fileName()), qPrintable(why));
    std::fflush(stderr);
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_gateClosed = false;
    }
    m_wake.notify_all();
    m_readsDone.notify_all();
    m_gateOpen.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool WalCheckpointer::committed(int pages)
{
    if (m_failed.load(std::memory_order_relaxed))
        return false;
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        wake = m_pages < checkpointPages() && pages >= checkpointPages();
        m_pages = pages;
        m_committedSinceLook = true;
    }
    if (wake)
        m_wake.notify_one();
    return true;
}

WalCheckpointer::Read::Read(WalCheckpointer *owner) : m_owner(owner)
{
    std::unique_lock lock(m_owner->m_lock);
    // Bounded: a read made while its thread holds the writers' turn, which
    // the checkpointer may be waiting for, still goes on.
    m_owner->m_gateOpen.wait_for(lock, longGate(), [this] { return !m_owner->m_gateClosed; });
    ++m_owner->m_reads;
}

WalCheckpointer::Read::~Read()
{
    if (!m_owner)
        return;
    bool last = false;
    {
        std::lock_guard guard(m_owner->m_lock);
        last = --m_owner->m_reads == 0;
    }
    if (last)
        m_owner->m_readsDone.notify_all();
}

void WalCheckpointer::run()
{
    // Whatever stops the thread, the commits take over the log.
    try {
        if (m_faultAt == 0)
            throw SqliteError(QStringLiteral("disk I/O error (test fault)"), SQLITE_IOERR);
        SqliteDb db(m_path, SqliteDb::Mode::ReadWrite);
        // A connection learns that the file is in WAL mode from its first read.
        db.scalar(QStringLiteral("select count(*) from sqlite_master"));
        loop(db);
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QStringLiteral("unknown failure"));
    }
}

void WalCheckpointer::loop(SqliteDb &db)
{
    // Nothing here waits: what cannot be done now is tried again later.
    sqlite3_busy_timeout(db.handle(), 0);
    // Busy or locked is the file in use, tried again later; any other
    // failure is the connection's, and ends the thread.
    auto checkpoint = [&](int mode) {
        Checkpoint c;
        c.rc = sqlite3_wal_checkpoint_v2(db.handle(), nullptr, mode, &c.logPages, &c.copiedPages);
        if (m_faultAt > 0 && ++m_checkpoints >= m_faultAt)
            c.rc = SQLITE_IOERR;
        const int primary = c.rc & 0xff;
        if (primary != SQLITE_OK && primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
            throw SqliteError(c.rc == SQLITE_IOERR && m_faultAt > 0 ? QStringLiteral("disk I/O error (test fault)")
                                                                     : db.errorMessage(),
                              c.rc);
        return c;
    };

    // Starting the log over needs every page copied and no read on the log;
    // it takes the writers' turn so no save meets a locked file, and what
    // is left to copy then is only what the saves added since the passive
    // copy. The next commit writes the log from its start again, over the
    // file's own pages: a log cut to nothing would have each commit's pages
    // given to the file afresh, which costs the commits more than the
    // writes themselves.
    auto startOver = [&] {
        std::lock_guard turn(*m_turn);
        return checkpoint(SQLITE_CHECKPOINT_RESTART).rc == SQLITE_OK;
    };
    // Once the saves pause; a read still on the log leaves it for a later look.
    auto cutBack = [&] {
        std::lock_guard turn(*m_turn);
        checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
    };
    const QString logFile = m_path + QStringLiteral("-wal");
    Clock::time_point nextGate = Clock::now();
    Clock::time_point lastLook = Clock::now();

    for (;;) {
        bool quiet = false;
        std::this_thread::sleep_until(lastLook + kLeastBetween);
        {
            std::unique_lock lock(m_lock);
            m_wake.wait_for(lock, kIdleLook, [this] { return m_stop || m_pages >= checkpointPages(); });
            if (m_stop)
                return;
            m_pages = 0;
            quiet = !m_committedSinceLook;
            m_committedSinceLook = false;
        }
        lastLook = Clock::now();
        const Checkpoint copied = checkpoint(SQLITE_CHECKPOINT_PASSIVE);
        if (quiet && copied.rc == SQLITE_OK && copied.copiedPages == copied.logPages &&
            QFileInfo(logFile).size() > keptLogBytes()) {
            cutBack();
            continue;
        }
        // A short log the writers start over by themselves once it is all
        // copied and unread; a long one is started over here.
        if (copied.rc != SQLITE_OK || copied.logPages < startOverPages())
            continue;
        if (copied.copiedPages == copied.logPages) {
            // The saves go on meanwhile: what they added is copied again
            // before their turn is taken.
            const Checkpoint again = checkpoint(SQLITE_CHECKPOINT_PASSIVE);
            if (again.rc == SQLITE_OK && again.logPages - again.copiedPages <= kLeftUnderTurn && startOver())
                continue;
        }
        if (Clock::now() < nextGate)
            continue;

        // Reads hold the log: new ones wait while the old ones end.
        const bool large = copied.logPages >= largeLogPages();
        bool emptied = false;
        {
            std::unique_lock lock(m_lock);
            m_gateClosed = true;
            emptied =
                m_readsDone.wait_for(lock, large ? longGate() : shortGate(), [this] { return m_stop || m_reads == 0; });
        }
        if (emptied) {
            // Copied while the saves go on, until what they add meanwhile
            // is little: that much is left for the step under their turn.
            for (int round = 0; round < 8; ++round) {
                const Checkpoint c = checkpoint(SQLITE_CHECKPOINT_PASSIVE);
                if (c.rc != SQLITE_OK || c.logPages - c.copiedPages <= kLeftUnderTurn)
                    break;
            }
            // A short read on a writing connection may still be under way.
            for (int attempt = 0; attempt < 20 && !startOver(); ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            nextGate = Clock::now() + kGatePause;
        }
        {
            std::lock_guard guard(m_lock);
            m_gateClosed = false;
        }
        m_gateOpen.notify_all();
    }
}
