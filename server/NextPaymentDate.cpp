/*
 * Works out a customer's next payment date from a bill's day and keeps the record in step with it.
 * follow either writes the date counted from the latest bill, first saving the earlier one in the
 * base table, or restores that saved date when no bill is left. An invalid QDate means throughout
 * that the stored date stays.
 */
#include "NextPaymentDate.h"

#include "LatestBill.h"
#include "SqliteDb.h"

#include <cmath>

namespace {

// The months between payments of kinds 1..15.
int monthsOf(int chargeType)
{
    if (chargeType >= 1 && chargeType <= 12)
        return chargeType;
    switch (chargeType) {
    case 13:
        return 18;
    case 14:
        return 24;
    case 15:
        return 36;
    default:
        return 0;
    }
}

} // namespace

QDate NextPaymentDate::after(const QDate &billDate, int chargeType, double cycleDays)
{
    if (!billDate.isValid() || !std::isfinite(cycleDays) || cycleDays <= 0 || cycleDays != std::floor(cycleDays))
        return {};
    // Kind 0 counts plain days; more than 36600 of them, about a hundred years, give no date.
    if (chargeType == 0)
        return cycleDays > 36600 ? QDate() : billDate.addDays(qint64(cycleDays));
    const int months = monthsOf(chargeType);
    if (months == 0 || cycleDays > 31)
        return {};
    // Months are added to the first of the month, so a short month cannot shift the result; the
    // day is cut to the month's length last. A bill of 2024-01-31 with kind 1 and cycledays 31
    // gives 2024-02-01 here, then 2024-02-29.
    const QDate first = QDate(billDate.year(), billDate.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), qMin(int(cycleDays), first.daysInMonth()));
}

void NextPaymentDate::follow(SqliteDb &db, const QString &customer, qint64 latest)
{
    SqliteStatement c = db.prepare(QStringLiteral(
        "select companyid, chargetype, cycledays from aa_company where tablecode = ? order by companyid limit 1"));
    c.bind(1, customer);
    if (!c.step())
        return;
    const qint64 companyId = c.integer(0);
    // Without the exists test, a customer with no saved date would have his date set to null by
    // the empty subquery.
    if (latest == 0) {
        // A customer no bill ever moved keeps what he has.
        SqliteStatement back = db.prepare(QStringLiteral(
            "update aa_company set nextdate = (select b.nextdate from %1 b where b.companyid = aa_company.companyid) "
            "where companyid = ? and exists (select 1 from %1 b where b.companyid = aa_company.companyid)")
                                              .arg(baseTable()));
        back.bind(1, companyId);
        back.run();
        return;
    }
    if (c.isNull(1) || c.isNull(2))
        return;
    const QDate next = nextFor(c, 1, LatestBill::dayOf(db, latest));
    if (!next.isValid())
        return;
    // The date before the first bill that moves it, for a customer whose
    // date no write has named since the server keeps it.
    keepBase(db, companyId, false);
    // Must come after keepBase, which copies the date from this same record.
    SqliteStatement up = db.prepare(QStringLiteral("update aa_company set nextdate = ? where companyid = ?"));
    up.bindAll({next.toString(Qt::ISODate), companyId});
    up.run();
}

QDate NextPaymentDate::nextFor(const SqliteStatement &st, int at, const QString &day)
{
    if (st.isNull(at) || st.isNull(at + 1))
        return {};
    return after(QDate::fromString(day, Qt::ISODate), int(st.integer(at)), st.value(at + 1).toDouble());
}

void NextPaymentDate::written(SqliteDb &db, qint64 companyId) { keepBase(db, companyId, true); }

void NextPaymentDate::keepBase(SqliteDb &db, qint64 companyId, bool replace)
{
    // One statement for both uses: a row already kept is overwritten when replace is set, else
    // left alone. The conflict clause needs a unique key on companyid in the base table; a
    // companyid not on file inserts nothing.
    SqliteStatement st = db.prepare(QStringLiteral("insert into %1 (companyid, nextdate) select companyid, nextdate "
                                                   "from aa_company where companyid = ? on conflict(companyid) do %2")
                                        .arg(baseTable(), replace ? QStringLiteral("update set nextdate = excluded.nextdate")
                                                                  : QStringLiteral("nothing")));
    st.bind(1, companyId);
    st.run();
}
