#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class SqliteDb;

// The server keeps a customer's current meter readings (aa_company.s_curqty1
// .. s_curqty6), which bill entry starts the next bill's 上月计数 from, as it
// keeps his next payment date: they are the 本月计数 of the water lines
// (defaultname 水费1 .. 水费6) of his latest bill that is not voided, latest
// by bill date and then by entry. Whenever a write changes which bill that
// is, or changes that bill itself, the readings of the fees it bills follow
// it, in the write's transaction; a fee the bill has no line of keeps its
// reading. When the bill that was latest is voided, deleted, moved to
// another customer or dated back, the fees go back to the readings of the
// bill now latest, and a fee that bill has no line of to where the former
// one started (its 上月计数).
class CurrentReadings
{
public:
    // Before a write to a stored bill: what it may change.
    CurrentReadings(SqliteDb &db, qint64 saleId);
    // After the write, in its transaction.
    void follow(SqliteDb &db);

    // After a new bill is stored.
    static void billAdded(SqliteDb &db, qint64 saleId);

    // The customer's latest bill that is not voided, 0 when he has none.
    static qint64 latestBill(SqliteDb &db, const QString &customer);

private:
    static QString customerOf(SqliteDb &db, qint64 saleId);
    // The readings of each water fee n on the bill: its 本月计数, or with
    // starts its 上月计数.
    static QHash<int, QVariant> readings(SqliteDb &db, qint64 saleId, bool starts);
    static void store(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &readings);
    void settle(SqliteDb &db, const QString &customer, qint64 latestBefore);

    qint64 m_saleId;
    QString m_customer;
    qint64 m_latestBefore = 0;
    QHash<int, QVariant> m_starts;
};
