/*
 * Turns the dialog's conditions into one SQL WHERE fragment and supplies the lists its drop-downs
 * offer. Defaults gives the starting state, and ComposeAdvancedQueryWhere appends date ranges,
 * text conditions and bill state in a fixed order. Arrays and switch cases here are indexed by the
 * header's enums, so reordering an enum means reordering them too. For the lists, SourceOf names
 * table, field and filter, and ReadConditionItems fetches the values.
 */
#include "AdvancedQuery.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"

const QStringList &AdvancedQueryStateCaptions()
{
    // The order must match the states array in ComposeAdvancedQueryWhere, since the same index
    // selects from both.
    static const QStringList items{QStringLiteral("全部业务"), QStringLiteral("待审核业务"), QStringLiteral("已审核业务"),
                                   QStringLiteral("已作废业务")};
    return items;
}

AdvancedQueryConditions AdvancedQueryConditions::Defaults(const QDate &today)
{
    AdvancedQueryConditions c;
    const QDate first(today.year(), today.month(), 1);
    // Unticked ranges get dates as well, so ticking one later starts from a usable range. For
    // 2024-03-15 each runs from 2024-03-01 to 2024-03-15.
    for (Range &r : c.ranges) {
        r.from = first;
        r.to = today;
    }
    c.ranges[RangeBillDate].ticked = true;
    c.stateTicked = true;
    c.state = 0;
    return c;
}

namespace {

QString DateOf(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The fragment of a text condition with its quoted text t.
QString TextFragment(int condition, const QString &t)
{
    // Indexed directly by condition, so the entries must follow enum values 0 to 4, CondBillCode
    // to CondCompanyNo.
    static const char *const plain[] = {"a.billcode", "a.opname", "a.empname", "a.zfname", "a.companyno"};
    switch (condition) {
    case CondBillCode:
    case CondIssuer:
    case CondAuditor:
    case CondVoider:
    case CondCompanyNo:
        // In '%%2%' the outer percent signs are SQL wildcards and %2 is the placeholder: A12 as
        // bill code gives " and a.billcode like '%A12%'". Passing both values in one arg call
        // matters, because chained calls would also replace a "%2" that came in with the column or
        // text.
        return QStringLiteral(" and %1 like '%%2%'").arg(QLatin1String(plain[condition]), t);
    case CondCompanyName:
        // Joined with + rather than arg, so percent signs in the text cannot be taken for
        // placeholders.
        return QStringLiteral(" and (a.companyname like '%") + t + QStringLiteral("%')");
    case CondLinkman:
        return QStringLiteral(" and (a.linkman like '%") + t + QStringLiteral("%')");
    case CondAddress:
        return QStringLiteral(" and (a.adr like '%") + t + QStringLiteral("%')");
    case CondPayee:
        return QStringLiteral(" and a.skrname like '%") + t + QStringLiteral("%'");
    case CondDepartment:
        return QStringLiteral(" and a.departmentname like '%") + t + QStringLiteral("%'");
    case CondPaymentMethod:
        return QStringLiteral(" and a.skfsname like '%") + t + QStringLiteral("%'");
    case CondManager:
        return QStringLiteral(" and a.zgname like '%") + t + QStringLiteral("%'");
    case CondAccountant:
        return QStringLiteral(" and a.kjname like '%") + t + QStringLiteral("%'");
    default:
        return {};
    }
}

} // namespace

QString ComposeAdvancedQueryWhere(const AdvancedQueryConditions &c)
{
    // Always true, so each later fragment can simply begin with " and ", and the result stays
    // valid SQL when nothing is ticked.
    QString where = QStringLiteral(" 1=1 ");
    // In the order of QueryDateRange.
    static const char *const fields[] = {"billdate", "empdate", "zfdate"};
    for (int i = 0; i < QueryDateRangeCount; ++i) {
        // Style 23 turns the column into yyyy-mm-dd text, which sorts like the date itself. It
        // also drops the time of day, so a bill of 18:00 on the last day still falls inside the
        // range.
        const AdvancedQueryConditions::Range &r = c.ranges[size_t(i)];
        if (!r.ticked)
            continue;
        where += QStringLiteral(" and convert(nvarchar,a.%1,23)>='%2' and convert(nvarchar,a.%1,23)<='%3'")
                     .arg(QLatin1String(fields[i]), DateOf(r.from), DateOf(r.to));
    }
    for (int i = 0; i < QueryTextConditionCount; ++i) {
        const AdvancedQueryConditions::Text &t = c.texts[size_t(i)];
        // An empty text is skipped because like '%%' would still exclude rows where the column is
        // NULL. Quoting happens here, once; TextFragment inserts what it gets unchanged.
        if (t.ticked && !t.text.isEmpty())
            where += TextFragment(i, SqlQuote(t.text));
    }
    // Entry 0, all bills, still adds a condition, a.saleid>0. An index outside 0 to 3 falls back
    // to it instead of reading past the array.
    if (c.stateTicked) {
        static const char *const states[] = {" and a.saleid>0", " and a.billstate=0", " and a.billstate=1",
                                             " and a.billstate=2"};
        where += QLatin1String(states[c.state >= 0 && c.state < 4 ? c.state : 0]);
    }
    return where;
}

std::optional<ConditionSource> SourceOf(QueryTextCondition condition)
{
    const QString staff = QStringLiteral("aa_staff");
    const QString byName = QStringLiteral("name asc");
    switch (condition) {
    case CondCompanyNo:
        return ConditionSource{QStringLiteral("aa_company"), QStringLiteral("tablecode"), QStringLiteral("tablecode asc"), {}};
    case CondCompanyName:
        return ConditionSource{QStringLiteral("aa_company"), QStringLiteral("name"), byName, {}};
    case CondIssuer:
    case CondAuditor:
    case CondVoider:
        return ConditionSource{staff, QStringLiteral("name"), byName, QStringLiteral("loginflag=1")};
    case CondPayee:
        // The type filters look for a word anywhere in the column, so a staff row whose type
        // contains several of these words appears in several lists.
        return ConditionSource{staff, QStringLiteral("name"), byName, QStringLiteral("type like '%收款人%'")};
    case CondManager:
        return ConditionSource{staff, QStringLiteral("name"), byName, QStringLiteral("type like '%主管%'")};
    case CondAccountant:
        return ConditionSource{staff, QStringLiteral("name"), byName, QStringLiteral("type like '%会计%'")};
    case CondDepartment:
        return ConditionSource{QStringLiteral("aa_department"), QStringLiteral("name"), byName, {}};
    case CondPaymentMethod:
        return ConditionSource{QStringLiteral("aa_chargetype"), QStringLiteral("name"), byName, {}};
    default:
        return std::nullopt;
    }
}

// An empty list means the read worked but found no rows; callers must keep that apart from
// nullopt.
std::optional<QStringList> ReadConditionItems(const ConditionSource &source)
{
    auto fetched = FetchDataSet(0, source.table, source.field, source.order, 1, source.where);
    if (!fetched)
        return std::nullopt;
    rpc::DataSet &rows = *fetched;
    QStringList items;
    // Column 0 is the value wanted, since source.field is the one field requested. Duplicates are
    // kept as they come.
    for (rows.first(); !rows.eof(); rows.next())
        items << rpc::DataSet::displayText(rows.field(0));
    return items;
}
