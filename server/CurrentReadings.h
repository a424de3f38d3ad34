#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

class SqliteDb;

// The server keeps a customer's current meter readings (aa_company.s_curqty1
// .. s_curqty6), which bill entry starts the next bill's 上月计数 from: they
// are the 本月计数 of the water lines (defaultname 水费1 .. 水费6) of his
// latest bill that stands (LatestBill says which bill that is and when it
// changes). A fee the bill has no line of keeps its reading. When the bill
// that was latest is voided, deleted, moved to another customer or dated
// back, the fees go back to the readings of the bill now latest, and a fee
// that bill has no line of to where the former one started (its 上月计数).
class CurrentReadings
{
public:
    // The readings a bill started from, per water fee n: its 上月计数.
    static QHash<int, QVariant> starts(SqliteDb &db, qint64 saleId);
    // The customer's readings become those of the bill.
    static void take(SqliteDb &db, const QString &customer, qint64 saleId);
    // The bill that was latest, which started from starts, no longer is;
    // latest is the bill that now is, 0 for none.
    static void goBack(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &starts, qint64 latest);

    // A line of a bill, taken in the order of its lines (saledetailid), into
    // the readings of the bill: reading is its 本月计数 (or 上月计数), invalid
    // for a null one.
    static void addLine(QHash<int, QVariant> &readings, const QString &defaultName, const QVariant &reading);
    // The customer's readings become readings; with nextDate valid the
    // record companyId, one of his, takes that as next payment date in the
    // same update.
    static void store(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &readings, qint64 companyId = 0,
                      const QDate &nextDate = QDate());

private:
    // The readings of each water fee n on the bill: its 本月计数, or with
    // starts its 上月计数.
    static QHash<int, QVariant> readings(SqliteDb &db, qint64 saleId, bool starts);
};
