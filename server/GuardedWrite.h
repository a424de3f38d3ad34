#pragma once

#include "SqliteDb.h"

#include <QString>
#include <QVariantList>
#include <QVector>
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
    explicit GuardedWrite(SqliteDb &db);
    ~GuardedWrite();
    GuardedWrite(const GuardedWrite &) = delete;
    GuardedWrite &operator=(const GuardedWrite &) = delete;

    SqliteDb &db() { return m_db; }

    // A statement holding client fragments, compiled before the write's turn
    // (compile): the refusal or SQLite's message of its compiling waits in
    // it for the point of the write where the statement runs, so a write
    // answers as if it had been compiled there.
    struct Statement {
        QString table;
        int ownSelects = 0;
        std::unique_ptr<SqliteStatement> compiled;
        QString error;           // the method error it answers, when compiled is empty
        bool knownPass = false;  // passed the guard before (RewriteCache): compiled without it
    };
    // Compiled under the guard that lets it change table only, with
    // ownSelects SELECTs of the server's own (SqlGuard::clientStatement).
    // With reusable, a statement that passed the guard before for the same
    // table is compiled without it, as the server's own are, and its
    // verdict kept when it passes (for the texts a write sends again and
    // again: see RewriteCache for why the verdict may be kept).
    static Statement compile(SqliteDb &db, const QString &table, const QString &sql, int ownSelects,
                             bool reusable = false);
    // Runs a compiled statement in this write (under its guard again, or
    // within the request's budget alone when it passed before). Throws
    // MethodError with the refusal or SQLite's message.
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

    void commit();

    // The dialect rewriter with its refusal as a method error.
    static QString rewritten(const QString &fragment);

private:
    // work on st with params bound, under its guard again.
    template <typename Work>
    auto within(Statement &st, const QVariantList &params, Work work);

    SqliteDb &m_db;
    bool m_done = false;
};
