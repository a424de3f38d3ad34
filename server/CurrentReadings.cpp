#include "CurrentReadings.h"

#include "SqliteDb.h"

#include <QRegularExpression>
#include <QStringList>

QHash<int, QVariant> CurrentReadings::starts(SqliteDb &db, qint64 saleId) { return readings(db, saleId, true); }

void CurrentReadings::take(SqliteDb &db, const QString &customer, qint64 saleId)
{
    store(db, customer, readings(db, saleId, false));
}

void CurrentReadings::goBack(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &starts, qint64 latest)
{
    // Each fee goes back to where it started, or to the reading of the bill now latest.
    QHash<int, QVariant> back = starts;
    if (latest != 0)
        back.insert(readings(db, latest, false));
    store(db, customer, back);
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
