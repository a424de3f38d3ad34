// The bill query's conditions, restrictions and state changes, against the
// stand-in server where they reach it.

#include "../core/OperatorSession.h"
#include "core/DataFetch.h"
#include "queries/BillQuery.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The leading " and " is five characters long. One check below appends this text whole to " 1=1";
// another cuts the joiner with mid(5), so any change to these first characters breaks both.
const QString kMonth = QStringLiteral(" and Year(billdate)=Year(getdate()) and Month(billdate)=Month(getdate())");

// Compares the composed text character for character, so leading blanks and brackets count as much
// as the condition itself.
TEST(BillQueryConditions, QuickQueryWhereFromFieldScopeAndKeyword)
{
    // One choice in the query bar and its expected result. The where text is compared only for
    // Load; the empty strings beside NotNumber and Nothing are fillers and check nothing.
    struct Case {
        int field, scope;
        const char *keyword;
        QuickQuery::Kind kind;
        const char *where;
    } cases[] = {
        {0, 0, "SF2024", QuickQuery::Kind::Load,
         " billcode like '%SF2024%' and convert(nvarchar,a.billdate,23)=convert(nvarchar,getdate(),23)"},
        {1, 5, "2024-05", QuickQuery::Kind::Load, " billdate like '%2024-05%' and saleid>0"},
        {2, 2, "张明", QuickQuery::Kind::Load, " (opname like '%张明%') and billstate=0"},
        {4, 3, "O'Neil", QuickQuery::Kind::Load, " (companyname like '%O''Neil%') and billstate=1"},
        {11, 4, "现金", QuickQuery::Kind::Load, " (skfsname like '%现金%') and billstate=2"},
        {12, 5, "12.5", QuickQuery::Kind::Load, " totalamt=12.5 and saleid>0"},
        {12, 5, "abc", QuickQuery::Kind::NotNumber, ""},
        {12, 5, "1 or 1=1", QuickQuery::Kind::NotNumber, ""},
        {13, 5, "x", QuickQuery::Kind::Load, " (remark like '%x%') and saleid>0"},
        {14, 5, "x", QuickQuery::Kind::Nothing, ""},
        {14, 5, "", QuickQuery::Kind::Load, " 1=1 and saleid>0"},
    };
    for (const Case &c : cases) {
        const QuickQuery q = ComposeQuickQuery(c.field, c.scope, QString::fromUtf8(c.keyword));
        EXPECT_EQ(q.kind, c.kind) << c.field << " " << c.keyword;
        if (c.kind == QuickQuery::Kind::Load) {
            EXPECT_EQ(q.where, QString::fromUtf8(c.where)) << c.field << " " << c.keyword;
        }
    }
    // An empty keyword with 本月业务.
    EXPECT_EQ(ComposeQuickQuery(0, 1, QString()).where, QStringLiteral(" 1=1") + kMonth);
    // With false the scope clause comes back without its joining " and ", ready to stand alone as
    // a whole condition. Cutting five characters from kMonth gives the same text.
    EXPECT_EQ(QueryScopeClause(1, false), kMonth.mid(5));
    // Fifteen captions match the field indexes 0 to 14 used in the table above, and six scopes
    // match 0 to 5. A new caption needs its own case there.
    EXPECT_EQ(QueryFieldCaptions().size(), 15);
    EXPECT_EQ(QueryScopeCaptions().size(), 6);
}

// The role is decisive first: the first row holds both restricting rights and still gets no
// clause. For the other role 0101202 adds the name clause and 0101402 the department clause, in
// that order when both are present.
TEST(BillQueryConditions, RestrictionsOnlyForOperatorsWhoAreNoAdministrators)
{
    struct Case {
        const char *role, *rights, *name, *department, *where;
    } cases[] = {
        {"系统管理员", "0101202,0101402", "admin", "营业厅", ""},
        {"收款人", "0100702", "张明", "收费一部", ""},
        {"收款人", "0100702,0101202", "张明", "收费一部",
         " and (a.opname='张明' or a.zgname='张明' or a.kjname='张明' or a.skrname='张明')"},
        {"收款人", "0101402", "张明", "收费一部", " and (departmentname='收费一部')"},
        {"收款人", "0101202,0101402", "O'Hara", "D'部",
         " and (a.opname='O''Hara' or a.zgname='O''Hara' or a.kjname='O''Hara' or a.skrname='O''Hara')"
         " and (departmentname='D''部')"},
    };
    // Quotes in names are doubled inside the literal: O'Hara must become O''Hara, or the literal
    // would end after the O.
    for (const Case &c : cases)
        EXPECT_EQ(BillRestrictions(QString::fromUtf8(c.role), QString::fromUtf8(c.rights), QString::fromUtf8(c.name),
                                   QString::fromUtf8(c.department)),
                  QString::fromUtf8(c.where))
            << c.rights << " " << c.name;
}

TEST(BillQueryConditions, ImagesAndTexts)
{
    // The first argument is the bill state, the second the print count. For state 0 the count
    // makes no difference; for state 1 it decides between -1 (not printed) and 1 (printed).
    EXPECT_EQ(BillStateImage(0, 0), 0);
    EXPECT_EQ(BillStateImage(0, 3), 0);
    EXPECT_EQ(BillStateImage(2, 1), 3);
    EXPECT_EQ(BillStateImage(1, 0), -1);
    EXPECT_EQ(BillStateImage(1, 1), 1);
    EXPECT_EQ(BillActionRefusal(QStringLiteral("删除")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【删除】权限！"));
    EXPECT_EQ(RefusalLine(QStringLiteral("SF1"), QStringLiteral("单据已审核，不能删除！")),
              QStringLiteral("SF1：单据已审核，不能删除！\r\n"));
    // The two failure lines differ in form: deleting puts a colon after the bill number and an
    // exclamation mark at the end, voiding has neither. Both end in a line break, so several can
    // be joined.
    EXPECT_EQ(ExceptionLine(BillActionDelete(), QStringLiteral("SF1")), QStringLiteral("SF1：删除失败！\r\n"));
    EXPECT_EQ(ExceptionLine(BillActionVoid(), QStringLiteral("SF1")), QStringLiteral("SF1作废失败\r\n"));
}

// Offers two ways to ask the server about one condition: read() fetches the rows and records()
// asks for the count. Tests compare the two to show that a condition works alike in both requests.
class BillQueryServer : public ::testing::Test
{
protected:
    // Operator 1 may audit, void and delete in the tests below, whereas operator 2 is refused
    // auditing.
    void SetUp() override { op.login(1); }

    // The default fields add the three further name columns and the department, because the
    // restriction tests look at them in each row.
    rpc::DataSet read(const QString &where, const QString &fields = BillBaseFields() + QStringLiteral(",zgname,kjname,skrname,departmentname"))
    {
        auto fetched = FetchDataSet(0, kBillView, fields, kBillOrder, 1, where);
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        return *fetched;
    }

    // Returns -1 if no text arrives for panel 0, which keeps a missing answer apart from a true
    // count of 0. The callback writes to a local variable, so it must have run before
    // FetchPageInfo returns.
    int records(const QString &where)
    {
        int records = -1;
        FetchPageInfo(2, kBillView, "*", kBillCountOrder, 1, where, [&](int panel, const QString &text) {
            // Panel 0 carries the total behind a caption of four characters: "总记录：7" without them
            // is "7".
            if (panel == 0)
                records = text.mid(4).toInt();
        });
        return records;
    }

    OperatorSession op;
};

TEST_F(BillQueryServer, EveryQuickQueryAndScopeRunsOnTheServer)
{
    // Stops before the show-all choice, which gives no query to load when there is a keyword.
    for (int field = 0; field < kQueryFieldShowAll; ++field)
        for (int scope = 0; scope < QueryScopeCaptions().size(); ++scope) {
            // The amount field accepts only a number; the other fields search for the keyword as
            // text, so "1" will do.
            const QuickQuery q = ComposeQuickQuery(field, scope, field == kQueryFieldAmount ? "12.5" : "1");
            ASSERT_EQ(q.kind, QuickQuery::Kind::Load);
            auto fetched2 = FetchDataSet(1, kBillView, BillBaseFields(), kBillOrder, 1, q.where);
            EXPECT_TRUE(fetched2)
                << q.where.toStdString() << ": " << fetched2.message().toStdString();
        }
    // The scopes alone, as a change of scope uses them.
    for (int scope = 0; scope < QueryScopeCaptions().size(); ++scope)
        EXPECT_TRUE(FetchDataSet(1, kBillView, BillBaseFields(), kBillOrder, 1, QueryScopeClause(scope, false)));
    // The bill-state scopes hold what they name.
    const rpc::DataSet voided = read(QueryScopeClause(4, false));
    // Without a voided bill the loop below would pass without checking anything.
    ASSERT_GT(voided.recordCount(), 0);
    for (int r = 0; r < voided.recordCount(); ++r)
        EXPECT_EQ(voided.value(r, "billstate").toInt(), 2);
}

TEST_F(BillQueryServer, RestrictedOperatorsSeeAndCountOnlyTheirBills)
{
    const QString all = QStringLiteral("saleid>0");
    const int everyBill = records(all);
    ASSERT_GT(everyBill, 0);

    // The restriction text begins with " and ", so it needs a condition in front of it.
    const QString own = all + BillRestrictions("收款人", "0101202", "张明", "收费一部");
    const rpc::DataSet mine = read(own);
    ASSERT_GT(mine.recordCount(), 0);
    // Fewer rows than all bills shows that the clause really filters; the next check shows that
    // the count request obeys it too.
    EXPECT_LT(mine.recordCount(), everyBill);
    EXPECT_EQ(records(own), mine.recordCount());
    for (int r = 0; r < mine.recordCount(); ++r) {
        // The clause joins four name columns with "or", so a bill is his if any one of them holds
        // his name.
        const QSet<QString> names{mine.value(r, "opname").toString(), mine.value(r, "zgname").toString(),
                                  mine.value(r, "kjname").toString(), mine.value(r, "skrname").toString()};
        EXPECT_TRUE(names.contains("张明"));
    }

    const QString department = all + BillRestrictions("收款人", "0101402", "张明", "收费一部");
    const rpc::DataSet ours = read(department);
    ASSERT_GT(ours.recordCount(), 0);
    EXPECT_EQ(records(department), ours.recordCount());
    for (int r = 0; r < ours.recordCount(); ++r)
        EXPECT_EQ(ours.value(r, "departmentname").toString(), "收费一部");

    // A name with a quote is still one valid condition, matching nobody.
    const QString quoted = all + BillRestrictions("收款人", "0101202,0101402", "O'Hara", "x' or '1'='1");
    // Zero rows alone could also hide a rejected statement; the expectation inside read() reports
    // that case separately.
    EXPECT_EQ(read(quoted).recordCount(), 0);
    EXPECT_EQ(records(quoted), 0);
}

// Takes one bill through its states, and the order matters: pending, audited, voided, audited
// again, pending, deleted. An empty answer means success, and a text is the server's reason for
// refusing.
TEST_F(BillQueryServer, StateChangesReportTheServersAnswer)
{
    const rpc::DataSet pending = read("billstate=0");
    ASSERT_GT(pending.recordCount(), 0);
    const int saleId = pending.value(0, "saleid").toInt();

    EXPECT_EQ(SendBillStateChange(BillActionAudit(), saleId).value(), "");
    EXPECT_EQ(read(QStringLiteral("saleid=%1").arg(saleId)).value(0, "billstate").toInt(), 1);
    EXPECT_FALSE(SendBillStateChange(BillActionAudit(), saleId).value().isEmpty());       // audited already
    EXPECT_FALSE(SendBillStateChange(BillActionDelete(), saleId).value().isEmpty());      // audited bills stay
    EXPECT_EQ(SendBillStateChange(BillActionVoid(), saleId).value(), "");
    EXPECT_EQ(read(QStringLiteral("saleid=%1").arg(saleId)).value(0, "billstate").toInt(), 2);
    // Undoing the void and then the audit brings the bill back to a state in which the server
    // accepts the deletion it refused above.
    EXPECT_EQ(SendBillStateChange(BillActionUnvoid(), saleId).value(), "");
    EXPECT_EQ(SendBillStateChange(BillActionUnaudit(), saleId).value(), "");
    EXPECT_EQ(SendBillStateChange(BillActionDelete(), saleId).value(), "");
    EXPECT_EQ(read(QStringLiteral("saleid=%1").arg(saleId)).recordCount(), 0);

    // Without a connection the call answers its failure, which the window
    // turns into its failure line.
    Session().Proxy.reset();
    // A failed call holds no value at all, unlike a refusal, which is a value with text in it.
    EXPECT_FALSE(SendBillStateChange(BillActionAudit(), saleId));
}

// Logs in by itself instead of using the fixture, whose operator 1 has the right.
TEST(BillQueryRights, TheServerRefusesAStateChangeWithoutTheRight)
{
    OperatorSession op;
    op.login(2);   // 张明: no audit right
    auto fetched4 = FetchDataSet(0, kBillView, BillBaseFields(), kBillOrder, 1, "billstate=0");
    ASSERT_TRUE(fetched4);
    ASSERT_GT(fetched4->recordCount(), 0);
    const int saleId = fetched4->value(0, "saleid").toInt();
    // The server's refusal must equal the text that BillActionRefusal builds in the client, so the
    // wording has to change in both places together.
    EXPECT_EQ(SendBillStateChange(BillActionAudit(), saleId).value(), BillActionRefusal(QStringLiteral("审核")));
}

} // namespace
