// The where fragments of the bill reports and the arithmetic of their
// totals row.

#include "queries/BillReports.h"

#include <gtest/gtest.h>

namespace {

// Only the bill date has to be unticked here: passed on unchanged, this value yields an empty
// fragment, so nothing else is ticked at the start.
ReportConditions NoConditions()
{
    ReportConditions c;
    c.billDate.ticked = false;
    return c;
}

TEST(BillReports, EachTextConditionAddsItsClauseOnlyWhenTickedAndNotEmpty)
{
    // The expected clauses are written for alias a; those for alias b are derived from them in the
    // loop. The keyword O'Brien shows at the same time that quotes are doubled.
    const struct {
        ReportConditions::Text which;
        const char *a;   // the clause for alias a, t = O''Brien
    } cases[] = {
        {ReportConditions::BillCode, " and a.billcode like '%O''Brien%'"},
        {ReportConditions::Issuer, " and a.opname like '%O''Brien%'"},
        {ReportConditions::Auditor, " and a.empname like '%O''Brien%'"},
        {ReportConditions::Voider, " and a.zfname like '%O''Brien%'"},
        {ReportConditions::CompanyNo, " and (a.companyno like '%O''Brien%')"},
        {ReportConditions::CompanyName, " and (a.companyname like '%O''Brien%')"},
        {ReportConditions::Linkman, " and (a.linkman like '%O''Brien%')"},
        {ReportConditions::Address, " and (a.adr like '%O''Brien%')"},
        {ReportConditions::Payee, " and a.skrname like '%O''Brien%'"},
        {ReportConditions::Department, " and a.departmentname like '%O''Brien%'"},
        {ReportConditions::ChargeType, " and a.skfsname like '%O''Brien%'"},
    };
    for (const auto &c : cases) {
        ReportConditions ticked = NoConditions();
        // The enumerator doubles as the index into texts, and each entry is a pair of tick and
        // text.
        ticked.texts[size_t(c.which)] = {true, QStringLiteral("O'Brien")};
        EXPECT_EQ(ReportConditionsWhere(ticked, "a"), QString::fromUtf8(c.a));
        QString b = QString::fromUtf8(c.a);
        // Two patterns are needed because some clauses stand in brackets: " and a.opname" is
        // caught by the first, " and (a.adr" by the second.
        b.replace(" a.", " b.").replace("(a.", "(b.");
        EXPECT_EQ(ReportConditionsWhere(ticked, "b"), b);

        // A tick without text must add nothing; a pattern of '%%' would drop the rows whose column
        // is null.
        ReportConditions empty = NoConditions();
        empty.texts[size_t(c.which)] = {true, QString()};
        EXPECT_EQ(ReportConditionsWhere(empty, "a"), "") << c.a;
        ReportConditions unticked = NoConditions();
        unticked.texts[size_t(c.which)] = {false, QStringLiteral("x")};
        EXPECT_EQ(ReportConditionsWhere(unticked, "a"), "") << c.a;
    }
}

TEST(BillReports, DateRangesComeFirstInTheirOrderAndTextsFollow)
{
    ReportConditions c;
    // Both ends belong to the range. Style 23 gives yyyy-mm-dd, so comparing as text follows the
    // calendar and the time of day has no influence on the last day.
    c.billDate = {true, QDate(2026, 12, 1), QDate(2026, 12, 15)};
    // Dates are filled in but unticked, so no auditing clause may appear between the other two
    // ranges.
    c.auditDate = {false, QDate(2026, 1, 1), QDate(2026, 1, 2)};
    c.voidDate = {true, QDate(2026, 2, 3), QDate(2026, 3, 4)};
    // The charge type is set before the bill code, yet the bill code comes first in the result:
    // the order is fixed and doesn't depend on the order of setting.
    c.texts[ReportConditions::ChargeType] = {true, QStringLiteral("现金")};
    c.texts[ReportConditions::BillCode] = {true, QStringLiteral("SF")};
    EXPECT_EQ(ReportConditionsWhere(c, "a"),
              " and convert(nvarchar,a.billdate,23)>='2026-12-01' and convert(nvarchar,a.billdate,23)<='2026-12-15'"
              " and convert(nvarchar,a.zfdate,23)>='2026-02-03' and convert(nvarchar,a.zfdate,23)<='2026-03-04'"
              " and a.billcode like '%SF%' and a.skfsname like '%现金%'");
    // Nothing ticked at all: no fragment, so the next call has no date range.
    EXPECT_EQ(ReportConditionsWhere(NoConditions(), "b"), "");
}

TEST(BillReports, RestrictionsApplyToOperatorsWhoAreNoAdministrators)
{
    // The alias must stand before each column, in the department clause as well.
    const QString own = " and (b.opname='O''Neil' or b.zgname='O''Neil' or b.kjname='O''Neil' or b.skrname='O''Neil')";
    const QString dept = " and (b.departmentname='营业''部')";
    const struct {
        const char *role;
        const char *rights;
        // A QString rather than a character pointer, because the last case joins own and dept at
        // run time.
        QString expected;
    } cases[] = {
        {"系统管理员", "0101202,0101402", ""},
        {"收款人", "", ""},
        {"收款人", "0101202", own},
        {"收款人", "0101402", dept},
        {"收款人", "0101202,0101402", own + dept},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReportRestrictions("b", c.role, c.rights, "O'Neil", "营业'部"), c.expected) << c.role << c.rights;
    EXPECT_EQ(ReportRestrictions("a", "收款人", "0101402", "x", "d"), " and (a.departmentname='d')");
    // The flag picks between audited bills (state 1) and voided ones (state 2).
    EXPECT_EQ(ReportStateClause("a", false), " and (a.billstate=1)");
    EXPECT_EQ(ReportStateClause("b", true), " and (b.billstate=2)");
}

TEST(BillReports, FeeFilterNamesTheTickedItemsUnlessNoneOrAll)
{
    EXPECT_EQ(ReportFeeFilter({}), "");
    // Ticking all items gives the same empty filter as ticking none.
    EXPECT_EQ(ReportFeeFilter(ReportFeeItems()), "");
    EXPECT_EQ(ReportFeeFilter({"水费3"}), " and (defaultname='水费3')");
    // The brackets keep the "or" together, so that conditions added with "and" apply to each of
    // the named items.
    EXPECT_EQ(ReportFeeFilter({"水费1", "自定义费用2"}), " and (defaultname='水费1' or defaultname='自定义费用2')");
    // Joins conditions, one blank, the filter and the amount clause. The filter brings its own
    // leading blank, hence the two blanks in a row; with an empty filter the same gap remains
    // before " and a.amt<>0".
    EXPECT_EQ(DetailReportWhere(" and x", ReportFeeFilter({"水费1", "自定义费用2"})),
              " and x  and (defaultname='水费1' or defaultname='自定义费用2') and a.amt<>0");
    EXPECT_EQ(DetailReportWhere(" and x", ""), " and x  and a.amt<>0");
    EXPECT_EQ(ReportFeeItems().size(), 8);
}

TEST(BillReports, TotalsAreGeneralNumberTextsAndDashesUnderUnsummedColumns)
{
    EXPECT_EQ(AddToTotal("0", "10.5"), "10.5");
    EXPECT_EQ(AddToTotal("10.5", "2"), "12.5");
    EXPECT_EQ(AddToTotal("0", "100"), "100");
    // Added as binary floating-point numbers these give 0.30000000000000004; the text must come
    // out as 0.3.
    EXPECT_EQ(AddToTotal("0.1", "0.2"), "0.3");
    // An empty cell counts as zero and leaves the total unchanged.
    EXPECT_EQ(AddToTotal("5", ""), "5");
    EXPECT_EQ(AddToTotal("-1.25", "1.25"), "0");

    // The flags say which columns are summed. Column 0 is not, so "abc" is ignored and a dash
    // shown; column 1 gives 10.5 + 2 = 12.5; column 2 never receives a value and stays at "0".
    ReportTotals totals({false, true, true});
    for (const char *v : {"10.5", "2"}) {
        totals.add(0, "abc");
        totals.add(1, v);
    }
    EXPECT_EQ(totals.texts(), QStringList({"-", "12.5", "0"}));
}

TEST(BillReports, SummaryKindsAndTheirKeys)
{
    // The position in this list is the number of the ReportKind, so reordering the kinds changes
    // which column a summary groups by.
    const QStringList keys{"companyno", "zgname", "kjname", "skrname", "skfsname"};
    ASSERT_EQ(SummaryKindCaptions().size(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(SummaryKeyField(ReportKind(k)), keys[k]);
    EXPECT_EQ(ReportExportRefusal("单据明细"),
              "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据明细中添加【导出】权限！");
}

} // namespace
