#include "CurrentReadings.h"

#include "SqliteDb.h"

#include <QStringList>
#include <array>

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

namespace {

// The update of the readings of the fees in mask (bit n - 1 for fee n), with
// the next date or without: made once, as a save writes one of them.
const QString &storeSql(int mask, bool withDate)
{
    static const std::array<QString, 128> texts = [] {
        std::array<QString, 128> out;
        for (int m = 0; m < 64; ++m)
            for (int date = 0; date < 2; ++date) {
                QStringList assignments;
                for (int n = 1; n <= 6; ++n)
                    if (m & (1 << (n - 1)))
                        assignments << QStringLiteral("s_curqty%1 = ?").arg(n);
                // Every record of the number takes the readings; the date
                // is the one record's, the others keep theirs.
                if (date)
                    assignments << QStringLiteral("nextdate = case when companyid = ? then ? else nextdate end");
                out[size_t(m * 2 + date)] = QStringLiteral("update aa_company set %1 where tablecode = ?")
                                                .arg(assignments.join(QStringLiteral(", ")));
            }
        return out;
    }();
    return texts[size_t(mask * 2 + (withDate ? 1 : 0))];
}

// A date as Qt::ISODate writes it.
QString isoText(const QDate &day)
{
    if (day.year() < 1000 || day.year() > 9999)
        return day.toString(Qt::ISODate);
    return QString::number(day.year()) + QLatin1Char('-') +
           QString::number(day.month()).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
           QString::number(day.day()).rightJustified(2, QLatin1Char('0'));
}

}   // namespace

void CurrentReadings::store(SqliteDb &db, const QString &customer, const QHash<int, QVariant> &readings,
                            qint64 companyId, const QDate &nextDate)
{
    if (readings.isEmpty() && !nextDate.isValid())
        return;
    if (readings.isEmpty()) {
        SqliteStatement st = db.prepare(QStringLiteral("update aa_company set nextdate = ? where companyid = ?"));
        st.bindAll({isoText(nextDate), companyId});
        st.run();
        return;
    }
    QVariantList values;
    int mask = 0;
    for (int n = 1; n <= 6; ++n) {
        const auto it = readings.constFind(n);
        if (it == readings.constEnd())
            continue;
        mask |= 1 << (n - 1);
        values << *it;
    }
    if (nextDate.isValid())
        values << companyId << isoText(nextDate);
    values << customer;
    SqliteStatement st = db.prepare(storeSql(mask, nextDate.isValid()));
    st.bindAll(values);
    st.run();
}
