// The server's own rules over the wire: what an operator without a right
// cannot write, which bills a restricted operator reads, the referential and
// staff rules, secrets, honest replies and the operation log.

#include "RpcTestClient.h"
#include "StaffPeer.h"
#include "ServerSuite.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The answer to any generic insert, update or delete on ss_sale and ss_saledetail in writes(), for
// an administrator as much as for an operator without rights.
const QString kBills = QStringLiteral(
    "操作被阻止！\r\n原因：单据只能在单据录入中保存，在单据查询中审核、反审核、作废、反作废或删除！");
// The first three pending bills.
const QString kFirstPending =
    QStringLiteral("saleid in (select saleid from ss_sale where billstate=0 order by saleid limit 3)");
// The log table is closed in the same way: the administrator column of writes() expects this text
// too.
const QString kLogs = QStringLiteral("操作被阻止！\r\n原因：日志只由服务器记录，不能修改！");
const QString kAdministrators =
    QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");

// Builds the refusal for a missing right from the module and the action. The texts must match the
// server's to the letter, as the tests compare for equality.
QString missing(const char *module, const char *action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->%1中添加【%2】权限！")
        .arg(QString::fromUtf8(module), QString::fromUtf8(action));
}

// Numbers inside these lists travel as text, so a request is built from strings throughout. An
// empty list gives an empty array, which several requests need to hold a position.
QJsonArray arr(const QStringList &l)
{
    QJsonArray out;
    for (const QString &s : l)
        out.append(s);
    return out;
}
// The outer array is the parameter list and the inner one its single parameter, so one({"ss_sale",
// ""}) goes out as [["ss_sale", ""]].
QJsonArray one(const QStringList &l) { return QJsonArray{arr(l)}; }
// Here the mode is a JSON number ahead of the list. In writes() mode 0 needs the right to add, 1
// the right to change and 2 the right to delete.
QJsonArray tree(int mode, const QStringList &l) { return QJsonArray{mode, arr(l)}; }
// An import of one row: values must be as long as keys and in the same order. The second header
// text is the number of columns, so two titles give "2".
QJsonArray input(const QStringList &keys, const QStringList &values)
{
    return {arr({"1", QString::number(keys.size()), "2", "2"}), arr(keys), arr(values)};
}
// A new staff member without rights. Positions matter: the nulls and empty lists hold their
// places, and a later test reaches into [2] for the main row and into its [2] for the values. The
// name is put between SQL quotes, so it must not contain one.
QJsonArray newStaff(const QString &name)
{
    return {arr({"0", "0", "1", "1"}),
            arr({"1", "2", "1"}),
            arr({"aa_staff", "name,type,tablecode", QStringLiteral("'%1','收款人'").arg(name), "staffid<0", "编号", "staffid", "0"}),
            QJsonValue(),
            arr({"xt_authoritydetail"}),
            arr({"0"}),
            arr({}),
            QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()};
}
// The source is the last header text and decides which right is asked for: in writes() 3 asks for
// one on bill queries, 5 for one on sending messages and 6 for one on the customer list.
QJsonArray sms(const char *source, const QString &refer)
{
    return {arr({"0", "0", "1", "1", "1", QString::fromLatin1(source)}), arr({refer, "13900000001", "王一", "规则短信"})};
}
// The flag before the line is derived from the line itself, "1" if there is one and "0" if not, so
// the two cannot disagree. The two remaining pairs are sent as "0" with an empty list.
QJsonArray bill(const QStringList &header, const QStringList &line = {})
{
    return {arr(header), arr({line.isEmpty() ? "0" : "1"}), arr(line), arr({"0"}), arr({}), arr({"0"}), arr({})};
}
// The amounts agree with each other: 10 at 2.8 is 28, which is the line's amount as well as amt1
// and totalamt. The opname sent is 'x', yet the bill is later found under the name of the operator
// who saved it.
QJsonArray newBill()
{
    return bill({"0", "0", "1", "0", "saleid", "billtype,billdate,opname,companyno,companyname,amt1,totalamt,cnamt",
                 "0,'2017-10-16','x','KH0001','规则客户',28,28,'贰拾捌元整'", "1", "", "1"},
                {"defaultname,name,qty,price,amt,printno", "'水费1','自来水费',10,2.8,28,1", "saledetailid=0", "", "saledetailid"});
}
// The "2" in the third header place marks a change where newBill has "1", and the bill's id
// follows it. setList is the SQL text of the assignments. No line is sent.
QJsonArray modifyBill(qint64 saleId, const QString &setList)
{
    return bill({"0", "0", "2", QString::number(saleId), "saleid", "", setList, "2", "", "1"});
}

struct Peer : StaffPeer {
    using StaffPeer::StaffPeer;
    // For methods that take one list. The answer is the first text of the reply, which is empty
    // when the write succeeded.
    QString write(const QString &method, const QStringList &request) { return first(method, one(request)); }
    QString value(const QString &from, const QString &field, const QString &where)
    {
        // Without a matching row this gives an empty string too, so an empty result does not tell
        // a missing row from an empty field.
        return column(from, field, where).value(0);
    }
};

// An operator with exactly these rights and no password, added by the demo administrator.
int addOperator(const ServerHarness &server, const QString &name, const QString &department, const QStringList &rights)
{
    // The operator is added over the wire as an administrator would do it, so the server's own
    // rules apply to the setup as well.
    Peer admin(server, 1);
    // The name serves as the staff code too, since %1 stands twice in the values.
    const auto r = admin.c.callTexts(QStringLiteral("AA_Insert1"),
                                     {"aa_staff", "tablecode,name,departmentname,type,loginflag",
                                      QStringLiteral("'%1','%1','%2','收款人',1").arg(name, department), "staffid<0", "编号", "staffid"});
    EXPECT_EQ(r.text(0), QString());
    // The second reply text is the new id. A failed insert is only recorded by the EXPECT above,
    // because the fatal ASSERT macros need a function that returns void; the code then goes on
    // with whatever number it gets.
    const int id = r.text(1).toInt();
    for (const QString &code : rights)
        EXPECT_EQ(admin.write("AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", QStringLiteral("%1,'%2'").arg(id).arg(code),
                                             "authoritydetailid<0", "", "authoritydetailid"}),
                  QString());
    return id;
}

// Adds to the rights the staff member already has and removes none, so a test must allow for what
// the demo data gave him.
void grant(const ServerHarness &server, int staffId, const QStringList &rights)
{
    Peer admin(server, 1);
    for (const QString &code : rights)
        EXPECT_EQ(admin.write("AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", QStringLiteral("%1,'%2'").arg(staffId).arg(code),
                                             "authoritydetailid<0", "", "authoritydetailid"}),
                  QString());
}

// One generic write of the table: the refusal an operator without the
// right gets, and what an administrator gets (empty: it succeeds).
struct Write {
    const char *method;
    // May still hold the marks %PENDING% and %PENDING2%, so it has to pass through withBills
    // before it is sent.
    QJsonArray params;
    const char *table;
    // Empty where the table's whole count already tells, as for most deletes; the second count is
    // then the same as the first.
    const char *probe;      // the rows the write would change, counted before and after
    // Compared in full, so it also fixes which rule answers when several would refuse.
    QString refusal;
    QString administrator;  // what an administrator's write answers
};

// The order matters for the administrator, whose writes land and build on each other. 规则分类 and
// 规则客户 are added and then deleted by name, and staff member 3 is renamed, given a right and at
// last deleted. Deleting all categories is refused because customers still use them. For the
// operator every entry is refused, so there the order has no effect.
QList<Write> writes()
{
    // Two pairs are easy to misread. The import asks for the right to add with the new code KH9001
    // but for the right to change with the existing KH0002. Deleting customers with a condition of
    // one blank gives the rule about empty conditions even to the operator without rights, so that
    // answer comes ahead of the one about rights.
    return {
        {"AA_Delete1", one({"ss_sale", ""}), "ss_sale", "", kBills, kBills},
        {"AA_Delete1", one({"ss_saledetail", "saleid>0"}), "ss_saledetail", "", kBills, kBills},
        {"AA_Update1", one({"ss_sale", "billstate=0", "saleid>0", "saleid<0", "saleid>0"}), "ss_sale", "billstate=0", kBills, kBills},
        {"AA_Insert1", one({"ss_sale", "billcode", "'伪造'", "saleid<0", "", "saleid"}), "ss_sale", "", kBills, kBills},
        {"AA_Update1", one({"xt_log", "opcontent='伪造'", "logid>0", "logid<0", "logid>0"}), "xt_log", "opcontent='伪造'", kLogs, kLogs},
        {"AA_Delete1", one({"xt_log", ""}), "xt_log", "opcontent='新增单据'", kLogs, kLogs},
        {"AA_Insert1", one({"xt_log", "opcontent", "'伪造'", "logid<0", "", "logid"}), "xt_log", "opcontent='伪造'", kLogs, kLogs},
        {"AA_Tree1", tree(0, {"aa_companytype", "'规则分类','gzfl',-1", "tablecode='rqv2016'", "companytypeid", "-1", ""}),
         "aa_companytype", "name='规则分类'", missing("客户分类", "新增"), ""},
        {"AA_Tree1", tree(1, {"0", "aa_companytype", "name='改名分类'", "'vodar2010'", "companytypeid", "7", "-1"}),
         "aa_companytype", "name='改名分类'", missing("客户分类", "修改"), ""},
        {"AA_Delete1", one({"aa_companytype", "name='规则分类'"}), "aa_companytype", "", missing("客户分类", "删除"), ""},
        {"AA_Tree1", tree(2, {"aa_companytype"}), "aa_companytype", "", missing("客户分类", "删除"),
         QStringLiteral("已有客户使用客户分类，不能全部删除！")},
        {"AA_Insert2", one({"aa_company", "name,phone,tablecode", "'规则客户','13900000000'", "companyid<0", "客户户号", "companyid", "1", "", ""}),
         "aa_company", "name='规则客户'", missing("客户目录", "新增"), ""},
        {"AA_Update1", one({"aa_company", "phone='13800000000'", "companyid=1", "companyid<0", "companyid=1"}), "aa_company",
         "phone='13800000000'", missing("客户目录", "修改"), ""},
        {"AA_Delete1", one({"aa_company", "name='规则客户'"}), "aa_company", "", missing("客户目录", "删除"), ""},
        {"AA_Delete1", one({"aa_company", " "}), "aa_company", "", QStringLiteral("操作被阻止！\r\n原因：客户不能全部删除，删除条件不能为空！"),
         QStringLiteral("操作被阻止！\r\n原因：客户不能全部删除，删除条件不能为空！")},
        {"AA_InputData", input({"*客户户号", "*户名"}, {"KH9001", "导入客户"}), "aa_company", "tablecode='KH9001'",
         missing("客户目录", "新增"), ""},
        {"AA_InputData", input({"*客户户号", "*户名"}, {"KH0002", "改名客户"}), "aa_company", "name='改名客户'",
         missing("客户目录", "修改"), ""},
        {"AA_Insert1", one({"aa_chargetype", "name,namecode", "'规则方式','gzfs'", "name='规则方式'", "名称", "chargetypeid"}),
         "aa_chargetype", "name='规则方式'", missing("系统字典", "新增"), ""},
        {"AA_Delete1", one({"aa_remark", ""}), "aa_remark", "", missing("系统字典", "删除"), ""},
        {"AA_Update1", one({"aa_department", "remark='规则'", "departmentid=1", "departmentid<0", "departmentid=1"}), "aa_department",
         "remark='规则'", missing("部门目录", "修改"), ""},
        {"AA_Delete1", one({"aa_department", ""}), "aa_department", "", missing("部门目录", "删除"), ""},
        {"AA_Delete1", one({"oa_sms", "smsid>0"}), "oa_sms", "", missing("短信查询", "删除"), ""},
        {"AA_Update1", one({"oa_smsconfig", "webpwd='gw-secret'", "smsconfigid>0", "smsconfigid<0", "smsconfigid>0"}), "oa_smsconfig",
         "webpwd='gw-secret'", kAdministrators, ""},
        {"AA_Insert1", one({"xt_accountset", "cfgkey,cfgvalues", "'rulekey','1'", "accountsetid<0", "", "accountsetid"}),
         "xt_accountset", "cfgkey='rulekey'", kAdministrators, ""},
        {"AA_Delete1", one({"xt_lvcfg", "gridname='规则'"}), "xt_lvcfg", "", kAdministrators, ""},
        {"OA_Mysms", sms("3", "1"), "oa_sms", "", missing("单据查询", "新增"), ""},
        {"OA_Mysms", sms("5", "0"), "oa_sms", "", missing("发送短信", "浏览"), ""},
        {"OA_Mysms", sms("6", "1"), "oa_sms", "", missing("客户目录", "新增"), ""},
        {"AA_MutliTB", newStaff(QStringLiteral("规则员工")), "aa_staff", "name='规则员工'", missing("员工目录", "新增"), ""},
        {"AA_Update1", one({"aa_staff", "name='改名员工'", "staffid=3", "staffid<0", "staffid=3"}), "aa_staff", "name='改名员工'",
         missing("员工目录", "修改"), ""},
        {"AA_Insert1", one({"xt_authoritydetail", "staffid,tablecode", "3,'0100305'", "authoritydetailid<0", "", "authoritydetailid"}),
         "xt_authoritydetail", "", missing("员工目录", "新增"), ""},
        {"AA_Delete1", one({"aa_staff", "staffid=3"}), "aa_staff", "", missing("员工目录", "删除"), ""},
        {"AA_EditBill", newBill(), "ss_sale", "",
         QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据录入中添加【新增】权限！"), ""},
        {"AA_NoPassDelBill", one({"0", "0", "0", "%PENDING%", "1"}), "ss_sale", "", missing("单据查询", "删除"), ""},
        {"AA_NoPassDelBill", one({"0", "1", "0", "%PENDING2%", "1"}), "ss_sale", "billstate=1", missing("单据查询", "审核"), ""},
        {"AA_EditBill", modifyBill(0, "remark='规则'"), "ss_sale", "remark='规则'",
         QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->单据录入中添加【新增】权限！"), ""},
    };
}

// The table's params with the ids of two pending bills in place of their marks.
QJsonArray withBills(QJsonArray params, const QStringList &pending)
{
    // Works on its own copy, so the entry in the table keeps its marks. Nested arrays are handled
    // by recursion, because the marks sit inside the inner lists.
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].isArray()) {
            params[i] = withBills(params[i].toArray(), pending);
        } else if (params[i].isString()) {
            const QString s = params[i].toString();
            // Only a text that is the mark and nothing else is replaced. With too few bills
            // value() would give an empty id, which is why the callers first assert that there are
            // three.
            if (s == QLatin1String("%PENDING%"))
                params[i] = pending.value(0);
            else if (s == QLatin1String("%PENDING2%"))
                params[i] = pending.value(1);
        }
    }
    return params;
}

class OperatorWithoutRightsTest : public ServerSuite
{
};

TEST_F(OperatorWithoutRightsTest, EveryGenericWriteIsRefusedAndChangesNothing)
{
    // No rights at all, so each refusal in the table is the one for the first right the write
    // needs, or a rule that holds for everybody.
    const int id = addOperator(*server, QStringLiteral("无权员工"), QStringLiteral("收费一部"), {});
    // The counting is done by the administrator, whose reads are not narrowed, so a change the
    // operator could not see would still show.
    Peer admin(*server, 1);
    Peer op(*server, id, QString());
    const QStringList pending = admin.column("ss_sale", "saleid", kFirstPending);
    ASSERT_EQ(pending.size(), 3);
    for (const Write &w : writes()) {
        QJsonArray params = withBills(w.params, pending);
        // The entry that changes a bill was built with id 0, as the table knows no ids. It is
        // recognised by the "2" in the third header place and built again for the third pending
        // bill; newBill has "1" there and is left alone.
        if (QString::fromLatin1(w.method) == QLatin1String("AA_EditBill") && params[0].toArray().at(2).toString() == QLatin1String("2"))
            params = modifyBill(pending.value(2).toLongLong(), QStringLiteral("remark='规则'"));
        // Two counts, since either alone misses something: the total shows rows added or deleted,
        // the probe shows rows updated in place.
        const qint64 all = admin.count(w.table), probed = admin.count(w.table, w.probe);
        EXPECT_EQ(op.first(w.method, params), w.refusal) << w.method << " " << w.table << " " << w.probe;
        EXPECT_EQ(admin.count(w.table), all) << w.method << " " << w.table;
        EXPECT_EQ(admin.count(w.table, w.probe), probed) << w.method << " " << w.table << " " << w.probe;
    }
    // Bills and their lines are separate tables, so a delete that took only the bill would leave
    // lines behind and show here.
    EXPECT_EQ(admin.count("ss_saledetail", "saleid not in (select saleid from ss_sale)"), 0);
}

class AdministratorWritesTest : public ServerSuite
{
};

TEST_F(AdministratorWritesTest, WhatThePartsOfferSucceedsAndBillsAndLogsStayClosed)
{
    Peer admin(*server, 1);
    // Three different bills, because these writes succeed: the first is deleted and the second
    // approved, so the change of the remark needs a third that is still pending.
    const QStringList pending = admin.column("ss_sale", "saleid", kFirstPending);
    ASSERT_EQ(pending.size(), 3);
    for (const Write &w : writes()) {
        QJsonArray params = withBills(w.params, pending);
        if (QString::fromLatin1(w.method) == QLatin1String("AA_EditBill") && params[0].toArray().at(2).toString() == QLatin1String("2"))
            params = modifyBill(pending.value(2).toLongLong(), QStringLiteral("remark='规则'"));
        const qint64 all = admin.count(w.table);
        EXPECT_EQ(admin.first(w.method, params), w.administrator) << w.method << " " << w.table << " " << w.probe;
        // Only the closed tables must keep their number of rows; elsewhere a successful write may
        // well change it.
        if (w.administrator == kBills || w.administrator == kLogs) {
            EXPECT_EQ(admin.count(w.table), all) << w.method << " " << w.table;
        }
    }
    // A few of the writes, as they landed.
    EXPECT_EQ(admin.count("aa_company", "tablecode='KH9001'"), 1);
    // The import found KH0002 by its code and renamed that customer.
    EXPECT_EQ(admin.value("aa_company", "name", "tablecode='KH0002'"), QStringLiteral("改名客户"));
    // An empty condition deletes the whole table here, unlike for customers, where it is refused.
    EXPECT_EQ(admin.count("aa_remark"), 0);
    EXPECT_EQ(admin.count("aa_staff", "staffid=3"), 0);
    // Zero because the category was added and later deleted by name, not because adding it failed:
    // that would have shown in the loop.
    EXPECT_EQ(admin.count("aa_companytype", "name='规则分类'"), 0);
    // The third pending bill came through the deletes before it and took the remark.
    EXPECT_EQ(admin.value("ss_sale", "remark", "saleid=" + pending.value(2)), QStringLiteral("规则"));
}

class RestrictedReadsTest : public ServerSuite
{
};

TEST_F(RestrictedReadsTest, AnOperatorHeldToHisBillsReadsPagesPrintsAndReportsOnlyThem)
{
    // This right takes away instead of giving: with it he reads only the bills that name him.
    grant(*server, 2, {"0101202"});   // 张明
    Peer admin(*server, 1);
    Peer op(*server, 2);
    // A bill is his if any of four name columns holds him. The brackets are needed, as "not " is
    // put in front below and would otherwise negate only the first comparison.
    const QString his = QStringLiteral("(opname='张明' or zgname='张明' or kjname='张明' or skrname='张明')");
    // The administrator's counts are the yardstick for everything the operator reads below.
    const qint64 mine = admin.count("ss_sale", his);
    const qint64 all = admin.count("ss_sale");
    // With no bills of his own, or with all of them his, the checks below would pass without any
    // narrowing.
    ASSERT_GT(mine, 0);
    ASSERT_LT(mine, all);
    // Lines carry no name themselves, so they are his through their bill.
    const qint64 myLines = admin.count("ss_saledetail", "saleid in (select saleid from ss_sale where " + his + ")");
    const QString other = admin.value("ss_sale", "saleid", "not " + his);
    const QString own = admin.value("ss_sale", "saleid", his);

    // The same number has to come out with an alias and through the view, since the narrowing must
    // not depend on how the table is written.
    EXPECT_EQ(op.count("ss_sale a"), mine);
    EXPECT_EQ(op.count("v_ss_sale"), mine);
    EXPECT_EQ(op.count("ss_sale", "not " + his), 0);
    EXPECT_EQ(op.count("ss_saledetail"), myLines);
    // Subqueries see the same bills, whatever table the read starts from.
    EXPECT_EQ(op.column("aa_department", "n", "", "(select count(*) from ss_sale) as n").value(0).toLongLong(), mine);
    // SQLite ignores case in table names and accepts them in double quotes, so this is the same
    // table and must be narrowed like the plain spelling.
    EXPECT_EQ(op.column("aa_department", "n", "", "(select count(*) from \"SS_SALE\") as n").value(0).toLongLong(), mine);
    // Names qualified with the schema are refused outright instead of narrowed, whatever the
    // quoting and even with blanks around the dot.
    for (const char *past : {"main.ss_sale", "\"main\".\"ss_sale\"", "main . v_ss_sale", "[main].[ss_saledetail]"})
        EXPECT_TRUE(op.first("AA_GetDataSet", one({"0", "aa_department", QStringLiteral("(select count(*) from %1) as n").arg(past), "", "1", ""}))
                        .startsWith(QStringLiteral("raised: 查询被拒绝")))
            << past;

    // The second reply text is the number of rows over all pages, so it can be compared with the
    // full count.
    const auto pages = op.c.callTexts(QStringLiteral("AA_GetRowsPages"), {"1", "ss_sale a", "*", "saleid asc", "1", ""});
    EXPECT_EQ(pages.text(1).toLongLong(), mine);
    const auto packed = op.c.callTexts(QStringLiteral("AA_GetPackData"), {"0", "ss_sale a", "saleid", "saleid asc", "1", ""});
    EXPECT_EQ(packed.text(1).toLongLong(), mine);
    // This request names no table or condition. The result holds one array per column, so the
    // length of the saleid array is the number of bills returned.
    const auto records = op.c.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
    EXPECT_EQ(records.result().toObject().value(QStringLiteral("saleid")).toArray().size(), mine);

    // The second reply text is "0" for a bill he may not see, with either value of the third
    // request text. His own bill below gives "1", which shows that the request itself is sound.
    EXPECT_EQ(op.c.callTexts(QStringLiteral("PR_Print"), {"0", "0", "0", other, "", ""}).text(1), QStringLiteral("0"));
    EXPECT_EQ(op.c.callTexts(QStringLiteral("PR_Print"), {"0", "0", "1", other, "", ""}).text(1), QStringLiteral("0"));
    EXPECT_EQ(op.c.callTexts(QStringLiteral("PR_Print"), {"0", "0", "0", own, "", ""}).text(1), QStringLiteral("1"));

    const auto summary = op.c.callTexts(QStringLiteral("RE_AllReport"), {"0", "0", " and 1=1", ""});
    qint64 billed = 0;
    // The summary is grouped, so the bills of all groups are added up; their sum has to be his
    // number of bills.
    for (const QJsonValue v : summary.result().toObject().value(QStringLiteral("billqty")).toArray())
        billed += v.toInteger();
    EXPECT_EQ(billed, mine);
    const auto detail = op.c.callTexts(QStringLiteral("RE_AllReport"), {"0", "20", "", ""});
    // The detail report has one entry for each line, so it is compared with the lines and not with
    // the bills.
    EXPECT_EQ(detail.result().toObject().value(QStringLiteral("saledetailid")).toArray().size(), myLines);

    // Nor does he change the state of a bill he cannot see.
    grant(*server, 2, {"0100706"});
    // The administrator has just read this bill's id, yet the answer is that there is no such
    // bill, so it does not give away that the bill exists.
    EXPECT_EQ(op.write("AA_NoPassDelBill", {"0", "1", "0", other, "1"}), QStringLiteral("单据不存在！"));

    // An administrator reads every bill.
    EXPECT_EQ(admin.count("ss_sale a"), all);
}

TEST_F(RestrictedReadsTest, AnOperatorHeldToHisDepartmentReadsOnlyItsBills)
{
    // Again a right that narrows, this time to the bills of the operator's own department.
    grant(*server, 3, {"0101402"});   // 李芳, 财务部
    Peer admin(*server, 1);
    Peer op(*server, 3);
    const qint64 theirs = admin.count("ss_sale", "departmentname='财务部'");
    // There must be bills inside the department and outside it, or the comparison would prove
    // nothing.
    ASSERT_GT(theirs, 0);
    ASSERT_LT(theirs, admin.count("ss_sale"));
    EXPECT_EQ(op.count("ss_sale"), theirs);
    EXPECT_EQ(op.count("v_ss_sale", "departmentname<>'财务部'"), 0);
}

TEST_F(RestrictedReadsTest, AnOperatorHeldToHisOwnBillsModifiesOnlyThem)
{
    const int id = addOperator(*server, QStringLiteral("王强"), QStringLiteral("收费一部"), {"0100603", "0100704", "0101304"});
    Peer admin(*server, 1);
    Peer op(*server, id, QString());
    // He needs a bill of his own first, and saving it also shows that the restriction does not
    // stop him from adding.
    const QString reply = op.first("AA_EditBill", newBill());
    ASSERT_EQ(reply, QString());
    // The request carried opname 'x'. That the bill is found under 王强 shows that the server enters
    // the operator who is logged in.
    const QString own = admin.value("ss_sale", "saleid", "opname='王强'");
    // Pending like his own, so the bill's state cannot be the reason for the refusal that follows.
    const QString other = admin.value("ss_sale", "saleid", "opname<>'王强' and billstate=0");
    EXPECT_EQ(op.first("AA_EditBill", modifyBill(other.toLongLong(), "remark='改了'")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->只允许修改自己的单中取消【修改】权限！"));
    EXPECT_EQ(admin.count("ss_sale", "remark='改了'"), 0);
    // The same change on his own bill goes through, so the refusal above came from whose bill it
    // was.
    EXPECT_EQ(op.first("AA_EditBill", modifyBill(own.toLongLong(), "remark='改了'")), QString());
    EXPECT_EQ(admin.count("ss_sale", "remark='改了'"), 1);
}

class ServerRulesTest : public ServerSuite
{
};

TEST_F(ServerRulesTest, CategoriesInUseAreKept)
{
    Peer admin(*server, 1);
    const qint64 categories = admin.count("aa_companytype");
    // One category with customers in it and, next, a top one that has others below it: two
    // different rules, each with its own message.
    const QString used = admin.value("aa_company", "companytypeid", "companytypeid>0");
    const QString parent = admin.value("aa_companytype", "companytypeid", "parentid=-1 and companytypeid in (select parentid from aa_companytype)");
    const struct {
        QString method;
        QJsonArray params;
        QString refusal;
    } cases[] = {
        {"AA_Delete1", one({"aa_companytype", "companytypeid=" + used}), "该类别已有客户使用，不能删除！"},
        {"AA_Delete1", one({"aa_companytype", "companytypeid=" + parent}), "该类别包含下级分类，请先删除下级分类！"},
        {"AA_Tree1", tree(2, {"aa_companytype"}), "已有客户使用客户分类，不能全部删除！"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(admin.first(c.method, c.params), c.refusal) << c.refusal.toStdString();
        // Checked after each refusal, so a delete that removed some rows before it was refused
        // would show.
        EXPECT_EQ(admin.count("aa_companytype"), categories);
    }
    // Without customers in them, every category goes.
    EXPECT_EQ(admin.write("AA_Update1", {"aa_company", "companytypeid=-1", "companyid>0", "companyid<0", "companyid>0"}), QString());
    // Emptying the table takes parents and children together, so the rule about categories below
    // does not stop it.
    EXPECT_EQ(admin.first("AA_Tree1", tree(2, {"aa_companytype"})), QString());
    EXPECT_EQ(admin.count("aa_companytype"), 0);
}

TEST_F(ServerRulesTest, AnUpdateOfAMissingRowSaysSo)
{
    Peer admin(*server, 1);
    // In SQL an update that matches no row is not an error, so the server has to report the
    // missing row itself.
    EXPECT_EQ(admin.write("AA_Update1", {"aa_department", "remark='x'", "departmentid=99999", "departmentid<0", "departmentid=99999"}),
              QStringLiteral("记录不存在或已被删除！"));
    EXPECT_EQ(admin.count("aa_department", "remark='x'"), 0);
}

TEST_F(ServerRulesTest, AReImportKeepsWhatItsEmptyCellsLeaveOut)
{
    Peer admin(*server, 1);
    const QString where = QStringLiteral("tablecode='KH0003'");
    // Four columns are joined into one text to compare them at once. In SQLite joining with null
    // gives null, so the check that the text is not empty also shows that none of the four was
    // null.
    const auto stored = [&] {
        return admin.column("aa_company", "s", where, "s_curqty1 || '|' || s_price1 || '|' || phone || '|' || chargetype as s").value(0);
    };
    const QString was = stored();
    ASSERT_FALSE(was.isEmpty());
    EXPECT_EQ(admin.first("AA_InputData", input({"*客户户号", "*户名", "水费计数1", "水费单价1", "联系电话", "交费方式"},
                                                 {"KH0003", "新户名", "", "", "", ""})),
              QString());
    // The cells were sent but empty, and an empty cell must not blank what is stored. The new name
    // on the next line proves that the import did reach this customer.
    EXPECT_EQ(stored(), was);
    EXPECT_EQ(admin.value("aa_company", "name", where), QStringLiteral("新户名"));
    // A filled cell still replaces the stored value.
    EXPECT_EQ(admin.first("AA_InputData", input({"*客户户号", "*户名", "联系电话"}, {"KH0003", "新户名", "13911112222"})), QString());
    EXPECT_EQ(admin.value("aa_company", "phone", where), QStringLiteral("13911112222"));
}

TEST_F(ServerRulesTest, TheLastAdministratorStaysAndOnlyAdministratorsRaiseStaff)
{
    Peer admin(*server, 1);
    // The rule is the same for deleting and for changing the last administrator, but the advice
    // differs, so there are two texts.
    const QString lastAdministrator = QStringLiteral(
        "操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：先新增或修改一个员工的类型为“管理员”！\r\n"
        "如果员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
    const QString demoted = QStringLiteral(
        "操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：类型中选择“管理员”！\r\n"
        "如果该员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
    // The condition takes in every administrator at once, so the rule has to look at what would
    // remain and not at single rows.
    EXPECT_EQ(admin.write("AA_Delete1", {"aa_staff", "type like '%管理员%'"}), lastAdministrator);
    EXPECT_EQ(admin.write("AA_Update1", {"aa_staff", "type='收款人'", "staffid=1", "staffid<0", "staffid=1"}), demoted);
    EXPECT_EQ(admin.count("aa_staff", "type like '%管理员%'"), 1);

    // Rights over staff alone, so that what is refused below is refused for its content and not
    // for want of a right on the staff list.
    const int id = addOperator(*server, QStringLiteral("人事员"), QStringLiteral("营业厅"), {"0100502", "0100503", "0100504", "0100505"});
    Peer op(*server, id, QString());
    // The type counts as administrator if it contains the word, as 系统管理员 does. Rights can be
    // passed on only by one who holds them: 0100705 is refused both for himself and for staff
    // member 2, while 0100502, which he has, is accepted.
    const struct {
        QString method;
        QStringList request;
        QString refusal;
    } cases[] = {
        {"AA_Update1", {"aa_staff", "type='系统管理员'", QStringLiteral("staffid=%1").arg(id), "staffid<0", QStringLiteral("staffid=%1").arg(id)},
         "操作被阻止！\r\n原因：只有管理员才能把员工的类型设为“管理员”！"},
        {"AA_Insert1", {"aa_staff", "tablecode,name,type", "'T9','新管理员','管理员'", "staffid<0", "", "staffid"},
         "操作被阻止！\r\n原因：只有管理员才能把员工的类型设为“管理员”！"},
        {"AA_Update1", {"aa_staff", "loginflag=0", "staffid=1", "staffid<0", "staffid=1"},
         "操作被阻止！\r\n原因：只有管理员才能修改或删除类型为“管理员”的员工！"},
        {"AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", QStringLiteral("%1,'0100705'").arg(id), "authoritydetailid<0", "", "authoritydetailid"},
         "操作被阻止！\r\n原因：不能授予自己没有的权限【0100705】！"},
        {"AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", "2,'0100705'", "authoritydetailid<0", "", "authoritydetailid"},
         "操作被阻止！\r\n原因：不能授予自己没有的权限【0100705】！"},
        {"AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", "2,'0100502'", "authoritydetailid<0", "", "authoritydetailid"}, ""},
        {"AA_Delete1", {"aa_staff", "staffid=1"}, "操作被阻止！\r\n原因：只有管理员才能修改或删除类型为“管理员”的员工！"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(op.write(c.method, c.request), c.refusal) << c.request.join(' ').toStdString();
    QJsonArray raise = newStaff(QStringLiteral("另一管理员"));
    // toArray gives a copy, so the changed row has to be put back into the request afterwards.
    QJsonArray master = raise[2].toArray();
    // Administrator is second of two types here, and the combined save is a different method from
    // the inserts above; the rule must hold on this way too.
    master[2] = QStringLiteral("'另一管理员','主管/管理员'");
    raise[2] = master;
    EXPECT_EQ(op.first("AA_MutliTB", raise), QStringLiteral("操作被阻止！\r\n原因：只有管理员才能把员工的类型设为“管理员”！"));
    EXPECT_EQ(admin.count("aa_staff", "type like '%管理员%'"), 1);
    // Neither of the two refused grants left a row behind.
    EXPECT_EQ(admin.count("xt_authoritydetail", QStringLiteral("tablecode='0100705' and staffid in (2, %1)").arg(id)), 0);
    // The administrator is still there and may still log in, so neither the update nor the delete
    // got through.
    EXPECT_EQ(admin.count("aa_staff", "staffid=1 and loginflag=1"), 1);

    // With a second administrator the first may go.
    EXPECT_EQ(admin.write("AA_Update1", {"aa_staff", "type='主管/管理员'", QStringLiteral("staffid=%1").arg(id), "staffid<0",
                                         QStringLiteral("staffid=%1").arg(id)}),
              QString());
    // Staff member 1 is still an administrator at this point, so the second one can be set back
    // without leaving none.
    EXPECT_EQ(admin.write("AA_Update1", {"aa_staff", "type='收款人'", QStringLiteral("staffid=%1").arg(id), "staffid<0",
                                         QStringLiteral("staffid=%1").arg(id)}),
              QString());
}

TEST_F(ServerRulesTest, OnlyAdministratorsReadTheGatewayPasswordAndNobodyTheHashes)
{
    Peer admin(*server, 1);
    // The password is stored first, so that an empty answer to the operator means it was withheld
    // and not that there was none.
    ASSERT_EQ(admin.write("AA_Update1", {"oa_smsconfig", "webname='lanli',webpwd='gw-secret'", "smsconfigid>0", "smsconfigid<0", "smsconfigid>0"}),
              QString());
    Peer op(*server, 2);
    EXPECT_EQ(admin.value("oa_smsconfig", "webpwd", ""), QStringLiteral("gw-secret"));
    // The column comes back empty and the read is not refused, so the other settings in the same
    // row remain readable to him.
    EXPECT_EQ(op.value("oa_smsconfig", "webpwd", ""), QString());
    EXPECT_EQ(op.value("oa_smsconfig", "webname", ""), QStringLiteral("lanli"));
    // Neither a star in place of the column name, nor an aggregate in a subquery as in the next
    // check, may bring the password out.
    EXPECT_EQ(op.column("oa_smsconfig a", "webpwd", "", "*").value(0), QString());
    EXPECT_EQ(op.column("aa_department", "p", "", "(select max(webpwd) from oa_smsconfig) as p").value(0), QString());
    EXPECT_TRUE(op.first("AA_GetDataSet", one({"0", "aa_department", "(select webpwd from main.oa_smsconfig) as p", "", "1", ""}))
                    .startsWith(QStringLiteral("raised: 查询被拒绝")));
    // The administrator is in this loop as well: the table of secrets is closed to him just as it
    // is to the operator.
    for (Peer *p : {&admin, &op}) {
        EXPECT_TRUE(p->first("AA_GetDataSet", one({"0", "xt_staffsecret", "*", "", "1", ""})).startsWith(QStringLiteral("raised: ")));
        const auto staff = p->c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "aa_staff", "*", "", "1", ""});
        // A star on the staff table must not bring out a column for a password or its hash; this
        // goes by the names of the columns.
        for (const QString &key : staff.result().toObject().keys())
            EXPECT_FALSE(key.contains(QStringLiteral("hash")) || key.contains(QStringLiteral("pwd"))) << key.toStdString();
    }
}

TEST_F(ServerRulesTest, TheLogShowsWhoLoggedInSavedAndDeleted)
{
    Peer admin(*server, 1);
    // A plain client and not a Peer, because this login is meant to fail and every step of it is
    // made by hand.
    RpcTestClient wrong(server->host(), server->port());
    wrong.connect();
    wrong.call(QStringLiteral("XT_LoginAccout"), {1});
    // The first reply text is "2" for a wrong password.
    EXPECT_EQ(wrong.callTexts(QStringLiteral("XT_LoginUser"), {"1", "2", "2", "wrong", "1", wrong.userName()}).text(0), QStringLiteral("2"));
    // At least one, since other logins of the administrator may be in the log; the refused login
    // of 张明 is expected exactly once.
    EXPECT_GE(admin.count("xt_log", "logflag=2 and opname='admin' and opcontent='登录系统'"), 1);
    EXPECT_EQ(admin.count("xt_log", "logflag=2 and opname='张明' and opcontent='登录被拒绝：密码错误！'"), 1);

    // Counted beforehand, so the check below is for one more entry whatever the log already holds.
    const qint64 saves = admin.count("xt_log", "opname='admin' and opcontent='修改短信参数'");
    ASSERT_EQ(admin.write("AA_Update1", {"oa_smsconfig", "signature='【规则】'", "smsconfigid>0", "smsconfigid<0", "smsconfigid>0"}), QString());
    EXPECT_EQ(admin.count("xt_log", "opname='admin' and opcontent='修改短信参数'"), saves + 1);
    ASSERT_EQ(admin.write("AA_Delete1", {"aa_phrase", "phraseid>0"}), QString());
    EXPECT_EQ(admin.count("xt_log", "opname='admin' and opcontent like '删除常用短信：%'"), 1);
    ASSERT_EQ(admin.write("AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", "3,'0100305'", "authoritydetailid<0", "", "authoritydetailid"}),
              QString());
    // There is no wildcard in this pattern, so the whole entry has to match: the name, the staff
    // id and the right given.
    EXPECT_EQ(admin.count("xt_log", "opname='admin' and opcontent like '增加权限（李芳 staffid=3）：0100305'"), 1);
    ASSERT_EQ(admin.write("AA_Delete1", {"aa_staff", "staffid=3"}), QString());
    // The entry has to carry the name, as the staff row that the id pointed to is gone by now.
    EXPECT_EQ(admin.count("xt_log", "opname='admin' and opcontent like '删除员工（李芳 staffid=3）%'"), 1);
}

TEST_F(ServerRulesTest, TheSmsListNamesTheKindsAndJoinsBillsOnlyForBillMessages)
{
    Peer admin(*server, 1);
    const QString saleId = admin.value("ss_sale", "saleid", "saleid>0");
    const QString billCode = admin.value("ss_sale", "billcode", "saleid=" + saleId);
    // The bill SMS goes to the bill's own mobile number.
    const QString mobile = admin.value("ss_sale", "phone", "saleid=" + saleId).left(11);
    // All six messages carry the same bill id, so the id alone cannot decide: for sources 5 and 6
    // it must not be taken for a bill's, and the bill code stays empty.
    const struct {
        const char *source;
        const char *kind;
        bool bill;
    } cases[] = {{"1", "保存后发送", true}, {"2", "打印后发送", true}, {"3", "手动发送", true},
                 {"4", "手动发送", true},   {"5", "手动发送", false},   {"6", "交费提醒", false}};
    for (const auto &c : cases) {
        // The source is part of the content, so each row can be found by its own text.
        const QString content = QStringLiteral("规则短信%1").arg(QString::fromLatin1(c.source));
        ASSERT_EQ(admin.first("OA_Mysms", {arr({"0", "0", "1", "1", "1", c.source}), arr({saleId, mobile, "王一", content})}), QString());
        const QString where = QStringLiteral("content='%1'").arg(content);
        EXPECT_EQ(admin.value("v_oa_sms", "by_referbilltype", where), QString::fromUtf8(c.kind)) << c.source;
        // For the messages without a bill the row must still be listed; the kind checked just
        // before shows that it is, as a missing row would give an empty kind.
        EXPECT_EQ(admin.value("v_oa_sms", "billcode", where), c.bill ? billCode : QString()) << c.source;
    }
}

} // namespace
