#pragma once

#include <QDate>
#include <QString>

class SqliteDb;

// The server keeps a customer's next payment date (aa_company.nextdate):
// after a new bill of the customer is saved, the date moves on from the
// bill's date by the customer's payment kind (chargetype) and its days or
// day of the month (cycledays):
//
//   kind 0 (固定天数):        the bill's date plus cycledays days;
//   kinds 1..15 (固定每月日期 .. 固定三年日期): day cycledays of the month
//       1, 2, .. 11, 12, 18, 24 or 36 months after the bill's month, the
//       last day of that month when it is shorter (day 31 in a 30-day
//       month, 29 or 30 in February).
//
// cycledays 0 (no days, no day of the month), a kind outside 0..15, a day
// of the month that is no whole number from 1 to 31, or fractional days
// leave nextdate as it is; so does a bill dated before another of the
// customer's bills that is not voided: entering an old paper receipt late
// does not pull the next payment back into the past.
class NextPaymentDate
{
public:
    // The next date after a payment on billDate; invalid when the rule
    // leaves the stored date as it is.
    static QDate after(const QDate &billDate, int chargeType, double cycleDays);

    // Moves the next date of the bill's customer on, inside the bill's
    // transaction. Does nothing for a customer number not on file.
    static void moveOn(SqliteDb &db, qint64 saleId);
};
