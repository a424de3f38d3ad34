#include "LatestBill.h"

#include "CurrentReadings.h"
#include "NextPaymentDate.h"
#include "SqliteDb.h"

LatestBill::LatestBill(SqliteDb &db, qint64 saleId) : m_saleId(saleId), m_customer(customerOf(db, saleId))
{
    if (m_customer.isEmpty())
        return;
    m_latestBefore = of(db, m_customer);
    m_dayBefore = dayOf(db, m_latestBefore);
    m_starts = CurrentReadings::starts(db, saleId);
}

void LatestBill::follow(SqliteDb &db)
{
    if (!m_customer.isEmpty()) {
        const qint64 latest = of(db, m_customer);
        if (m_latestBefore == m_saleId && latest != m_saleId)
            CurrentReadings::goBack(db, m_customer, m_starts, latest);
        else if (latest != 0 && (latest != m_latestBefore || latest == m_saleId))
            CurrentReadings::take(db, m_customer, latest);
        // The next date hangs on the day alone: a modification of the
        // latest bill that keeps its day keeps a date typed since.
        if (latest != m_latestBefore || dayOf(db, latest) != m_dayBefore)
            NextPaymentDate::follow(db, m_customer, latest);
    }
    const QString now = customerOf(db, m_saleId);
    if (!now.isEmpty() && now != m_customer && of(db, now) == m_saleId)
        takeUp(db, now, m_saleId);
}

void LatestBill::billAdded(SqliteDb &db, const NewBill &bill)
{
    if (bill.customer.isEmpty())
        return;
    // His record and whether the bill is now his latest, in one look-up. A
    // number no customer record has is left at once: neither the readings'
    // update nor the date's would find a row to change.
    static const QString look =
        QStringLiteral("select c.companyid, c.chargetype, c.cycledays, "
                       "exists (select 1 from %1 b where b.companyid = c.companyid), "
                       "(select saleid from ss_sale where companyno = ?1 and ifnull(billstate, 0) <> 2 "
                       "order by %2 desc, saleid desc limit 1) "
                       "from aa_company c where c.tablecode = ?1 order by c.companyid limit 1")
            .arg(NextPaymentDate::baseTable(), day(QString()));
    SqliteStatement c = db.prepare(look);
    c.bind(1, bill.customer);
    // A bill entered late, dated before the latest, leaves the customer's record.
    if (!c.step() || c.isNull(4) || c.integer(4) != bill.saleId)
        return;
    const qint64 companyId = c.integer(0);
    const QDate next = NextPaymentDate::nextFor(c, 1, bill.day);
    if (next.isValid() && c.integer(3) == 0)
        NextPaymentDate::keepFirst(db, companyId);
    // The readings and the date in one update.
    CurrentReadings::store(db, bill.customer, bill.readings, companyId, next);
}

void LatestBill::takeUp(SqliteDb &db, const QString &customer, qint64 saleId)
{
    CurrentReadings::take(db, customer, saleId);
    NextPaymentDate::follow(db, customer, saleId);
}

QString LatestBill::day(const QString &alias)
{
    return QStringLiteral("substr(%1billdate, 1, 10)").arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}

qint64 LatestBill::of(SqliteDb &db, const QString &customer)
{
    // A seek down the index over (companyno, day, saleid), however many
    // bills the customer has (AccountSchema).
    return db
        .scalar(QStringLiteral("select saleid from ss_sale where companyno = ? and ifnull(billstate, 0) <> 2 "
                               "order by %1 desc, saleid desc limit 1")
                    .arg(day(QString())),
                {customer})
        .toLongLong();
}

QString LatestBill::dayOf(SqliteDb &db, qint64 saleId)
{
    if (saleId == 0)
        return QString();
    return db.scalar(QStringLiteral("select %1 from ss_sale where saleid = ?").arg(day(QString())), {saleId}).toString();
}

QString LatestBill::customerOf(SqliteDb &db, qint64 saleId)
{
    return db.scalar(QStringLiteral("select companyno from ss_sale where saleid = ?"), {saleId}).toString();
}
