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

void LatestBill::billAdded(SqliteDb &db, qint64 saleId)
{
    const QString customer = customerOf(db, saleId);
    // A bill entered late, dated before the latest, leaves the customer's record.
    if (!customer.isEmpty() && of(db, customer) == saleId)
        takeUp(db, customer, saleId);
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
