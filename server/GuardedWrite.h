#pragma once

#include "SqliteDb.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

class SqlGuard;

// One transaction of a write that spans several tables. Each client fragment
// runs under its own guard that lets it change only the table it is meant
// for; the server's own statements run unguarded. Whatever fails rolls the
// whole write back, so a request is stored entirely or not at all.
class GuardedWrite
{
public:
    // The write's own transaction, in the account set's write turn; or a
    // savepoint in a transaction open already (a save among the saves that
    // share one, SaveGroup), whose commit is the group's.
    enum class Scope { Transaction, Savepoint };
    explicit GuardedWrite(SqliteDb &db, Scope scope = Scope::Transaction);
    ~GuardedWrite();
    GuardedWrite(const GuardedWrite &) = delete;
    GuardedWrite &operator=(const GuardedWrite &) = delete;

    SqliteDb &db() { return m_db; }

    // A statement holding client fragments, made ready before the write's
    // turn (prepared) and run in it. Compiled under its guard when it runs,
    // as any client statement is; one that passed that guard before (the
    // texts a write sends again and again: see RewriteCache for why the
    // verdict may be kept) is taken from the connection's kept statements
    // (compiled once, without the guard, as the server's own statements
    // are) and runs within the request's budget and the guard's bound on
    // texts.
    struct Statement {
        QString table;
        int ownSelects = 0;
        QString sql;
        QVariantList bound;    // its parameters; a client's values only as prepared (LiteralList)
        bool reusable = false;
        bool passed = false;   // its verdict was kept before the turn
        // Where the text it was made from keeps its verdict (BillPlan's
        // column lists), looked at before RewriteCache and set with it.
        std::shared_ptr<std::atomic<bool>> verdict;
    };
    // A statement allowed to change table only, with ownSelects SELECTs of
    // the server's own (SqlGuard::clientStatement). With reusable its text
    // is one whose verdict may be kept.
    static Statement prepared(const QString &table, const QString &sql, int ownSelects, bool reusable,
                              QVariantList bound = {}, std::shared_ptr<std::atomic<bool>> verdict = nullptr);
    // Runs a prepared statement in this write, after params (its own bound
    // values follow them). Throws MethodError with the refusal or SQLite's message.
    void run(Statement &st, const QVariantList &params = {});
    // The same for a count: its first column.
    qint64 count(Statement &st, const QVariantList &params = {});

    // A statement holding client fragments (already rewritten), allowed to
    // change table only. Throws MethodError with the refusal or SQLite's message.
    void run(const QString &table, const QString &sql, const QVariantList &params = {});
    // select count(*) from table where (where), under the same guard.
    qint64 count(const QString &table, const QString &where, const QVariantList &params = {});
    // The keys of the rows of table that where selects, under the same guard.
    QVector<qint64> keys(const QString &table, const QString &key, const QString &where, const QVariantList &params = {});
    // The text of the count for where.
    static QString countSql(const QString &table, const QString &where);

    // Ends the write kept: commits its transaction, or ends its savepoint
    // for the group's commit.
    void commit();
    bool committed() const { return m_done; }

    // A write of the server's own made outside any other (a log line, a
    // password): in the account set's write turn as every write is, for a
    // save holds the turn, not SQLite's busy time-out, for its transaction,
    // and a write beside it that waited on the time-out could wait out the
    // time-out behind saves that follow one another. Inside a write it is
    // part of that write.
    template <typename Write>
    static void alone(SqliteDb &db, Write write)
    {
        if (db.inTransaction()) {
            write();
            return;
        }
        GuardedWrite w(db);
        write();
        w.commit();
    }

    // The dialect rewriter with its refusal as a method error.
    static QString rewritten(const QString &fragment);

private:
    // work on st with params bound, under its guard again.
    template <typename Work>
    auto within(Statement &st, const QVariantList &params, Work work);

    SqliteDb &m_db;
    Scope m_scope;
    bool m_done = false;
};
