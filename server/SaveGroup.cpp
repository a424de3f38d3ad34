#include "SaveGroup.h"

#include "KeptReads.h"
#include "SqlGuard.h"
#include "StatementCache.h"

using Clock = std::chrono::steady_clock;

struct SaveGroup::Part {
    const std::function<bool(SqliteDb &)> *work;
    SqlGuard::OnBehalf::Deadline deadline;   // its request's budget
    Clock::time_point asked;
    bool kept = false;
    std::exception_ptr thrown{};
    std::optional<SqliteError> failure{};
    bool done = false;
    bool leads = false;   // handed the connection: runs the parts from now on
    // Each save is woken for its own answer or turn alone: a crowd woken
    // for every change would spend more than the saves themselves.
    std::condition_variable wake{};
};

SaveGroup::SaveGroup(SqliteDb db) : m_db(std::move(db))
{
    m_db.statementCache().setCapacity(keptStatements());
    // The operator and the numbering every save reads, as long as nothing
    // else writes them.
    m_db.keepReadsOf(KeptReads::tablesOfAllKinds());
    // Each save's savepoint keeps the pages it changes as they were, to be
    // undone alone: in memory, as a file of its own they cost each save
    // more than its writes.
    m_db.exec(QStringLiteral("pragma temp_store=memory"));
    m_db.exec(QStringLiteral("pragma cache_size=-%1").arg(pageCacheKiB()));
}

SaveGroup::~SaveGroup()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_writerWake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
}

std::optional<SqliteError> SaveGroup::run(const std::function<bool(SqliteDb &)> &part)
{
    Part own{&part, SqlGuard::OnBehalf::current(), Clock::now()};
    std::unique_lock guard(m_lock);
    m_waiting.push_back(&own);
    if (m_held)
        m_lastMet = own.asked;
    else if (crowded(own.asked))
        wakeWriter();
    // Whoever holds the connection runs this part, or hands it on to this save.
    if (m_held)
        own.wake.wait(guard, [&] { return own.done || own.leads; });
    if (!own.done) {
        m_held = true;
        hold(guard, own);
    }
    if (own.thrown)
        std::rethrow_exception(own.thrown);
    return own.failure;
}

void SaveGroup::hold(std::unique_lock<std::mutex> &guard, Part &own)
{
    runGroups(guard, mostMembers(), &own);
    // Answered: the parts still waiting go to the account set's thread
    // while saves meet, else the next waiting save runs them from here on.
    m_held = false;
    if (m_waiting.empty())
        return;
    if (crowded(Clock::now()))
        wakeWriter();
    if (!m_held) {
        m_held = true;
        m_waiting.front()->leads = true;
        m_waiting.front()->wake.notify_one();
    }
}

void SaveGroup::wakeWriter()
{
    if (!m_writer.joinable()) {
        try {
            m_writer = std::thread([this] { write(); });
        } catch (const std::system_error &) {
            return;   // the saves go on leading each other
        }
    }
    m_held = true;
    m_writerTurn = true;
    m_writerWake.notify_one();
}

void SaveGroup::write()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        // The connection is held for this thread by wakeWriter.
        m_writerWake.wait(guard, [&] { return m_stopping || m_writerTurn; });
        if (!m_writerTurn)
            return;
        runGroups(guard, crowdMostMembers(), nullptr);
        m_writerTurn = false;
        m_held = false;
    }
}

void SaveGroup::runGroups(std::unique_lock<std::mutex> &guard, int most, const Part *until)
{
    while (until ? !until->done : (!m_waiting.empty() || m_open)) {
        // A group ends when nobody waits any more, or when it is full.
        const bool full = m_open && (int(m_group.size()) >= most || Clock::now() - m_openedAt >= longestOpen());
        if (m_waiting.empty() || full) {
            guard.unlock();
            std::optional<SqliteError> failure;
            try {
                if (m_open && m_db.inTransaction())
                    m_db.commitWrite();
            } catch (const SqliteError &e) {
                failure = e;
            }
            endGroup(failure);
            guard.lock();
            continue;
        }
        Part *p = m_waiting.front();
        m_waiting.pop_front();
        guard.unlock();
        runPart(*p);
        guard.lock();
    }
}

void SaveGroup::runPart(Part &p)
{
    if (!m_open) {
        try {
            m_db.beginWrite();
        } catch (...) {
            p.thrown = std::current_exception();
            std::lock_guard guard(m_lock);
            p.done = true;
            p.wake.notify_one();
            return;
        }
        m_open = true;
        m_openedAt = Clock::now();
    }
    m_group.push_back(&p);
    SqlGuard::OnBehalf budget(p.deadline);
    SqlGuard::excludeWait(Clock::now() - p.asked);
    try {
        p.kept = (*p.work)(m_db);
    } catch (...) {
        p.thrown = std::current_exception();
        p.kept = false;
    }
    // A failure that ended the whole transaction (a full disk, say) took
    // the group's saves before this one with it.
    if (!m_db.inTransaction())
        endGroup(SqliteError(QStringLiteral("事务已中止：%1").arg(m_db.errorMessage())));
}

void SaveGroup::endGroup(std::optional<SqliteError> failure)
{
    // A commit that failed leaves the transaction open: it is rolled back,
    // and the turn of the account set's writes handed on.
    m_db.rollbackWrite();
    m_open = false;
    std::lock_guard guard(m_lock);
    for (Part *p : m_group) {
        if (p->kept)
            p->failure = failure;
        p->done = true;
        p->wake.notify_one();
    }
    m_group.clear();
}
