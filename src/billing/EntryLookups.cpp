/*
 * Gathers the choice lists and defaults of bill entry into one EntryLookups value. Names turns a
 * server table into one list, and LoadEntryLookups calls it per list before it reads the print
 * styles from the local database. A failed fetch leaves just its own list empty.
 */
#include "EntryLookups.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "platform/localdb/LocalDb.h"

namespace {

// Names of a table in name order; with a flag column, the last flagged
// name becomes the default.
QStringList Names(const QString &table, const QString &where, QString *defaultName = nullptr)
{
    QStringList out;
    const QString fields = defaultName ? QStringLiteral("name,defaultflag") : QStringLiteral("name");
    auto fetched = FetchDataSet(0, table, fields, QStringLiteral("name asc"), 1, where);
    if (!fetched)
        return out;
    rpc::DataSet &rows = *fetched;
    for (rows.first(); !rows.eof(); rows.next()) {
        out << rows.text(QStringLiteral("name"));
        // Later flagged rows overwrite earlier ones: with A and C flagged among A, B, C, the
        // default is C.
        if (defaultName && rows.boolean(QStringLiteral("defaultflag")))
            *defaultName = out.last();
    }
    return out;
}

} // namespace

EntryLookups LoadEntryLookups(const localdb::LocalDb *print)
{
    EntryLookups l;
    const QString staff = QStringLiteral("aa_staff");
    // LIKE matches any part of the type, so a staff member typed 主管会计 is listed as supervisor and
    // as accountant.
    l.supervisors = Names(staff, QStringLiteral("type like '%主管%'"));
    l.accountants = Names(staff, QStringLiteral("type like '%会计%'"));
    l.payees = Names(staff, QStringLiteral("type like '%收款人%'"));
    l.chargeTypes = Names(QStringLiteral("aa_chargetype"), QString(), &l.defaultChargeType);
    l.departments = Names(QStringLiteral("aa_department"), QString());
    l.remarks = Names(QStringLiteral("aa_remark"), QString(), &l.defaultRemark);
    if (print) {
        try {
            for (const localdb::LocalRow &r :
                 print->query(QStringLiteral("select RecID,stylename from PrintConfig order by defaultstyle asc,RecID asc")))
                l.printStyles.push_back({r.value(0).toInt(), r.value(1).toString()});
        } catch (const localdb::LocalDbError &) {
            // Styles added before the error are dropped too, so the list is never partial.
            l.printStyles.clear();
        }
    }
    return l;
}
