#include "CurrentReadings.h"

#include "SqliteDb.h"

#include <QRegularExpression>
#include <QStringList>

CurrentReadings::CurrentReadings(SqliteDb &db, qint64 saleId) : m_saleId(saleId), m_customer(customerOf(db, saleId))
{
    if (m_customer.isEmpty())
        return;
    m_latestBefore = latestBill(db, m_customer);
    m_starts = readings(db, saleId, true);
}

void CurrentReadings::follow(SqliteDb &db)
{
    if (!m_customer.isEmpty())
        settle(db, m_customer, m_latestBefore);
    const QString now = customerOf(db, m_saleId);
    if (!now.isEmpty() && now != m_customer && latestBill(db, now) == m_saleId)
        store(db, now, readings(db, m_saleId, false));
}

void CurrentReadings::billAdded(SqliteDb &db, qint64 saleId)
{
    const QString customer = customerOf(db, saleId);
    // A bill entered late, dated before the latest, leaves the readings.
    if (!customer.isEmpty() && latestBill(db, customer) == saleId)
        store(db, customer, readings(db, saleId, false));
}

void CurrentReadings::settle(SqliteDb &db, const QString &customer, qint64 latestBefore)
{
    const qint64 latest = latestBill(db, customer);
    if (latestBefore == m_saleId && latest != m_saleId) {
        // The bill that was latest no longer is: each fee goes back to
        // where it started, or to the reading of the bill now latest.
        QHash<int, QVariant> back = m_starts;
        if (latest != 0)
            back.insert(readings(db, latest, false));
        store(db, customer, back);
    } else if (latest != 0 && (latest != latestBefore || latest == m_saleId)) {
        store(db, customer, readings(db, latest, false));
    }
}

qint64 CurrentReadings::latestBill(SqliteDb &db, const QString &customer)
{
    // A seek down the (companyno, billdate, saleid) index, however many
    // bills the customer has.
    return db
        .scalar(QStringLiteral("select saleid from ss_sale where companyno = ? and ifnull(billstate, 0) <> 2 "
                               "order by billdate desc, saleid desc limit 1"),
                {customer})
        .toLongLong();
}

QString CurrentReadings::customerOf(SqliteDb &db, qint64 saleId)
{
    return db.scalar(QStringLiteral("select companyno from ss_sale where saleid = ?"), {saleId}).toString();
}

QHash<int, QVariant> CurrentReadings::readings(SqliteDb &db, qint64 saleId, bool starts)
{
    static const QRegularExpression waterFee(QStringLiteral("^水费([1-6])$"));
    SqliteStatement st =
        db.prepare(QStringLiteral("select defaultname, %1 from ss_saledetail where saleid = ? order by saledetailid")
                       .arg(starts ? QStringLiteral("lastqty") : QStringLiteral("curqty")));
    st.bind(1, saleId);
    QHash<int, QVariant> out;
    while (st.step()) {
        const QRegularExpressionMatch m = waterFee.match(st.text(0).trimmed());
        // The first line of a fee counts, as bill entry loads it into its row.
        if (m.hasMatch() && !st.isNull(1) && !out.contains(m.captured(1).toInt()))
            out.insert(m.captured(1).toInt(), st.value(1));
    }
    return out;
}

void CurrentReadings::store(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &readings)
{
    if (readings.isEmpty())
        return;
    QStringList assignments;
    QVariantList values;
    for (int n = 1; n <= 6; ++n) {
        if (!readings.contains(n))
            continue;
        assignments << QStringLiteral("s_curqty%1 = ?").arg(n);
        values << readings.value(n);
    }
    values << customer;
    SqliteStatement st = db.prepare(
        QStringLiteral("update aa_company set %1 where tablecode = ?").arg(assignments.join(QStringLiteral(", "))));
    st.bindAll(values);
    st.run();
}
