/*
 * Runs the SQL of one write inside a transaction or savepoint that the constructor opens and the
 * destructor undoes unless commit came first. Text holding client fragments is compiled under an
 * SqlGuard bound to one table. A reusable text that passed before skips the guard and runs under a
 * Budget instead: prepared looks the verdict up, within acts on it and records new ones. An
 * SqliteError from these statements leaves as a MethodError.
 */
#include "GuardedWrite.h"

#include "MethodError.h"
#include "RewriteCache.h"
#include "SqlDialect.h"
#include "SqlGuard.h"

#include <sqlite3.h>

namespace {

// The guard's own reason comes first, since a refused statement also surfaces as an SqliteError,
// whose message need not name the rule it broke.
QString failure(const SqlGuard &guard, const SqliteError &e)
{
    if (!guard.refusal().isEmpty())
        return QStringLiteral("操作被拒绝：%1").arg(guard.refusal());
    return QStringLiteral("保存失败：%1").arg(e.message());
}

// A statement that passed the guard before runs within what the guard would
// give it beside the verdict: the request's budget and the bound on texts.
class Budget
{
public:
    explicit Budget(sqlite3 *db)
        : m_db(db), m_deadline(std::chrono::steady_clock::now() + SqlGuard::budget())
    {
        // With the request's budget already spent the handler is called at every VM instruction
        // rather than every 500, so even a tiny statement is stopped.
        sqlite3_progress_handler(m_db, SqlGuard::requestBudgetSpent() ? 1 : 500, &Budget::progress, this);
        // sqlite3_limit returns the old bound, which the destructor puts back because the
        // connection outlives this object.
        m_lengthBefore = sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, SqlGuard::maxTextBytes());
    }
    ~Budget()
    {
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_lengthBefore);
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    // SQLite holds this object's address until the destructor runs; a copy would clear the handler
    // while the first is still in use.
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;

    bool stopped() const { return m_stopped; }

private:
    static int progress(void *self)
    {
        auto *b = static_cast<Budget *>(self);
        if (!SqlGuard::requestBudgetSpent() && std::chrono::steady_clock::now() < b->m_deadline)
            return 0;
        // A non-zero return interrupts the statement; the flag lets within tell that from SQLite's
        // other errors.
        b->m_stopped = true;
        return 1;
    }

    sqlite3 *m_db;
    std::chrono::steady_clock::time_point m_deadline;
    int m_lengthBefore = 0;
    bool m_stopped = false;
};

} // namespace

GuardedWrite::GuardedWrite(SqliteDb &db, Scope scope) : m_db(db), m_scope(scope)
{
    if (m_scope == Scope::Transaction)
        m_db.beginWrite();
    else
        m_db.beginPart();
}

GuardedWrite::~GuardedWrite()
{
    if (m_done)
        return;
    if (m_scope == Scope::Transaction)
        m_db.rollbackWrite();
    else
        m_db.undoPart();
}

GuardedWrite::Statement GuardedWrite::prepared(const QString &table, const QString &sql, int ownSelects, bool reusable,
                                               QVariantList bound, std::shared_ptr<std::atomic<bool>> verdict)
{
    // Text that is not reusable never counts as passed. The acquire load pairs with the release
    // store in within.
    const bool passed =
        reusable && ((verdict && verdict->load(std::memory_order_acquire)) || RewriteCache::passed(table, ownSelects, sql));
    return Statement{table, ownSelects, sql, std::move(bound), reusable, passed, std::move(verdict)};
}

template <typename Work>
auto GuardedWrite::within(Statement &st, const QVariantList &params, Work work)
{
    // The call's values, then the statement's own.
    const auto bindBoth = [&](SqliteStatement &s) {
        s.bindAll(params);
        // SQLite numbers parameters from 1, so with two values in params the statement's own start
        // at 3.
        s.bindAll(st.bound, int(params.size()) + 1);
    };
    if (st.passed) {
        // Kept apart from the run below: a failed compile has changed nothing and may be tried
        // again under the guard, while a failed run throws and is not repeated.
        std::optional<SqliteStatement> kept;
        try {
            kept.emplace(m_db.prepare(st.sql));
        } catch (const SqliteError &) {
            // Compiled again under the guard below, which tells why.
        }
        if (kept) {
            Budget budget(m_db.handle());
            try {
                bindBoth(*kept);
                return work(*kept);
            } catch (const SqliteError &e) {
                if (budget.stopped())
                    throw MethodError(QStringLiteral("操作被拒绝：%1").arg(SqlGuard::stoppedText()));
                throw MethodError(QStringLiteral("保存失败：%1").arg(e.message()));
            }
        }
    }
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, st.table);
    guard.clientStatement(st.ownSelects);
    try {
        SqliteStatement compiled = m_db.prepare(st.sql);
        if (st.reusable) {
            // Noted once compiled and before the run, so a later failure such as a broken
            // constraint does not lose the verdict. st.passed stays as it was.
            RewriteCache::notePassed(st.table, st.ownSelects, st.sql);
            if (st.verdict)
                st.verdict->store(true, std::memory_order_release);
        }
        bindBoth(compiled);
        return work(compiled);
    } catch (const SqliteError &e) {
        throw MethodError(failure(guard, e));
    }
}

void GuardedWrite::run(Statement &st, const QVariantList &params)
{
    within(st, params, [](SqliteStatement &s) { s.run(); });
}

qint64 GuardedWrite::count(Statement &st, const QVariantList &params)
{
    return within(st, params, [](SqliteStatement &s) { return s.step() ? s.integer(0) : qint64(0); });
}

void GuardedWrite::run(const QString &table, const QString &sql, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(0);
    try {
        SqliteStatement st = m_db.prepare(sql);
        st.bindAll(params);
        st.run();
    } catch (const SqliteError &e) {
        throw MethodError(failure(guard, e));
    }
}

QString GuardedWrite::countSql(const QString &table, const QString &where)
{
    // The two-argument arg fills both places in one pass, so a %1 inside where, as in like '%1',
    // is left alone.
    return QStringLiteral("select count(*) from %1 where (%2)").arg(table, where);
}

qint64 GuardedWrite::count(const QString &table, const QString &where, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(1);
    try {
        return m_db.scalar(countSql(table, where), params).toLongLong();
    } catch (const SqliteError &e) {
        throw MethodError(failure(guard, e));
    }
}

QVector<qint64> GuardedWrite::keys(const QString &table, const QString &key, const QString &where, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(1);
    try {
        SqliteStatement st = m_db.prepare(QStringLiteral("select %1 from %2 where (%3)").arg(key, table, where));
        st.bindAll(params);
        QVector<qint64> out;
        while (st.step())
            out.append(st.integer(0));
        return out;
    } catch (const SqliteError &e) {
        throw MethodError(failure(guard, e));
    }
}

void GuardedWrite::commit()
{
    if (m_scope == Scope::Transaction)
        m_db.commitWrite();
    else
        m_db.keepPart();
    // Reached only if the commit did not throw; otherwise the destructor still undoes the write.
    m_done = true;
}

QString GuardedWrite::rewritten(const QString &fragment)
{
    try {
        return RewriteCache::rewritten(fragment);
    } catch (const SqlDialectError &e) {
        throw MethodError(e.message());
    }
}
