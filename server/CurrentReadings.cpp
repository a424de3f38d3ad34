#include "CurrentReadings.h"

#include "SqliteDb.h"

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

void CurrentReadings::addLine(QHash<int, QVariant> &readings, const QString &defaultName, const QVariant &reading)
{
    // The water fees are 水费1 .. 水费6; a name is compared trimmed.
    const QString name = defaultName.trimmed();
    if (name.size() != 3 || name[0] != QChar(0x6C34) || name[1] != QChar(0x8D39) || name[2] < QLatin1Char('1') ||
        name[2] > QLatin1Char('6'))
        return;
    const int n = name[2].unicode() - '0';
    // The first line of a fee counts, as bill entry loads it into its row.
    if (reading.isValid() && !readings.contains(n))
        readings.insert(n, reading);
}

QHash<int, QVariant> CurrentReadings::readings(SqliteDb &db, qint64 saleId, bool starts)
{
    SqliteStatement st = db.prepare(
        starts
            ? QStringLiteral("select defaultname, lastqty from ss_saledetail where saleid = ? order by saledetailid")
            : QStringLiteral("select defaultname, curqty from ss_saledetail where saleid = ? order by saledetailid"));
    st.bind(1, saleId);
    QHash<int, QVariant> out;
    while (st.step())
        addLine(out, st.text(0), st.value(1));
    return out;
}

void CurrentReadings::store(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &readings,
                            qint64 companyId, const QDate &nextDate)
{
    if (readings.isEmpty() && !nextDate.isValid())
        return;
    QVariantList values;
    if (readings.isEmpty()) {
        SqliteStatement st = db.prepare(QStringLiteral("update aa_company set nextdate = ? where companyid = ?"));
        st.bindAll({nextDate.toString(Qt::ISODate), companyId});
        st.run();
        return;
    }
    QString sql = QStringLiteral("update aa_company set ");
    for (int n = 1; n <= 6; ++n) {
        const auto it = readings.constFind(n);
        if (it == readings.constEnd())
            continue;
        if (!values.isEmpty())
            sql += QStringLiteral(", ");
        sql += QStringLiteral("s_curqty") + QChar(u'0' + n) + QStringLiteral(" = ?");
        values << *it;
    }
    // Every record of the number takes the readings; the date is the one
    // record's, the others keep theirs.
    if (nextDate.isValid()) {
        sql += QStringLiteral(", nextdate = case when companyid = ? then ? else nextdate end");
        values << companyId << nextDate.toString(Qt::ISODate);
    }
    sql += QStringLiteral(" where tablecode = ?");
    values << customer;
    SqliteStatement st = db.prepare(sql);
    st.bindAll(values);
    st.run();
}
