#pragma once

#include <QHash>
#include <QVariant>
#include <QVector>

class SqliteDb;

// A write of customers by the operator (the customer editor and list) or by
// the import, and what the server keeps of it in the same transaction: a
// customer left without 助记码 gets the one the editor would give him from
// his name, and a next payment date the write set becomes the one he goes
// back to when no bill of his stands (NextPaymentDate).
class CustomerWrite
{
public:
    // Before a write that adds customers.
    CustomerWrite() = default;
    // Before a write that changes these customers.
    CustomerWrite(SqliteDb &db, const QVector<qint64> &companyIds);

    // After the write, outside the guard of its client statements. With
    // nextDateNamed the write named every customer's next date; without it,
    // a date counts as written where it changed (every date of a new customer).
    void done(SqliteDb &db, const QVector<qint64> &companyIds, bool nextDateNamed = false) const;

private:
    QHash<qint64, QVariant> m_nextBefore;
};
