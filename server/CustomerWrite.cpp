/*
 * Takes a snapshot of customers' next dates before a write; done, called after it, compares them
 * with the stored ones and reports to NextPaymentDate those the write changed or named.
 */
#include "CustomerWrite.h"

#include "NameCodes.h"
#include "NextPaymentDate.h"
#include "SqliteDb.h"

#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("aa_company");
const QString kKey = QStringLiteral("companyid");

// The customers' next dates as stored, by companyid.
QHash<qint64, QVariant> nextDates(SqliteDb &db, const QVector<qint64> &companyIds)
{
    QHash<qint64, QVariant> out;
    SqliteStatement st = db.prepare(QStringLiteral("select nextdate from aa_company where companyid = ?"));
    for (qint64 id : companyIds) {
        // A stepped statement takes no new binding until it is reset.
        sqlite3_reset(st.handle());
        st.bind(1, id);
        if (st.step())
            out.insert(id, st.value(0));
    }
    return out;
}

} // namespace

CustomerWrite::CustomerWrite(SqliteDb &db, const QVector<qint64> &companyIds) : m_nextBefore(nextDates(db, companyIds)) {}

void CustomerWrite::done(SqliteDb &db, const QVector<qint64> &companyIds, bool nextDateNamed) const
{
    NameCodes::fillMissing(db, kTable, kKey, companyIds);
    const QHash<qint64, QVariant> after = nextDates(db, companyIds);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto before = m_nextBefore.constFind(it.key());
        // An id absent from the snapshot counts as changed, so a default-constructed object
        // reports every customer found.
        if (nextDateNamed || before == m_nextBefore.cend() || before.value() != it.value())
            NextPaymentDate::written(db, it.key());
    }
}
