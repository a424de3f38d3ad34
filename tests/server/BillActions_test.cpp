/*
 * Sends the server's bill action and report methods the same parameter arrays a caller would, then
 * checks the reply together with the rows left in the database. SetUp stores five bills whose
 * states, dates and customers are picked so that a condition selects a known subset. The state and
 * delete tests work on bill 4, the one that starts pending, and read it back through state(). The
 * report tests send a kind and a condition text through report() and compare the decoded rows with
 * sums worked out from the same five bills.
 */
#include "MethodFixture.h"
#include "platform/rpc/DataSet.h"

namespace {

class BillActionsTest : public MethodFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own SetUp has to come first, since the inserts go through its db().
        MethodFixture::SetUp();
        // Bills 1 to 3 are audited, 4 is pending, and 5 is voided, dated in November and without
        // lines. Six lines are stored: three for bill 1, the last of them zero, and one each for
        // bills 2, 3 and 4. The report tests' expected figures are sums over these rows, so a
        // changed row changes them too.
        db().writer().exec(QStringLiteral(
            "insert into ss_sale (saleid, billcode, billdate, companyno, companyname, zgname, billstate, amt1, amt2, totalamt) values "
            "(1, 'B1', '2017-10-01 09:00:00', 'KH1', '王一', '王经理', 1, 10, 2, 12),"
            "(2, 'B2', '2017-10-02 09:00:00', 'KH1', '王一', '王经理', 1, 20.5, 0, 20.5),"
            "(3, 'B3', '2017-10-03 09:00:00', 'KH2', '李二', '', 1, 7, 0, 7),"
            "(4, 'B4', '2017-10-04 09:00:00', 'KH2', '李二', '', 0, 100, 0, 100),"
            "(5, 'B5', '2017-11-05 09:00:00', 'KH3', '张三', '', 2, 50, 0, 50);"
            "insert into ss_saledetail (saleid, defaultname, name, qty, price, amt, printno) values "
            "(1, '水费1', '自来水费', 4, 2.5, 10, 1), (1, '水费2', '污水费', 2, 1, 2, 2), (1, '水费3', '垃圾费', 0, 0, 0, 3),"
            "(2, '水费1', '自来水费', 8.2, 2.5, 20.5, 1), (3, '水费1', '自来水费', 2, 3.5, 7, 1), (4, '水费1', '自来水费', 40, 2.5, 100, 1);"));
    }
    // op picks the action (0 deletes, 1 applies, 2 takes back) and kind what it concerns (0 the
    // audit, 1 the void), so "2" with "1" takes a void back. The first text of the reply is empty
    // on success and holds the refusal otherwise.
    QStringList action(const QString &user, const QString &op, const QString &kind, qint64 saleId)
    {
        return callTexts(user, QStringLiteral("AA_NoPassDelBill"), oneArray({"0", op, kind, QString::number(saleId), "1"}));
    }
    // A null state reads as -1, so it cannot pass for pending, which is 0.
    qint64 state(qint64 saleId) { return scalar(QStringLiteral("select ifnull(billstate, -1) from ss_sale where saleid = %1").arg(saleId)); }
    // where is condition text that begins with " and". Kinds 0 and 1 give one row per group of
    // bills, kind 20 one row per bill line.
    rpc::DataSet report(const QString &kind, const QString &where)
    {
        return rpc::decodeTable(call(QStringLiteral("admin"), QStringLiteral("RE_AllReport"), oneArray({"0", kind, where, ""})).toObject());
    }
};

TEST_F(BillActionsTest, StateActionsFollowTheBillState)
{
    // op, kind, bill state before → reply, state after
    const struct {
        const char *op, *kind;
        int before;
        const char *error;
        int after;
    } cases[] = {
        {"1", "0", 0, "", 1},                        // audit
        {"1", "0", 1, "单据已审核！", 1},
        {"1", "0", 2, "单据已作废，不能审核！", 2},
        {"2", "0", 1, "", 0},                        // un-audit
        {"2", "0", 0, "单据未审核！", 0},
        {"2", "0", 2, "单据已作废，不能反审核！", 2},
        {"1", "1", 0, "", 2},                        // void
        {"1", "1", 1, "", 2},
        {"1", "1", 2, "单据已作废！", 2},
        {"2", "1", 0, "单据未作废！", 0},            // un-void
        {"0", "0", 1, "单据已审核，不能删除！", 1},
        {"0", "0", 2, "单据已作废，不能删除！", 2},
        {"3", "0", 0, "操作方式不正确！", 0},
    };
    for (const auto &c : cases) {
        // Each case sets its own starting state, whatever the case before it left, and drops the
        // auditor's name an earlier audit stored.
        db().writer().exec(QStringLiteral("update ss_sale set billstate = %1, empname = null where saleid = 4").arg(c.before));
        EXPECT_EQ(action(QStringLiteral("admin"), c.op, c.kind, 4), QStringList{QString::fromUtf8(c.error)})
            << c.op << "/" << c.kind << " from " << c.before;
        EXPECT_EQ(state(4), c.after) << c.op << "/" << c.kind << " from " << c.before;
    }
    // Auditing records who and when; un-voiding goes back to the state before the void.
    db().writer().exec(QStringLiteral("update ss_sale set billstate = 0 where saleid = 4"));
    ASSERT_EQ(action(QStringLiteral("admin"), "1", "0", 4), QStringList{QString()});
    EXPECT_EQ(text(QStringLiteral("select empname from ss_sale where saleid = 4")), QStringLiteral("admin"));
    ASSERT_EQ(action(QStringLiteral("admin"), "1", "1", 4), QStringList{QString()});
    EXPECT_EQ(text(QStringLiteral("select zfname from ss_sale where saleid = 4")), QStringLiteral("admin"));
    ASSERT_EQ(action(QStringLiteral("admin"), "2", "1", 4), QStringList{QString()});
    EXPECT_EQ(state(4), 1);
    // Seven entries: four from the table's accepted cases (those with an empty error) and three
    // from the audit, void and un-void after them.
    EXPECT_EQ(text(QStringLiteral("select group_concat(opcontent, ',') from (select opcontent from xt_log where billid = 4 order by logid)")),
              QStringLiteral("审核单据,反审核单据,作废单据,作废单据,审核单据,作废单据,反作废单据"));   // refusals are not logged

    EXPECT_EQ(action(QStringLiteral("admin"), "1", "0", 999), QStringList{QStringLiteral("单据不存在！")});
}

TEST_F(BillActionsTest, DeleteRemovesAPendingBillWithItsLinesAndNeedsTheRight)
{
    const QString refusal = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【删除】权限！");
    // Bill 4 is pending, so its state would allow the delete; the refusal comes from the missing
    // right alone.
    EXPECT_EQ(action(QStringLiteral("op"), "0", "0", 4), QStringList{refusal});
    EXPECT_EQ(state(4), 0);
    EXPECT_EQ(action(QStringLiteral("op"), "1", "0", 4).value(0),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据查询中添加【审核】权限！"));

    // Staff member 2 is the one who logs in as op. This single code is enough for the delete
    // refused above to go through.
    db().writer().exec(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (2, '0100705')"));
    EXPECT_EQ(action(QStringLiteral("op"), "0", "0", 4), QStringList{QString()});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_sale where saleid = 4")), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = 4")), 0);
    // Six lines were stored and bill 4 had one, so the other bills keep their five.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ss_saledetail")), 5);
    // The log entry outlives the bill: it keeps the bill's code, and the operator's name rather
    // than the login op.
    EXPECT_EQ(text(QStringLiteral("select opcontent || '|' || opname || '|' || billcode from xt_log where billid = 4")),
              QStringLiteral("删除单据|张明|B4"));
}

TEST_F(BillActionsTest, SummaryGroupsTheBillsTheConditionsSelect)
{
    // The server has to accept the SQL Server form convert(nvarchar,date,23). It yields
    // yyyy-mm-dd, so comparing the texts follows the order of the dates.
    const rpc::DataSet byCustomer = report("0", QStringLiteral(" and convert(nvarchar,a.billdate,23)>='2017-10-01' and "
                                                                "convert(nvarchar,a.billdate,23)<='2017-10-31' and (a.billstate=1)"));
    ASSERT_EQ(byCustomer.recordCount(), 2);
    EXPECT_EQ(byCustomer.value(0, QStringLiteral("companyno")).toString(), QStringLiteral("KH1"));
    EXPECT_EQ(byCustomer.value(0, QStringLiteral("companyname")).toString(), QStringLiteral("王一"));
    EXPECT_EQ(byCustomer.value(0, QStringLiteral("billqty")).toInt(), 2);
    // KH1 has bills 1 and 2: 10 + 20.5 = 30.5 here and 12 + 20.5 = 32.5 in totalamt. The quantity
    // is summed over the lines, 4 + 2 + 0 + 8.2 = 14.2, yet bill 1's amounts count once although
    // it has three lines.
    EXPECT_DOUBLE_EQ(byCustomer.value(0, QStringLiteral("amt1")).toDouble(), 30.5);
    EXPECT_DOUBLE_EQ(byCustomer.value(0, QStringLiteral("totalamt")).toDouble(), 32.5);
    EXPECT_DOUBLE_EQ(byCustomer.value(0, QStringLiteral("qty")).toDouble(), 14.2);
    // KH2's other bill, for 100, is pending and stays out of the sum.
    EXPECT_DOUBLE_EQ(byCustomer.value(1, QStringLiteral("totalamt")).toDouble(), 7);

    // A group of bills without the key value is one group with an empty key.
    const rpc::DataSet bySupervisor = report("1", QStringLiteral(" and (a.billstate=1)"));
    ASSERT_EQ(bySupervisor.recordCount(), 2);
    EXPECT_EQ(bySupervisor.value(0, QStringLiteral("zgname")).toString(), QString());
    EXPECT_EQ(bySupervisor.value(1, QStringLiteral("zgname")).toString(), QStringLiteral("王经理"));

    // Bill 5 has no lines and must still make a group.
    EXPECT_EQ(report("0", QStringLiteral(" and (a.billstate=2)")).recordCount(), 1);
    EXPECT_THROW(report("9", QString()), MethodError);
    // A condition that reads another table through a subquery is refused with the same error type
    // as an unknown kind.
    EXPECT_THROW(report("0", QStringLiteral(" and a.saleid in (select staffid from xt_staffsecret)")), MethodError);
}

TEST_F(BillActionsTest, DetailReportListsLinesWithAmountsOfTheChosenFees)
{
    // The aliases differ from the summary's: here a is the line and b the bill, while there a is
    // the bill.
    const rpc::DataSet all = report("20", QStringLiteral(" and (b.billstate=1)  and a.amt<>0"));
    ASSERT_EQ(all.recordCount(), 4);   // the zero line of bill 1 and the pending bill are left out
    EXPECT_EQ(all.value(0, QStringLiteral("billcode")).toString(), QStringLiteral("B1"));
    EXPECT_EQ(all.value(0, QStringLiteral("name")).toString(), QStringLiteral("自来水费"));
    EXPECT_EQ(all.value(0, QStringLiteral("saleid")).toInt(), 1);
    const rpc::DataSet fees = report("20", QStringLiteral(" and (b.billstate=1) and (defaultname='水费2' or defaultname='自定义费用2') and a.amt<>0"));
    ASSERT_EQ(fees.recordCount(), 1);
    EXPECT_DOUBLE_EQ(fees.value(0, QStringLiteral("amt")).toDouble(), 2);
}

} // namespace
