// What an operator cannot reach past his rights through the paths a window
// does not take: the bill fields of their own rights, fragments of writes
// that read other tables, limits removed from himself, another member's
// name, customers with bills, the bill SMS, the logs and the values of a
// bill. Each case runs as a limited operator (refused, nothing changed) and
// as an administrator (what the windows offer succeeds).

#include "RpcTestClient.h"
#include "StaffPeer.h"
#include "ServerSuite.h"

#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

QJsonArray arr(const QStringList &l) { return QJsonArray::fromStringList(l); }
// The parameter list of a method that takes one group of texts, as AA_Insert1, AA_Update1 and
// AA_Delete1 are called here; AA_EditBill, AA_MutliTB and OA_Mysms get several groups and build
// their lists themselves.
QJsonArray one(const QStringList &l) { return QJsonArray{arr(l)}; }

QString missing(const char *module, const char *action)
{
    // Both names go in with a single arg call, so a text put in for %1 is not searched again for
    // %2. The wording has to match the server's letter for letter, line breaks included, because
    // run looks for the whole text in the reply.
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->%1中添加【%2】权限！")
        .arg(QString::fromUtf8(module), QString::fromUtf8(action));
}

// A fragment's subquery or table is refused, whichever the guard meets first.
const QString kNoQuery = QStringLiteral("操作被拒绝：保存的内容中不能");

struct Peer : StaffPeer {
    using StaffPeer::StaffPeer;
    // The first row's text, or an empty string when no row matches, so an empty result alone does
    // not tell a missing row from an empty field. No order is given: the condition should match
    // one row, or any match must do.
    QString value(const QString &from, const QString &field, const QString &where) { return column(from, field, where).value(0); }
};

// A staff member with these rights and no password, made by the administrator.
int addOperator(const ServerHarness &server, const QString &name, const QString &department, const QStringList &rights)
{
    Peer admin(server, 1);
    // The fourth text is the duplicate condition. "staffid<0" is met by no row with a positive id,
    // so it finds no duplicate; the login name and display name are both the given name.
    const auto r = admin.c.callTexts(QStringLiteral("AA_Insert1"),
                                     {"aa_staff", "tablecode,name,departmentname,type,loginflag",
                                      QStringLiteral("'%1','%1','%2','收款人',1").arg(name, department), "staffid<0", "编号", "staffid"});
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. After a refusal the function goes on, and a reply without a number gives id 0.
    EXPECT_EQ(r.text(0), QString()) << name.toStdString();
    const int id = r.text(1).toInt();
    // One row of xt_authoritydetail for each code. Limits such as 0101202 and 0101304 are stored
    // the same way as rights, so a longer list does not always mean an operator who may do more.
    // The callers open his session only after these rows are written.
    for (const QString &code : rights)
        EXPECT_EQ(admin.first("AA_Insert1", one({"xt_authoritydetail", "staffid,tablecode", QStringLiteral("%1,'%2'").arg(id).arg(code),
                                                 "authoritydetailid<0", "", "authoritydetailid"})),
                  QString());
    return id;
}

// The values of one bill line in the order of kLineColumns. Quantity 10 at price 2.8 makes 28, the
// amount most cases pass. Amount and remark go in as raw SQL: a text must bring its own quotes,
// and a case can put a subquery or 1e999 there.
QString line(const QString &amount, const QString &remark = QStringLiteral("''"))
{
    return QStringLiteral("'水费1','自来水费',10,2.8,%1,%2,1").arg(amount, remark);
}
const QString kLineColumns = QStringLiteral("defaultname,name,qty,price,amt,remark,printno");

// The groups of AA_EditBill: the header, the number of lines, the lines, then two pairs of a count
// and a list, both left empty here. The last pair would hold the conditions of lines to delete, as
// office::modifiedBill fills it.
QJsonArray billRequest(const QStringList &header, const QStringList &lines)
{
    QStringList items;
    // Five texts for each line: columns, values, key condition, an empty text and the key column.
    // Two lines therefore give a count of 2 and ten texts; the count is of lines, not of texts.
    for (const QString &l : lines)
        items << kLineColumns << l << "saledetailid=0" << "" << "saledetailid";
    return {arr(header), arr({QString::number(lines.size())}), arr(items), arr({"0"}), arr({}), arr({"0"}), arr({})};
}

// A new bill of 28 for KH0001 with the extra columns and values, number and lines.
QJsonArray newBill(const QString &columns = {}, const QString &values = {}, const QString &number = {},
                   const QStringList &lines = {line("28")}, const QString &total = QStringLiteral("28"),
                   const QString &date = QStringLiteral("'2026-05-06'"))
{
    // The extra columns and values are appended to finished lists, so each must begin with a comma
    // and both must name the same number of fields: ",remark" goes with ",'x'". Date and total are
    // raw SQL too, which is why the default date carries its quotes. An empty number leaves the
    // numbering to the server.
    return billRequest({"0", "0", "1", "0", "saleid",
                        "billtype,billdate,opname,companyno,companyname,amt1,totalamt,cnamt" + columns,
                        QStringLiteral("0,%1,'x','KH0001','规则客户',28,%2,'贰拾捌元整'").arg(date, total) + values, "1", number, "1"},
                       lines);
}

QJsonArray modifyBill(const QString &saleId, const QString &setList)
{
    // The "2" and the sale id make this a change of a stored bill, where a new one has "1" and
    // "0". It sends no lines and deletes none, so only the header fields of the set-list are at
    // stake.
    return billRequest({"0", "0", "2", saleId, "saleid", "", setList, "2", "", "1"}, {});
}

// Placeholders of the tables, filled when a case runs.
QJsonArray filled(QJsonArray params, const std::function<QString(const QString &)> &fill)
{
    // Goes down into nested groups and hands each text to fill as a whole, so a placeholder must
    // be the entire text: "%OWN%" is replaced, "saleid=%OWN%" would not be. Other values, such as
    // the null in dropRight, stay as they are. The parameters are a copy, which leaves the case
    // itself fit for the second run.
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].isArray())
            params[i] = filled(params[i].toArray(), fill);
        else if (params[i].isString())
            params[i] = fill(params[i].toString());
    }
    return params;
}

struct Case {
    const char *what;
    const char *method;
    QJsonArray params;
    // Empty when the operator's request must succeed; otherwise a part of the reply is enough.
    QString refusal;          // what the limited operator gets
    QString administrator;    // what an administrator gets
    const char *table;        // counted before and after the operator's request
    // Needed beside the plain count because an update changes no number of rows:
    // billcode='HAND-0002' going from 0 to 1 shows a write that the size of ss_sale would hide.
    const char *probe;        // the rows the request would change
};

class OperatorLimitsTest : public ServerSuite
{
protected:
    // Runs the cases as the operator (refused, nothing changed) and then as
    // the administrator.
    void run(Peer &op, const QList<Case> &cases, const std::function<QString(const QString &)> &fill)
    {
        // The counts are read as administrator, since the operator's own reads can be narrowed to
        // the bills he sees and would miss a change elsewhere.
        Peer admin(*server, 1);
        // The operator goes through all cases before the administrator starts. Mixed, an
        // administrator's success would alter what the operator is tested against, for instance by
        // removing the very limit that should hold him.
        for (const Case &k : cases) {
            const QJsonArray params = filled(k.params, fill);
            const qint64 all = admin.count(k.table), probed = admin.count(k.table, k.probe);
            const QString reply = op.first(k.method, params);
            // An empty expectation needs its own test: every text contains the empty string, so
            // contains alone would pass any refusal as a success.
            EXPECT_TRUE(k.refusal.isEmpty() ? reply.isEmpty() : reply.contains(k.refusal))
                << k.what << ": " << reply.toStdString();
            // Only refused requests must leave the counts alone; an accepted one may add or remove
            // rows.
            if (!k.refusal.isEmpty()) {
                EXPECT_EQ(admin.count(k.table), all) << k.what;
                EXPECT_EQ(admin.count(k.table, k.probe), probed) << k.what;
            }
        }
        // The administrator starts from what the operator's accepted requests left behind, so a
        // case that succeeds for both is carried out twice. The tests count on this in their
        // closing checks.
        for (const Case &k : cases) {
            const QString reply = admin.first(k.method, filled(k.params, fill));
            EXPECT_TRUE(k.administrator.isEmpty() ? reply.isEmpty() : reply.contains(k.administrator))
                << "administrator, " << k.what << ": " << reply.toStdString();
        }
    }
};

TEST_F(OperatorLimitsTest, BillFieldsWithTheirOwnRightsAreOnlyThoseWithTheRights)
{
    const int id = addOperator(*server, QStringLiteral("录入员"), QStringLiteral("收费一部"), {"0100603", "0100704"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    ASSERT_EQ(op.first("AA_EditBill", newBill(",departmentname,skrname", ",'收费一部','录入员'")), QString());
    // Read before the cases run, while the operator has exactly one bill; the accepted cases below
    // save more under his name.
    const QString own = admin.value("ss_sale", "saleid", "opname='录入员'");
    const QString number = missing("修改单据编号", "修改"), department = missing("修改单据中的业务部门", "修改"),
                  payee = missing("修改单据中的收款人", "修改");
    const QList<Case> cases{
        {"typed number", "AA_EditBill", newBill({}, {}, "HAND-0001"), number, "", "ss_sale", "billcode='HAND-0001'"},
        {"another department", "AA_EditBill", newBill(",departmentname", ",'营业厅'"), department, "", "ss_sale", ""},
        {"another payee", "AA_EditBill", newBill(",skrname", ",'admin'"), payee, "", "ss_sale", ""},
        {"number changed", "AA_EditBill", modifyBill("%OWN%", "billcode='HAND-0002'"), number, "", "ss_sale", "billcode='HAND-0002'"},
        {"department changed", "AA_EditBill", modifyBill("%OWN%", "departmentname='营业厅'"), department, "", "ss_sale",
         "departmentname='营业厅'"},
        {"payee changed", "AA_EditBill", modifyBill("%OWN%", "skrname='admin'"), payee, "", "ss_sale", "skrname='admin'"},
        // What bill entry and the import fill in by themselves.
        {"own department and payee", "AA_EditBill", newBill(",departmentname,skrname", ",'收费一部','录入员'"), "", "", "ss_sale", ""},
        {"no department or payee", "AA_EditBill", newBill(), "", "", "ss_sale", ""},
    };
    // Gives the modifications the id of the operator's own bill, so that they are refused for the
    // field and not for the bill.
    run(op, cases, [&](const QString &s) { return s == QLatin1String("%OWN%") ? own : s; });
    // The operator was refused both numbers, so what is stored now comes from the administrator's
    // run: his change of this bill, and the one new bill with the typed number.
    EXPECT_EQ(admin.value("ss_sale", "billcode", "saleid=" + own), QStringLiteral("HAND-0002"));
    EXPECT_EQ(admin.count("ss_sale", "billcode='HAND-0001'"), 1);
}

TEST_F(OperatorLimitsTest, FragmentsOfWritesReadNoTable)
{
    const int id = addOperator(*server, QStringLiteral("本单员"), QStringLiteral("收费一部"),
                               {"0100603", "0100704", "0101202", "0100103", "0100304"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    ASSERT_EQ(op.first("AA_EditBill", newBill()), QString());
    const QString own = admin.value("ss_sale", "saleid", "opname='本单员'");
    // Packs a count, the operators' names and a sum into a single value, so it would fit any one
    // column and could be read back from the saved bill.
    const QString everyBill = QStringLiteral("(select count(*)||group_concat(distinct opname)||total(totalamt) from ss_sale)");
    // The administrator is refused as well: the rule is about the form of the fragment, not about
    // rights. The forms differ on purpose, as "update from" reads a second table with neither
    // parentheses nor select. The last case is a quoted text and must pass.
    const QList<Case> cases{
        {"header value", "AA_EditBill", newBill(",remark", "," + everyBill), kNoQuery, kNoQuery, "ss_sale", ""},
        {"line value", "AA_EditBill", newBill({}, {}, {}, {line("28", everyBill)}), kNoQuery, kNoQuery, "ss_saledetail", ""},
        {"set-list", "AA_EditBill", modifyBill("%OWN%", "remark=(select webpwd from oa_smsconfig)"), kNoQuery, kNoQuery, "ss_sale",
         "remark is not null"},
        {"insert value", "AA_Insert1",
         one({"aa_remark", "name,namecode", "(select group_concat(content) from oa_sms),'x'", "remarkid<0", "", "remarkid"}), kNoQuery,
         kNoQuery, "aa_remark", ""},
        {"update from", "AA_Update1", one({"aa_company", "remark=s.opname from ss_sale s", "companyid=1", "companyid<0", "companyid=1"}),
         kNoQuery, kNoQuery, "aa_company", "remark is not null"},
        {"key condition", "AA_Update1",
         one({"aa_company", "remark='x'", "companyid=1 and exists (select 1 from xt_log where logflag=2)", "companyid<0", "companyid=1"}),
         kNoQuery, kNoQuery, "aa_company", "remark='x'"},
        {"a text that reads like a query", "AA_EditBill", modifyBill("%OWN%", "remark='(select 1 from ss_sale)'"), "", "", "ss_sale", ""},
    };
    run(op, cases, [&](const QString &s) { return s == QLatin1String("%OWN%") ? own : s; });
    // The text is stored as written; had it been run as a query, the remark would be 1.
    EXPECT_EQ(admin.value("ss_sale", "remark", "saleid=" + own), QStringLiteral("(select 1 from ss_sale)"));
}

TEST_F(OperatorLimitsTest, LimitsHeldByTheOperatorHimselfStay)
{
    const QStringList staffRights{"0100502", "0100503", "0100504", "0100505"};
    const int id = addOperator(*server, QStringLiteral("受限人事"), QStringLiteral("营业厅"),
                               staffRights + QStringList{"0101202", "0101304"});
    const int other = addOperator(*server, QStringLiteral("受限同事"), QStringLiteral("营业厅"), {"0101202"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    const QString own = QString::number(id), colleague = QString::number(other);
    // The staff editor's request to take one code from a staff member. The member is named by the
    // staffid conditions of the aa_staff group; the last two groups are a count of 1 and the
    // condition of the detail row to delete.
    auto dropRight = [](const QString &staffId, const char *code) {
        return QJsonArray{arr({"1", "0", "1", "1"}),
                          arr({"1", "2", "1"}),
                          QJsonValue(),
                          arr({"aa_staff", "", "staffid=" + staffId, "staffid<0", "staffid=" + staffId, "staffid", staffId}),
                          arr({"xt_authoritydetail"}),
                          arr({"0"}), arr({}), arr({"0"}), arr({}), arr({"1"}),
                          arr({QStringLiteral("tablecode='%1'").arg(QString::fromLatin1(code))})};
    };
    const QString lifted = QStringLiteral("操作被阻止！\r\n原因：不能取消自己也受其限制的权限【%1】！");
    // The third case concerns a colleague, yet the operator is refused there too, because 0101202
    // also binds him. Removing it from others would be as good as lifting a limit he is under.
    const QList<Case> cases{
        {"own 0101202 deleted", "AA_Delete1", one({"xt_authoritydetail", "staffid=" + own + " and tablecode='0101202'"}),
         lifted.arg("0101202"), "", "xt_authoritydetail", "tablecode='0101202'"},
        {"own 0101304 through the staff editor", "AA_MutliTB", dropRight(own, "0101304"), lifted.arg("0101304"), "",
         "xt_authoritydetail", "tablecode='0101304'"},
        {"a colleague's 0101202", "AA_MutliTB", dropRight(colleague, "0101202"), lifted.arg("0101202"), "", "xt_authoritydetail",
         "tablecode='0101202'"},
    };
    run(op, cases, [](const QString &s) { return s; });
    // All three rows, two of the operator and one of the colleague, are gone through the
    // administrator's run.
    EXPECT_EQ(admin.count("xt_authoritydetail", QStringLiteral("staffid in (%1, %2) and tablecode in ('0101202','0101304')").arg(own, colleague)), 0);
}

TEST_F(OperatorLimitsTest, ANameStandsForOneStaffMemberAndBillsTakeTheNameAtTheTime)
{
    const int id = addOperator(*server, QStringLiteral("改名员"), QStringLiteral("收费一部"), {"0100504", "0100603"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    const QString self = QStringLiteral("staffid=%1").arg(id);
    // The name with a trailing blank counts as taken, and the refusal quotes it trimmed. Its probe
    // uses like '张明%' so that a row stored with the blank would be counted too. Rights play no
    // part, so both get the same refusal.
    const QList<Case> cases{
        {"rename into admin", "AA_Update1", one({"aa_staff", "name='admin'", self, "staffid<0", self}),
         "操作被阻止！\r\n原因：员工姓名【admin】已存在！", "操作被阻止！\r\n原因：员工姓名【admin】已存在！", "aa_staff", "name='admin'"},
        {"rename into 张明 with a blank", "AA_Update1", one({"aa_staff", "name='张明 '", self, "staffid<0", self}),
         "操作被阻止！\r\n原因：员工姓名【张明】已存在！", "操作被阻止！\r\n原因：员工姓名【张明】已存在！", "aa_staff", "name like '张明%'"},
    };
    run(op, cases, [](const QString &s) { return s; });
    // A bill names the operator as he is called when he saves it.
    ASSERT_EQ(admin.first("AA_Update1", one({"aa_staff", "name='新名员'", self, "staffid<0", self})), QString());
    // Still the session opened under the old name: the bill and its log line must take the name
    // from the staff record at saving, not from the login.
    ASSERT_EQ(op.first("AA_EditBill", newBill()), QString());
    EXPECT_EQ(admin.count("ss_sale", "opname='新名员'"), 1);
    EXPECT_EQ(admin.count("xt_log", "opname='新名员' and opcontent='新增单据'"), 1);
    EXPECT_EQ(admin.count("ss_sale", "opname='改名员'"), 0);
}

TEST_F(OperatorLimitsTest, CustomersWithBillsAreKeptOnEveryDelete)
{
    const int id = addOperator(*server, QStringLiteral("删客户员"), QStringLiteral("收费一部"), {"0100305", "0100303"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    // Without a bill of KH0001 in the demo data the refusals below would have no ground.
    ASSERT_GT(admin.count("ss_sale", "companyno='KH0001'"), 0);
    ASSERT_EQ(admin.first("AA_Insert1", one({"aa_company", "tablecode,name", "'KH9101','无单客户'", "tablecode='KH9101'", "客户户号", "companyid"})),
              QString());
    const QString kept = QStringLiteral("该客户【KH0001】已有单据，不能删除！");
    // One customer with bills stops the whole delete: in "among others" the unchanged count of
    // aa_company shows that KH9101 was not removed on the way. The last case runs twice, and the
    // administrator's delete, which finds no row any more, must also reply with an empty text.
    const QList<Case> cases{
        {"a customer with bills", "AA_Delete1", one({"aa_company", "tablecode='KH0001'"}), kept, kept, "aa_company", ""},
        {"among others", "AA_Delete1", one({"aa_company", "tablecode in ('KH9101','KH0001')"}), kept, kept, "aa_company", ""},
        {"a customer without bills", "AA_Delete1", one({"aa_company", "tablecode='KH9101'"}), "", "", "aa_company", ""},
    };
    run(op, cases, [](const QString &s) { return s; });
    EXPECT_EQ(admin.count("aa_company", "tablecode='KH0001'"), 1);
    EXPECT_EQ(admin.count("aa_company", "tablecode='KH9101'"), 0);
}

TEST_F(OperatorLimitsTest, TheBillSmsGoesToOneVisibleBillsMobile)
{
    const int id = addOperator(*server, QStringLiteral("短信员"), QStringLiteral("收费一部"), {"0100603", "0101202"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    ASSERT_EQ(op.first("AA_EditBill", newBill(",phone", ",'13912345678'")), QString());
    const QString own = admin.value("ss_sale", "saleid", "opname='短信员'");
    const QString other = admin.value("ss_sale", "saleid", "opname<>'短信员' and phone like '1%'");
    // The phone field can hold more than the mobile number, so only its first 11 characters are
    // taken.
    const QString otherMobile = admin.value("ss_sale", "phone", "saleid=" + other).left(11);
    // Rows are a flat list of four texts for each message: bill id, number, an empty text and the
    // content. Eight texts give a count of 2 in the head group.
    auto sms = [](const char *kind, const QStringList &rows) {
        return QJsonArray{arr({"0", "0", QString::number(rows.size() / 4), "1", "1", QString::fromLatin1(kind)}), arr(rows)};
    };
    QStringList many;
    // One more than the limit of 1000. Kind "5" meets that limit, while kind "1" already refuses
    // any count but one, so the same list gets two different replies.
    for (int i = 0; i < 1001; ++i)
        many << "0" << "13900000001" << "" << "批量";
    // For another's bill the operator gets the same words as for reference 0, so the reply does
    // not tell him that the bill exists; the administrator's message for it is accepted.
    const QList<Case> cases{
        {"reference 0", "OA_Mysms", sms("1", {"0", "13900000001", "", "规则短信"}), "单据不存在！", "单据不存在！", "oa_sms", ""},
        {"another's bill", "OA_Mysms", sms("2", {"%OTHER%", "%OTHERMOBILE%", "", "规则短信"}), "单据不存在！", "", "oa_sms", ""},
        {"another number", "OA_Mysms", sms("1", {"%OWN%", "13900000001", "", "规则短信"}),
         "手机号码不是该单据的手机号码：13900000001", "手机号码不是该单据的手机号码：13900000001", "oa_sms", ""},
        {"two at once", "OA_Mysms", sms("1", {"%OWN%", "13912345678", "", "一", "%OWN%", "13912345678", "", "二"}), "短信数量不正确！",
         "短信数量不正确！", "oa_sms", ""},
        {"1001 messages", "OA_Mysms", sms("1", many), "短信数量不正确！", "短信数量不正确！", "oa_sms", ""},
        {"1001 typed numbers", "OA_Mysms", sms("5", many), "一次最多加入1000条短信！", "一次最多加入1000条短信！", "oa_sms", ""},
        {"his bill's own mobile", "OA_Mysms", sms("1", {"%OWN%", "13912345678", "", "规则短信"}), "", "", "oa_sms", ""},
    };
    run(op, cases, [&](const QString &s) {
        return s == QLatin1String("%OWN%") ? own : s == QLatin1String("%OTHER%") ? other : s == QLatin1String("%OTHERMOBILE%") ? otherMobile : s;
    });
    // One message from the operator's run and one from the administrator's; the refused ones left
    // nothing.
    EXPECT_EQ(admin.count("oa_sms", "referid=" + own), 2);
}

TEST_F(OperatorLimitsTest, LogsAndLatestBillDatesAreOfTheBillsHeSees)
{
    const int id = addOperator(*server, QStringLiteral("看日志员"), QStringLiteral("收费一部"), {"0100603", "0101202"});
    Peer op(*server, id, QString());
    Peer admin(*server, 1);
    ASSERT_EQ(op.first("AA_EditBill", newBill()), QString());
    const QString own = admin.value("ss_sale", "saleid", "opname='看日志员'");
    const QString other = admin.value("ss_sale", "saleid", "opname<>'看日志员'");
    // There must be such lines for the administrator, or the operator's 0 below would prove
    // nothing.
    ASSERT_GT(admin.count("xt_log", "logflag=2"), 0);
    EXPECT_EQ(op.count("xt_log", "logflag=2"), 0);
    EXPECT_EQ(op.count("xt_log", "billid=" + other + " and logflag=1"), 0);
    // Everything he can read of the log is lines of his own bill; any other line would make the
    // first count larger.
    EXPECT_EQ(op.count("xt_log"), op.count("xt_log", "billid=" + own + " and logflag=1"));
    EXPECT_EQ(op.count("aa_department", ""), admin.count("aa_department", ""));
    // The narrowing also holds for a table named inside a subquery: the count there is 1, the line
    // of the one bill he saved, and not the size of the whole log.
    EXPECT_EQ(op.column("aa_department", "n", "", "(select count(*) from xt_log) as n").value(0).toLongLong(), 1);
    // 操作日志 of his own bill lists its line.
    EXPECT_EQ(op.count("xt_log", "billid=" + own + " and logflag=1"), 1);

    // A customer whose bills he cannot see has no latest bill date for him.
    const QString customer = admin.value("aa_company", "tablecode",
                                         "tablecode in (select companyno from ss_sale where billstate<>2) and tablecode<>'KH0001'");
    // The customer must have a bill and not be KH0001, for which the operator has just saved one;
    // otherwise the empty date below could have another cause.
    ASSERT_FALSE(customer.isEmpty());
    EXPECT_FALSE(admin.value("v_aa_company", "newdate", "tablecode='" + customer + "'").isEmpty());
    EXPECT_EQ(op.value("v_aa_company", "newdate", "tablecode='" + customer + "'"), QString());
    // The date is that of the operator's own bill, newBill's default. The alias after the view's
    // name must not change the result.
    EXPECT_EQ(op.value("v_aa_company a", "newdate", "tablecode='KH0001'"), QStringLiteral("2026-05-06"));
    // He still sees every customer; only the date is withheld, so the empty value above is not a
    // missing row.
    EXPECT_EQ(op.count("v_aa_company"), admin.count("v_aa_company"));
}

TEST_F(OperatorLimitsTest, BillAmountsAreNumbersDatesRealAndLinesAddUp)
{
    const int id = addOperator(*server, QStringLiteral("金额员"), QStringLiteral("收费一部"), {"0100603"});
    Peer op(*server, id, QString());
    QStringList nine;
    // One line of 28 and eight of 0 still add up to the total of 28, which leaves the number of
    // lines as the only thing to refuse.
    for (int i = 0; i < 9; ++i)
        nine << line(i == 0 ? QStringLiteral("28") : QStringLiteral("0"));
    const QString notAmount = QStringLiteral("单据的【totalamt】不是有效的金额！");
    const QList<Case> cases{
        {"infinite total", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "1e999"), notAmount, notAmount, "ss_sale", ""},
        {"text total", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "'abc'"), notAmount, notAmount, "ss_sale", ""},
        {"blob total", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "x'3238'"), notAmount, notAmount, "ss_sale", ""},
        {"total past the column", "AA_EditBill", newBill({}, {}, {}, {line("1e15")}, "1e15"), notAmount, notAmount, "ss_sale", ""},
        {"infinite line", "AA_EditBill", newBill({}, {}, {}, {line("1e999")}), "单据明细的【amt】不是有效的数字！",
         "单据明细的【amt】不是有效的数字！", "ss_saledetail", ""},
        {"no date", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "28", "'not a date'"), "开单日期【not a date】不是有效的日期！",
         "开单日期【not a date】不是有效的日期！", "ss_sale", ""},
        {"month 13", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "28", "'2026-13-45'"), "开单日期【2026-13-45】不是有效的日期！",
         "开单日期【2026-13-45】不是有效的日期！", "ss_sale", ""},
        {"nine lines", "AA_EditBill", newBill({}, {}, {}, nine), "单据明细不能超过8行！", "单据明细不能超过8行！", "ss_saledetail", ""},
        {"lines beside the total", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "1"), "单据明细的金额合计【28】与总金额【1】不符！",
         "单据明细的金额合计【28】与总金额【1】不符！", "ss_sale", ""},
        // What bill entry and the import send.
        {"lines within the rounding", "AA_EditBill", newBill({}, {}, {}, {line("12.344"), line("15.66")}, "28"), "", "", "ss_sale", ""},
        {"a date with its time", "AA_EditBill", newBill({}, {}, {}, {line("28")}, "28", "'2026-05-06 08:30:00'"), "", "", "ss_sale", ""},
    };
    run(op, cases, [](const QString &s) { return s; });
}

} // namespace
