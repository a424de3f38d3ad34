#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class AccountDb;
class CustomerWrite;
class SqliteDb;

// The generic single-table writes of the client (AA_Insert1, AA_Update1,
// AA_Delete1). Each runs in one transaction under a guard that lets the
// statements change only the named table.
class DataWriter
{
public:
    struct Result {
        QString error;    // empty: done; else the duplicate message
        qint64 newId = 0;
    };

    // The server's own rules around one write, run in its transaction:
    // before sees the keys of the rows an update or delete matches, after
    // the rows as the write left them. A text they return refuses the write
    // and rolls it back.
    // done runs last, outside the guard but in the transaction: the
    // operation log's line is stored with the write or not at all.
    struct Checks {
        std::function<QString(SqliteDb &, const QVector<qint64> &)> before;
        std::function<QString(SqliteDb &)> after;
        std::function<void(SqliteDb &)> done;
    };

    explicit DataWriter(AccountDb &db, Checks checks = {}) : m_db(db), m_checks(std::move(checks)) {}

    // [table, columns, values, DuplicateWhere, label, key column]
    Result insert(const QStringList &request);
    // [table, set-list, key where, DuplicateWhere, key where]; a key where
    // that matches no row is an error
    Result update(const QStringList &request);
    // [table, where]; an empty where removes every row
    Result remove(const QStringList &request);

    static QString duplicateMessage(const QString &label, const QString &duplicateWhere);

    static QString missingRow() { return QStringLiteral("记录不存在或已被删除！"); }

private:
    // What runs last in the transaction: done, after what the server keeps
    // of a write of customers (CustomerWrite) when the table is theirs.
    std::function<void(SqliteDb &)> last(const QString &table, const CustomerWrite &write, const QVector<qint64> &rows) const;

    AccountDb &m_db;
    Checks m_checks;
};
