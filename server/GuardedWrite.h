#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>
#include <memory>

class SqliteDb;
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

    // A statement holding client fragments (already rewritten), allowed to
    // change table only. Throws MethodError with the refusal or SQLite's message.
    void run(const QString &table, const QString &sql, const QVariantList &params = {});
    // select count(*) from table where (where), under the same guard.
    qint64 count(const QString &table, const QString &where, const QVariantList &params = {});
    // The keys of the rows of table that where selects, under the same guard.
    QVector<qint64> keys(const QString &table, const QString &key, const QString &where, const QVariantList &params = {});

    void commit();

    // The dialect rewriter with its refusal as a method error.
    static QString rewritten(const QString &fragment);

private:
    SqliteDb &m_db;
    bool m_done = false;
};
