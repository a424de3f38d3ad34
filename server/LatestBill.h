#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

class SqliteDb;

// A customer's latest bill that stands: of his bills that are not voided,
// the one of the latest day and, of one day, the one entered last (the
// highest saleid). Only the day of billdate counts. Bill entry sends the day
// alone, the import the date as the sheet gives it, a time of day included
// ("2024-05-01 08:30:00"), and it is stored so; ordered by the text, such a
// bill would outrank every bill entered after it on that day.
//
// What the customer's record keeps of that bill follows it in the write's
// transaction whenever a write changes which bill it is or changes that
// bill: his current meter readings (CurrentReadings) and his next payment
// date (NextPaymentDate). A write that leaves his latest bill as it was, as
// an audit or an old paper receipt entered late, leaves both.
class LatestBill
{
public:
    // Before a write to a stored bill: a modification, a void, an un-void or
    // a delete.
    LatestBill(SqliteDb &db, qint64 saleId);
    // After that write, in its transaction.
    void follow(SqliteDb &db);

    // A new bill as stored: its customer (companyno), its day (the day of
    // billdate, as day() writes it) and the readings of its lines
    // (CurrentReadings::addLine).
    struct NewBill {
        qint64 saleId = 0;
        QString customer;
        QString day;
        QHash<int, QVariant> readings;
    };
    // After a new bill is stored.
    static void billAdded(SqliteDb &db, const NewBill &bill);

    // The customer's latest bill that stands, 0 when he has none.
    static qint64 of(SqliteDb &db, const QString &customer);
    // The day of a bill, "yyyy-MM-dd"; empty for none.
    static QString dayOf(SqliteDb &db, qint64 saleId);
    // The day of billdate of the bills named alias, as the order and the
    // index over it write it.
    static QString day(const QString &alias);

private:
    static QString customerOf(SqliteDb &db, qint64 saleId);
    // The new latest bill of customer is saleId: his record follows it.
    static void takeUp(SqliteDb &db, const QString &customer, qint64 saleId);

    qint64 m_saleId;
    QString m_customer;
    qint64 m_latestBefore = 0;
    QString m_dayBefore;   // of m_latestBefore
    QHash<int, QVariant> m_starts;
};
