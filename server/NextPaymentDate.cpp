#include "NextPaymentDate.h"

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
    if (chargeType == 0)
        return cycleDays > 36600 ? QDate() : billDate.addDays(qint64(cycleDays));
    const int months = monthsOf(chargeType);
    if (months == 0 || cycleDays > 31)
        return {};
    const QDate first = QDate(billDate.year(), billDate.month(), 1).addMonths(months);
    return QDate(first.year(), first.month(), qMin(int(cycleDays), first.daysInMonth()));
}

void NextPaymentDate::moveOn(SqliteDb &db, qint64 saleId)
{
    // The customer's latest other bill by a seek down the (companyno,
    // billdate) index: stored dates are ISO texts, which sort as the dates
    // do, so the order needs no date() around the column.
    SqliteStatement bill = db.prepare(QStringLiteral(
        "select c.companyid, c.chargetype, c.cycledays, date(s.billdate), "
        "(select date(o.billdate) from ss_sale o where o.companyno = s.companyno and o.saleid <> s.saleid "
        "and ifnull(o.billstate, 0) <> 2 order by o.billdate desc limit 1) "
        "from ss_sale s join aa_company c on c.tablecode = s.companyno where s.saleid = ? order by c.companyid limit 1"));
    bill.bind(1, saleId);
    if (!bill.step() || bill.isNull(1) || bill.isNull(2))
        return;
    const QDate day = QDate::fromString(bill.text(3), Qt::ISODate);
    const QDate latestOther = QDate::fromString(bill.text(4), Qt::ISODate);
    if (latestOther.isValid() && day < latestOther)
        return;
    const QDate next = after(day, int(bill.integer(1)), bill.value(2).toDouble());
    if (!next.isValid())
        return;
    SqliteStatement up = db.prepare(QStringLiteral("update aa_company set nextdate = ? where companyid = ?"));
    up.bindAll({next.toString(Qt::ISODate), bill.integer(0)});
    up.run();
}
