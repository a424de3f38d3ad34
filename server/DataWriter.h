#pragma once

#include <QString>
#include <QStringList>

class AccountDb;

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

    explicit DataWriter(AccountDb &db) : m_db(db) {}

    // [table, columns, values, DuplicateWhere, label, key column]
    Result insert(const QStringList &request);
    // [table, set-list, key where, DuplicateWhere, key where]
    Result update(const QStringList &request);
    // [table, where]; an empty where removes every row
    Result remove(const QStringList &request);

    static QString duplicateMessage(const QString &label, const QString &duplicateWhere);

private:
    AccountDb &m_db;
};
