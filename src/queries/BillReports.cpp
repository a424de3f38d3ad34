/*
 * Assembles the where fragments of the two bill reports, sends them and sums the totals row. The
 * pieces for conditions, restrictions and state each begin with " and ", so they can be joined
 * behind a condition that already stands. DetailReportWhere adds the fee filter for the detail
 * report, and SendReport passes the finished text to the server. ReportTotals takes the cells one
 * at a time.
 */
#include "BillReports.h"

#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

#include <QJsonArray>
#include <stdexcept>

QString ReportExportRefusal(const QString &module)
{
    return RightRefusalText(module, QStringLiteral("导出"));
}

const QStringList &SummaryKindCaptions()
{
    static const QStringList items{QStringLiteral("客户汇总"), QStringLiteral("主管汇总"), QStringLiteral("会计汇总"),
                                   QStringLiteral("收款人汇总"), QStringLiteral("收款方式汇总")};
    return items;
}

QString SummaryKeyField(ReportKind kind)
{
    // Positions match ReportKind 0 to 4. value() answers an empty string outside the list, which
    // is what DetailLines, 20, gets.
    static const QStringList keys{QStringLiteral("companyno"), QStringLiteral("zgname"), QStringLiteral("kjname"),
                                  QStringLiteral("skrname"), QStringLiteral("skfsname")};
    return keys.value(int(kind));
}

QString ReportDateClause(const QString &field, const QDate &from, const QDate &to)
{
    const QString f = from.toString(QStringLiteral("yyyy-MM-dd"));
    const QString t = to.toString(QStringLiteral("yyyy-MM-dd"));
    // Both sides compare as yyyy-MM-dd text, whose alphabetical order is the date order. Both ends
    // are included, and a bill of 23:59 on the last day still counts.
    return QStringLiteral(" and convert(nvarchar,%1,23)>='%2' and convert(nvarchar,%1,23)<='%3'").arg(field, f, t);
}

QString ReportConditionsWhere(const ReportConditions &c, const QString &alias)
{
    const QString p = alias + QLatin1Char('.');
    QString where;
    const auto date = [&](const ReportDateCondition &d, const char *field) {
        if (d.ticked)
            where += ReportDateClause(p + QLatin1String(field), d.from, d.to);
    };
    date(c.billDate, "billdate");
    date(c.auditDate, "empdate");
    date(c.voidDate, "zfdate");
    // %1 is the alias prefix, %2 the quoted text.
    static const char *const clauses[ReportConditions::TextCount] = {
        " and %1billcode like '%%2%'",      " and %1opname like '%%2%'",        " and %1empname like '%%2%'",
        " and %1zfname like '%%2%'",        " and (%1companyno like '%%2%')",   " and (%1companyname like '%%2%')",
        " and (%1linkman like '%%2%')",     " and (%1adr like '%%2%')",         " and %1skrname like '%%2%'",
        " and %1departmentname like '%%2%'", " and %1skfsname like '%%2%'"};
    for (int i = 0; i < ReportConditions::TextCount; ++i) {
        const ReportTextCondition &t = c.texts[size_t(i)];
        // The prefix goes in first and the operator's text last, so a typed %1 stays as typed.
        // With alias b, a ticked 户号 of 88 becomes and (b.companyno like '%88%').
        if (t.ticked && !t.text.isEmpty())
            where += QString::fromUtf8(clauses[i]).replace(QLatin1String("%1"), p).replace(QLatin1String("%2"), SqlQuote(t.text));
    }
    return where;
}

QString ReportRestrictions(const QString &alias, const QString &role, const QString &rights, const QString &name,
                           const QString &department)
{
    if (isAdministrator(role))
        return {};
    const QString p = alias + QLatin1Char('.');
    QString where;
    // Same rule as BillRestrictions, but the alias stands before every field, because the bills
    // are a in one report and b in the other.
    if (HasRight(Right::OwnBillsOnly, role, rights)) {
        const QString n = SqlQuote(name);
        where += QStringLiteral(" and (") + p + QStringLiteral("opname='") + n + QStringLiteral("' or ") + p +
                 QStringLiteral("zgname='") + n + QStringLiteral("' or ") + p + QStringLiteral("kjname='") + n +
                 QStringLiteral("' or ") + p + QStringLiteral("skrname='") + n + QStringLiteral("')");
    }
    if (HasRight(Right::OwnDepartmentOnly, role, rights))
        where += QStringLiteral(" and (") + p + QStringLiteral("departmentname='") + SqlQuote(department) + QStringLiteral("')");
    return where;
}

QString ReportStateClause(const QString &alias, bool voided)
{
    // Pending bills, state 0, match neither choice.
    return QStringLiteral(" and (") + alias + (voided ? QStringLiteral(".billstate=2)") : QStringLiteral(".billstate=1)"));
}

const QStringList &ReportFeeItems()
{
    static const QStringList items{QStringLiteral("水费1"), QStringLiteral("水费2"), QStringLiteral("水费3"),
                                   QStringLiteral("水费4"), QStringLiteral("水费5"), QStringLiteral("水费6"),
                                   QStringLiteral("自定义费用1"), QStringLiteral("自定义费用2")};
    return items;
}

QString ReportFeeFilter(const QStringList &ticked)
{
    if (ticked.isEmpty() || ticked.size() >= ReportFeeItems().size())
        return {};
    QString filter;
    // The first item opens the parenthesis and later ones join with or: and (defaultname='水费1' or
    // defaultname='水费2').
    for (const QString &k : ticked)
        filter += (filter.isEmpty() ? QStringLiteral(" and (defaultname='") : QStringLiteral(" or defaultname='")) + k +
                  QLatin1Char('\'');
    return filter + QLatin1Char(')');
}

QString DetailReportWhere(const QString &where, const QString &feeFilter)
{
    // Here a is the fee line, so the conditions in where must have been built with alias b.
    return where + QLatin1Char(' ') + feeFilter + QStringLiteral(" and a.amt<>0");
}

rpc::Result<rpc::DataSet> SendReport(ReportKind kind, const QString &where)
{
    rpc::Result<rpc::DataSet> rows =
        Server().RE_AllReport(QJsonArray{QStringLiteral("0"), QString::number(int(kind)), where, QString()});
    if (rows)
        rows->first();
    return rows;
}

QString AddToTotal(const QString &running, const QString &value)
{
    // Fifteen digits hide the binary remainder of a double: 0.1 plus 0.2 gives 0.3. A text that is
    // no number adds 0.
    return QString::number(running.toDouble() + value.toDouble(), 'g', 15);
}

ReportTotals::ReportTotals(std::vector<bool> summed) : m_summed(std::move(summed))
{
    for (bool s : m_summed)
        m_texts << (s ? QStringLiteral("0") : QStringLiteral("-"));
}

void ReportTotals::add(int column, const QString &value)
{
    // Other columns are skipped, so a caller may pass every cell of a row and the dashes stay.
    if (column >= 0 && column < int(m_summed.size()) && m_summed[size_t(column)])
        m_texts[column] = AddToTotal(m_texts[column], value);
}
