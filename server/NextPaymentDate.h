#pragma once

#include <QDate>
#include <QString>

class SqliteDb;
class SqliteStatement;

// The server keeps a customer's next payment date (aa_company.nextdate): it
// is the date his payment kind (chargetype) and its days or day of the month
// (cycledays) give after the day of his latest bill that stands
// (LatestBill):
//
//   kind 0 (固定天数):        the bill's date plus cycledays days;
//   kinds 1..15 (固定每月日期 .. 固定三年日期): day cycledays of the month
//       1, 2, .. 11, 12, 18, 24 or 36 months after the bill's month, the
//       last day of that month when it is shorter (day 31 in a 30-day
//       month, 29 or 30 in February).
//
// cycledays 0 (no days, no day of the month), a kind outside 0..15, a day
// of the month that is no whole number from 1 to 31, or fractional days
// give no date: the stored one stays. The date follows whenever the
// customer's latest bill or its day changes: a bill saved, modified,
// imported, voided, un-voided or deleted; entering an old paper receipt
// late does not pull it back into the past, and an audit moves nothing.
//
// With no bill of his left standing, the customer goes back to the date he
// had before bills moved it: the date the operator or an import last wrote
// (written), or, where none was written since the server keeps it, the one
// he had when a bill first moved it. A date the operator writes stays until
// a bill moves it again.
class NextPaymentDate
{
public:
    // The next date after a payment on billDate; invalid when the rule
    // leaves the stored date as it is.
    static QDate after(const QDate &billDate, int chargeType, double cycleDays);

    // The customer's latest bill that stands is now latest (0: none is
    // left), inside the bill's transaction. Does nothing for a customer
    // number not on file.
    static void follow(SqliteDb &db, const QString &customer, qint64 latest);

    // The operator or an import wrote the customer's next date: the date
    // he now has is the one he goes back to.
    static void written(SqliteDb &db, qint64 companyId);

    // The date follow writes, for a customer whose latest bill is of day
    // ("yyyy-MM-dd"), read from his record's chargetype and cycledays at
    // columns at and at + 1 of st; invalid when his date stays.
    static QDate nextFor(const SqliteStatement &st, int at, const QString &day);
    // The customer's date before his first bill moved it is kept, unless
    // it is kept already: follow's first step where it writes a date.
    static void keepFirst(SqliteDb &db, qint64 companyId) { keepBase(db, companyId, false); }

    // The server's own table of those dates, which no client statement reads.
    static QString baseTable() { return QStringLiteral("xt_nextdatebase"); }

private:
    // The customer's date as he has it now becomes the one he goes back
    // to; without replace only when none is kept yet.
    static void keepBase(SqliteDb &db, qint64 companyId, bool replace);
};
