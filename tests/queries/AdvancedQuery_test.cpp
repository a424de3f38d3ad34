// The advanced query's WHERE fragment and its drop-down lists.

#include "../core/OperatorSession.h"
#include "core/DataFetch.h"
#include "queries/BillQuery.h"
#include "queries/AdvancedQuery.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2024, 5, 17);
// What the default bill date range adds for kToday: the first of the month up to the day itself.
// Style 23 turns a date into yyyy-mm-dd, where comparing text gives the order of the dates.
const QString kMay = QStringLiteral(
    " and convert(nvarchar,a.billdate,23)>='2024-05-01' and convert(nvarchar,a.billdate,23)<='2024-05-17'");

TEST(AdvancedQueryWhere, TickedConditionsInTheirOrder)
{
    // Each case starts from the defaults for kToday, lets tick change them and compares the whole
    // fragment, spaces included. Conditions begin with a space of their own, hence the two spaces
    // after 1=1.
    struct Case {
        const char *name;
        std::function<void(AdvancedQueryConditions &)> tick;
        QString where;
    } cases[] = {
        {"confirmed at once", [](AdvancedQueryConditions &) {}, " 1=1 " + kMay + " and a.saleid>0"},
        {"nothing ticked",
         [](AdvancedQueryConditions &c) {
             // With no condition left, 1=1 remains, so the fragment is still a valid condition to
             // put after WHERE.
             c.ranges[RangeBillDate].ticked = false;
             c.stateTicked = false;
         },
         " 1=1 "},
        {"ticked bill number with an empty edit",
         [](AdvancedQueryConditions &c) { c.texts[CondBillCode].ticked = true; }, " 1=1 " + kMay + " and a.saleid>0"},
        {"text typed but not ticked", [](AdvancedQueryConditions &c) { c.texts[CondBillCode].text = "SF"; },
         " 1=1 " + kMay + " and a.saleid>0"},
        {"customer name with a quote",
         [](AdvancedQueryConditions &c) { c.texts[CondCompanyName] = {true, "O'Neil"}; },
         " 1=1 " + kMay + " and (a.companyname like '%O''Neil%') and a.saleid>0"},
        {"voided with the void dates",
         [](AdvancedQueryConditions &c) {
             // State 3 becomes billstate=2. The choices from 1 up stand one above the stored
             // value, and the default choice asks for a.saleid>0 instead.
             c.ranges[RangeVoidDate] = {true, QDate(2024, 4, 1), QDate(2024, 4, 30)};
             c.state = 3;
         },
         " 1=1 " + kMay +
             " and convert(nvarchar,a.zfdate,23)>='2024-04-01' and convert(nvarchar,a.zfdate,23)<='2024-04-30'"
             " and a.billstate=2"},
        {"an end before the start is kept as typed",
         [](AdvancedQueryConditions &c) { c.ranges[RangeAuditDate] = {true, QDate(2024, 5, 9), QDate(2024, 5, 2)}; },
         " 1=1 " + kMay +
             " and convert(nvarchar,a.empdate,23)>='2024-05-09' and convert(nvarchar,a.empdate,23)<='2024-05-02'"
             " and a.saleid>0"},
        {"every text condition",
         [](AdvancedQueryConditions &c) {
             // Leaves the date out, so the expected text shows the text conditions and the state
             // alone.
             c.ranges[RangeBillDate].ticked = false;
             // Numbers the texts by their index, so t0 to t12 show which column each condition is
             // compared with and in which order they are joined.
             for (int i = 0; i < QueryTextConditionCount; ++i)
                 c.texts[size_t(i)] = {true, QStringLiteral("t%1").arg(i)};
             c.state = 1;
         },
         " 1=1  and a.billcode like '%t0%' and a.opname like '%t1%' and a.empname like '%t2%'"
         " and a.zfname like '%t3%' and a.companyno like '%t4%' and (a.companyname like '%t5%')"
         " and (a.linkman like '%t6%') and (a.adr like '%t7%') and a.skrname like '%t8%'"
         " and a.departmentname like '%t9%' and a.skfsname like '%t10%' and a.zgname like '%t11%'"
         " and a.kjname like '%t12%' and a.billstate=0"},
        {"audited", [](AdvancedQueryConditions &c) { c.state = 2; }, " 1=1 " + kMay + " and a.billstate=1"},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so ticks do not carry over.
        AdvancedQueryConditions conditions = AdvancedQueryConditions::Defaults(kToday);
        c.tick(conditions);
        EXPECT_EQ(ComposeAdvancedQueryWhere(conditions), c.where) << c.name;
    }
}

TEST(AdvancedQueryWhere, DefaultsAreThisMonthAndEveryState)
{
    // On the first of a month the range shrinks to one day, since its start and its end are both
    // that date. The unticked ranges are filled in the same way.
    const AdvancedQueryConditions d = AdvancedQueryConditions::Defaults(QDate(2024, 3, 1));
    for (const auto &r : d.ranges) {
        EXPECT_EQ(r.from, QDate(2024, 3, 1));
        EXPECT_EQ(r.to, QDate(2024, 3, 1));
    }
    EXPECT_TRUE(d.ranges[RangeBillDate].ticked);
    EXPECT_FALSE(d.ranges[RangeAuditDate].ticked);
    EXPECT_FALSE(d.ranges[RangeVoidDate].ticked);
    EXPECT_TRUE(d.stateTicked);
    EXPECT_EQ(AdvancedQueryStateCaptions().at(d.state), "全部业务");
}

// Needs a reachable server with matching data: the names and list entries expected below are
// looked up there. It first counts the bills without text conditions, then narrows them, then
// reads the drop-down lists.
TEST(AdvancedQueryServer, TheFragmentRunsAndTheListsFill)
{
    OperatorSession op;
    op.login(1);
    AdvancedQueryConditions c = AdvancedQueryConditions::Defaults(QDate::currentDate());
    // Goes back two years, as the default range may hold no bills early in a month.
    c.ranges[RangeBillDate] = {true, QDate::currentDate().addYears(-2), QDate::currentDate()};
    auto fetched = FetchDataSet(0, kBillView, BillBaseFields(), kBillOrder, 1, ComposeAdvancedQueryWhere(c));
    ASSERT_TRUE(fetched)
        << fetched.message().toStdString();
    const int every = fetched->recordCount();
    EXPECT_GT(every, 0);
    c.texts[CondPayee] = {true, "张明"};
    c.texts[CondAccountant] = {true, "李芳"};
    c.state = 2;
    // Asks for skrname in addition to the base fields, because the loop below reads it.
    auto fetched2 = FetchDataSet(0, kBillView, BillBaseFields() + ",skrname", kBillOrder, 1, ComposeAdvancedQueryWhere(c));
    ASSERT_TRUE(fetched2);
    const rpc::DataSet &some = *fetched2;
    EXPECT_GT(some.recordCount(), 0);
    // Strictly fewer than before, which shows that the added conditions reached the server and
    // took effect.
    EXPECT_LT(some.recordCount(), every);
    for (int r = 0; r < some.recordCount(); ++r) {
        EXPECT_EQ(some.value(r, "skrname").toString(), "张明");
        // State 2 in the dialog is billstate 1 in the data.
        EXPECT_EQ(some.value(r, "billstate").toInt(), 1);
    }
    // Every condition ticked with quotes in its text still runs.
    for (int i = 0; i < QueryTextConditionCount; ++i)
        c.texts[size_t(i)] = {true, "a'b"};
    // Ticks the audit and void dates as well, so that all three date comparisons are run by the
    // server.
    for (auto &r : c.ranges)
        r.ticked = true;
    auto fetched3 = FetchDataSet(0, kBillView, BillBaseFields(), kBillOrder, 1, ComposeAdvancedQueryWhere(c));
    EXPECT_TRUE(fetched3)
        << fetched3.message().toStdString();
    // No rows is the expected answer: the quote was taken as part of the text searched for, and no
    // bill contains it.
    EXPECT_EQ(fetched3->recordCount(), 0);

    struct Case {
        QueryTextCondition condition;
        const char *expected;
    } lists[] = {{CondIssuer, "admin"},        {CondPayee, "张明"},        {CondAccountant, "李芳"},
                 {CondCompanyNo, "KH0001"},    {CondDepartment, "财务部"}, {CondPaymentMethod, "现金"}};
    for (const Case &l : lists) {
        const auto source = SourceOf(l.condition);
        ASSERT_TRUE(source);
        const auto items = ReadConditionItems(*source);
        ASSERT_TRUE(items) << fetched3.message().toStdString();
        EXPECT_TRUE(items->contains(QString::fromUtf8(l.expected))) << l.expected << ": " << items->join(',').toStdString();
    }
    // A bill number is typed freely, so it has no list to read from.
    EXPECT_FALSE(SourceOf(CondBillCode));
    const auto payees = ReadConditionItems(*SourceOf(CondPayee));
    // The accountant must be missing from the payees, so the list is narrowed to a role and is not
    // simply all staff.
    EXPECT_FALSE(payees->contains("李芳"));

    // Comes last because the session has no proxy from here on. Reading a list must then report a
    // failure, which a caller can tell from an empty list.
    Session().Proxy.reset();
    EXPECT_FALSE(ReadConditionItems(*SourceOf(CondIssuer)));
}

} // namespace
