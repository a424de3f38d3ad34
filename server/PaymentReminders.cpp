/*
 * Builds the condition for due customers and counts the rows it matches through DataReader.
 */
#include "PaymentReminders.h"

#include "AccountDb.h"
#include "DataReader.h"

QString PaymentReminders::dueCondition(int daysAhead)
{
    // Style 23 drops the time of day, so a date of today gives 0. With 3 days ahead, differences
    // up to 3 match, past ones included.
    const QString days = QStringLiteral("datediff(d,convert(nvarchar,getdate(),23),nextdate)");
    return QStringLiteral(" nextdate is not null and (%1 between 0 and %2 or %1<0)").arg(days).arg(daysAhead);
}

int PaymentReminders::daysAhead(AccountDb &db)
{
    bool ok = false;
    const int ahead = db.setting(QStringLiteral("jfahead")).trimmed().toInt(&ok);
    return ok ? ahead : 0;
}

qint64 PaymentReminders::dueCount(AccountDb &db)
{
    DataReader::Request r;
    r.mode = 2;
    r.from = QStringLiteral("v_aa_company a");
    r.fields = QStringLiteral("*");
    r.order = QStringLiteral("nextdate asc");
    r.where = dueCondition(daysAhead(db));
    return DataReader(db).counts(r).records;
}
