/*
 * Calls the server's base-data methods by name and checks both the texts they answer and the rows
 * they leave in the database. Each test builds the positional JSON parameters a method expects,
 * sends them as a given user through the fixture's call helpers, and reads the result back with
 * SQL. The first text of a reply is the error message and is empty on success. Refused calls are
 * followed by counts or values that must not have moved, so the order of the steps within a test
 * matters: later expectations build on rows saved earlier.
 */
#include "MethodFixture.h"
#include "platform/rpc/DataSet.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {

// Adds to the base fixture a numbering rule for customers, a small category tree and the rights
// that op needs. The base SetUp has to run first, because the inserts use its database.
class BaseDataMethodsTest : public MethodFixture
{
protected:
    void SetUp() override
    {
        MethodFixture::SetUp();
        // The rule numbers customers from KH0001. In the tree each level adds two digits to the
        // level code: category 2 has 0101 because it is the first child of 01.
        db().writer().exec(QStringLiteral(
            "insert into xt_billconfig (billtype, billmark, codetype, separator, startno, notype, tablename) values "
            "('客户资料', 'KH', '自定义', '', '0001', 1, 'aa_company');"
            "insert into aa_companytype (companytypeid, parentid, name, tablecode, levelcode) values "
            "(1, -1, '居民用户', '01', '01'), (2, 1, '城区居民', '0101', '0101'), (3, -1, '非居民用户', '02', '02');"));
        // The category tree's, the customer directory's and the bill query's SMS rights.
        grantOperator({"0100203", "0100204", "0100205", "0100303", "0100304", "0100703", "0101003"});
    }
    // Wraps the parameters of AA_Tree1 as a bare mode number followed by one array of texts. Mode
    // 0 inserts, 1 updates and 2 empties the table.
    QJsonArray tree(int mode, const QStringList &r)
    {
        QJsonArray out{mode};
        out.append(array(r));
        return out;
    }
};

TEST_F(BaseDataMethodsTest, Insert2NumbersCustomersOrChecksTheGivenNumber)
{
    // The duplicate condition is built from code, so it must name the same number as values does.
    // With automatic numbering code is empty and the server supplies the number.
    auto insert = [&](const QString &columns, const QString &values, const QString &code, const QString &autoNumber) {
        return callTexts(QStringLiteral("op"), QStringLiteral("AA_Insert2"),
                         oneArray({"aa_company", columns, values, QStringLiteral("tablecode='%1'").arg(code), "客户户号",
                                   "companyid", autoNumber, "1", "2"}));
    };
    // Three columns but two values: the server appends the new number as the value of the last
    // column, tablecode.
    const QStringList first = insert("name,phone,tablecode", "'王一','139'", "", "1");
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0], QString());
    EXPECT_EQ(first[2], QStringLiteral("KH0001"));
    EXPECT_EQ(text(QStringLiteral("select tablecode || '|' || name from aa_company where companyid = %1").arg(first[1])),
              QStringLiteral("KH0001|王一"));
    EXPECT_EQ(insert("tablecode,name", "'KH0007','李二'", "KH0007", "0"), (QStringList{QString(), "2", "KH0007"}));
    // Numbering goes on from the highest number in use, not from the last one it gave out: after
    // KH0001 and the typed KH0007 comes KH0008, not KH0002.
    EXPECT_EQ(insert("name,tablecode", "'张三'", "", "1").value(2), QStringLiteral("KH0008"));
    EXPECT_EQ(insert("tablecode,name", "'KH0007','重复'", "KH0007", "0"),
              (QStringList{QStringLiteral("客户户号【KH0007】已存在！"), "0", ""}));
    // Numbering needs the code column last; the key is the server's.
    EXPECT_EQ(insert("name", "'x'", "", "1").value(0), QStringLiteral("参数格式不正确！"));
    EXPECT_EQ(insert("companyid,name", "99,'x'", "", "0").value(0), QStringLiteral("字段不允许修改：companyid"));
    // Only the three accepted customers are there, so none of the refused calls left a row.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_company")), 3);
}

TEST_F(BaseDataMethodsTest, MultiTableSavesStaffWithTheirRights)
{
    // Five texts describe one detail row. Their number must stay fixed, since all rights are sent
    // as one flat list with only the count of rights beside it.
    auto right = [](const QString &code) {
        return QStringList{"tablecode", "'" + code + "'", "authoritydetailid=0", "", "authoritydetailid"};
    };
    // Creates a staff member together with the rights in one call. The master row goes in the
    // third slot and the fourth is null, the reverse of modify below.
    auto newStaff = [&](const QString &user, const QString &columns, const QString &values, const QStringList &rights) {
        QStringList items;
        for (const QString &r : rights)
            items += right(r);
        // The first flag of the second array asks for automatic numbering, which works only when
        // tablecode is the last column and its value is left out.
        QJsonArray p{array({"0", "0", "1", "1"}), array({columns.endsWith("tablecode") ? "1" : "0", "2", "1"}),
                     array({"aa_staff", columns, values, "tablecode=''", "编号", "staffid", "0"}), QJsonValue(),
                     array({"xt_authoritydetail"}), array({QString::number(rights.size())}), array(items)};
        // Pads the seven parameters to eleven, the same length as modify sends; a new member has
        // nothing to delete.
        for (int i = 0; i < 4; ++i)
            p.append(QJsonValue());
        return callTexts(user, QStringLiteral("AA_MutliTB"), p);
    };
    const QStringList saved = newStaff("admin", "name,type,tablecode", "'李芳','会计'", {"0100702", "0100703"});
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0], QString());
    const QString id = saved[1];
    EXPECT_EQ(saved[2], QStringLiteral("003"));   // after 001 and 002
    EXPECT_EQ(text(QStringLiteral("select group_concat(tablecode) from (select tablecode from xt_authoritydetail where staffid = %1 order by 1)").arg(id)),
              QStringLiteral("0100702,0100703"));

    // Changes the member saved above. An empty setList clears the flag for the master row, so only
    // the rights change; inserts are codes, while deletes are whole SQL conditions.
    auto modify = [&](const QString &user, const QString &setList, const QStringList &inserts, const QStringList &deletes) {
        QStringList items;
        for (const QString &r : inserts)
            items += right(r);
        return callTexts(user, QStringLiteral("AA_MutliTB"),
                         {array({"1", setList.isEmpty() ? "0" : "1", "1", "1"}), array({"0", "3", "1"}), QJsonValue(),
                          array({"aa_staff", setList, "staffid=" + id, "staffid<0", "staffid=" + id, "staffid", id}),
                          array({"xt_authoritydetail"}), array({QString::number(inserts.size())}), array(items), array({"0"}),
                          array({}), array({QString::number(deletes.size())}), array(deletes)});
    };
    // Insert and delete travel in one call: of 0100702 and 0100703 the first goes and 0100704
    // comes, which leaves 0100703 and 0100704.
    EXPECT_EQ(modify("admin", "name='李芳芳',loginflag=-1", {"0100704"}, {"staffid=" + id + " and tablecode='0100702'"}),
              (QStringList{QString(), id, "003"}));
    // The login flag is sent as -1 and stored as 1.
    EXPECT_EQ(text(QStringLiteral("select name || '|' || loginflag from aa_staff where staffid = %1").arg(id)), QStringLiteral("李芳芳|1"));
    EXPECT_EQ(text(QStringLiteral("select group_concat(tablecode) from (select tablecode from xt_authoritydetail where staffid = %1 order by 1)").arg(id)),
              QStringLiteral("0100703,0100704"));

    // A delete item cannot reach another member's rights.
    db().writer().exec(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (2, '0100702')"));
    // The condition names no staff member and would match the row of staff 2 as well. The call
    // succeeds, but the deletion stays within the member being saved.
    EXPECT_EQ(modify("admin", "", {}, {"tablecode='0100702'"}).value(0), QString());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_authoritydetail where staffid = 2 and tablecode = '0100702'")), 1);

    // Without the right, and when no administrator would be left, nothing is saved.
    EXPECT_TRUE(modify("op", "name='x'", {}, {}).value(0).contains(QStringLiteral("【修改】权限")));
    EXPECT_TRUE(newStaff("op", "name,tablecode", "'x'", {}).value(0).contains(QStringLiteral("【新增】权限")));
    // Staff 1 would lose the administrator type and gain a right in the same call. The refusal has
    // to stop both, so the type and the rights are checked separately below.
    const QString lastAdmin = callTexts(QStringLiteral("admin"), QStringLiteral("AA_MutliTB"),
                                        {array({"1", "1", "1", "1"}), array({"0", "3", "1"}), QJsonValue(),
                                         array({"aa_staff", "type='收款人'", "staffid=1", "staffid<0", "staffid=1", "staffid", "1"}),
                                         array({"xt_authoritydetail"}), array({"1"}), array(right("0100505")), array({"0"}), array({}),
                                         array({"0"}), array({})})
                                  .value(0);
    EXPECT_TRUE(lastAdmin.contains(QStringLiteral("至少要有一个类型为“管理员”的员工"))) << lastAdmin.toStdString();
    EXPECT_EQ(text(QStringLiteral("select type from aa_staff where staffid = 1")), QStringLiteral("系统管理员"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_authoritydetail where staffid = 1")), 0);
}

TEST_F(BaseDataMethodsTest, TreeKeepsLevelCodesUnderTheParent)
{
    // The level code is sent empty and is worked out from the parent. An empty code means that the
    // new row takes its level code as its number too.
    auto insert = [&](const QString &name, int parent, const QString &code) {
        return callTexts(QStringLiteral("op"), QStringLiteral("AA_Tree1"),
                         tree(0, {"aa_companytype", QStringLiteral("'%1','',%2").arg(name).arg(parent),
                                  code.isEmpty() ? "tablecode='rqv2016'" : "tablecode='" + code + "'", "companytypeid",
                                  QString::number(parent), code}));
    };
    auto levelOf = [&](const QString &name) {
        return text(QStringLiteral("select levelcode || '|' || parentid || '|' || tablecode from aa_companytype where name = '%1'").arg(name));
    };
    EXPECT_EQ(insert("乡镇居民", 1, "X1"), QStringList{QString()});
    // Under 01 the child 0101 exists, so the next is 0102. The typed number X1 does not affect the
    // level code.
    EXPECT_EQ(levelOf("乡镇居民"), QStringLiteral("0102|1|X1"));
    EXPECT_EQ(insert("特种用户", -1, ""), QStringList{QString()});
    // Parent -1 is the root, where 01 and 02 are taken, so the level code and the number both
    // become 03.
    EXPECT_EQ(levelOf("特种用户"), QStringLiteral("03|-1|03"));
    EXPECT_EQ(insert("老城区", 2, ""), QStringList{QString()});
    // The first child of 0101 appends 01 to it.
    EXPECT_EQ(levelOf("老城区"), QStringLiteral("010101|2|010101"));
    EXPECT_EQ(insert("重复", 1, "X1"), QStringList{QStringLiteral("编号【X1】已存在！")});
    EXPECT_EQ(insert("无上级", 99, ""), QStringList{QStringLiteral("上级分类不存在！")});

    auto update = [&](int id, const QString &setList, const QString &dupCode) {
        return callTexts(QStringLiteral("op"), QStringLiteral("AA_Tree1"),
                         tree(1, {"0", "aa_companytype", setList, dupCode, "companytypeid", QString::number(id), "0"}));
    };
    EXPECT_EQ(update(3, "name='商业',tablecode='B2'", "'B2'"), QStringList{QString()});
    EXPECT_EQ(levelOf("商业"), QStringLiteral("02|-1|B2"));
    // Category 3 sits at the root and X1 belongs to a child of 1, so numbers are unique across the
    // whole tree and not just among siblings.
    EXPECT_EQ(update(3, "tablecode='X1'", "'X1'"), QStringList{QStringLiteral("编号【X1】已存在！")});
    // A category may be saved again with the number it already has.
    EXPECT_EQ(update(3, "tablecode='B2'", "'vodar2010'"), QStringList{QString()});
    // Moving a branch is refused whether it is tried through the level code or the parent; both
    // attempts get the message that names levelcode.
    for (const char *moving : {"levelcode='0103'", "parentid=1"})
        EXPECT_EQ(update(3, QString::fromUtf8(moving), "'vodar2010'"), QStringList{QStringLiteral("字段不允许修改：levelcode")}) << moving;
    EXPECT_EQ(levelOf("商业"), QStringLiteral("02|-1|B2"));

    // The table name comes from the caller, and a table that is not a category tree is turned
    // down.
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("AA_Tree1"), tree(0, {"aa_company", "'x'", "", "companyid", "0", ""})),
              QStringList{QStringLiteral("数据表不正确！")});
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("AA_Tree1"), tree(2, {"aa_companytype"})), QStringList{QString()});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_companytype")), 0);
}

TEST_F(BaseDataMethodsTest, InputDataStoresOrUpdatesACustomerFromSheetKeys)
{
    // Keys and values are parallel lists matched by position, and the number of keys is sent in
    // front of them.
    auto input = [&](const QStringList &keys, const QStringList &values) {
        return callTexts(QStringLiteral("op"), QStringLiteral("AA_InputData"),
                         {array({"1", QString::number(keys.size()), "2", "2"}), array(keys), array(values)});
    };
    // Shown texts become stored values: the category name is looked up and gives key 2, the
    // monthly charge type becomes 1, and 2017/11/5 becomes 2017-11-05. The apostrophe is sent
    // single, because these values are plain text and not SQL.
    EXPECT_EQ(input({"*客户户号", "*户名", "类别", "水费单价1", "交费方式", "天数/日期", "下次交费", "备注"},
                    {"A01", "O'Neil", "城区居民", "2.8", "固定每月日期", "15", "2017/11/5", "旧表"}),
              QStringList{QString()});
    EXPECT_EQ(text(QStringLiteral("select name || '|' || companytypeid || '|' || s_price1 || '|' || chargetype || '|' || cycledays || '|' || nextdate "
                                  "from aa_company where tablecode = 'A01'")),
              QStringLiteral("O'Neil|2|2.8|1|15|2017-11-05"));
    // The same number again updates the customer.
    EXPECT_EQ(input({"*客户户号", "*户名"}, {"A01", "王一"}), QStringList{QString()});
    // An update writes only the columns in the sheet, so the remark from the first import
    // survives.
    EXPECT_EQ(text(QStringLiteral("select name || '|' || remark from aa_company where tablecode = 'A01'")), QStringLiteral("王一|旧表"));

    // Each case has a single fault, so the message can come from only one check. The last key
    // resembles the customer number heading but must match exactly.
    const struct {
        QStringList keys, values;
        const char *error;
    } refused[] = {
        {{"*客户户号", "*户名"}, {"", "x"}, "客户户号不能为空！"},
        {{"*客户户号", "*户名"}, {"A02", ""}, "户名不能为空！"},
        {{"*客户户号", "*户名", "类别"}, {"A02", "x", "无此类"}, "客户类别【无此类】不存在！"},
        {{"*客户户号", "*户名", "水费计数1"}, {"A02", "x", "abc"}, "水费计数1【abc】不是数字！"},
        {{"*客户户号", "*户名", "下次交费"}, {"A02", "x", "明天"}, "下次交费【明天】不是日期！"},
        {{"*客户户号", "*户名", "户号"}, {"A02", "x", "1"}, "未知的导入项：户号"},
    };
    for (const auto &c : refused)
        EXPECT_EQ(input(c.keys, c.values), QStringList{QString::fromUtf8(c.error)}) << c.error;
    // Still one customer: the second import of A01 updated its row, and no refused case stored
    // A02.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from aa_company")), 1);
}

TEST_F(BaseDataMethodsTest, SmsAreQueuedTogetherOrNotAtAll)
{
    db().writer().exec(QStringLiteral("insert into ss_sale (saleid, billcode) values (7, 'B7')"));
    // Four texts make one message: bill key, phone number, name and content. The count is sent
    // separately and must agree with them.
    auto queue = [&](const QString &count, const QString &source, const QStringList &rows) {
        return callTexts(QStringLiteral("op"), QStringLiteral("OA_Mysms"),
                         {array({"0", "0", count, "2", "1", source}), array(rows)});
    };
    // Here quotes are doubled, unlike in the customer import, and are stored as single ones. An
    // empty name is allowed, as in the second message.
    EXPECT_EQ(queue("2", "3", {"7", "13900000001", "O''Neil", "您好，O''Neil【演示】", "7", "13900000002", "", "第二条"}),
              QStringList{QString()});
    EXPECT_EQ(text(QStringLiteral("select linkman || '|' || content || '|' || opname || '|' || state from oa_sms where referid = 7")),
              QStringLiteral("O'Neil|您好，O'Neil【演示】|张明|0"));
    // The bill counts its messages, and two were queued for it.
    EXPECT_EQ(scalar(QStringLiteral("select smsqty from ss_sale where saleid = 7")), 2);
    // The view adds the state as a word and the bill's number to the stored row.
    const rpc::DataSet view = rpc::decodeTable(call(QStringLiteral("op"), QStringLiteral("AA_GetDataSet"),
                                                    oneArray({"0", "v_oa_sms a", "*", "smsid asc", "1", ""}))
                                                   .toObject());
    ASSERT_EQ(view.recordCount(), 2);
    EXPECT_EQ(view.value(0, QStringLiteral("by_billstate")).toString(), QStringLiteral("待发送"));
    EXPECT_EQ(view.value(0, QStringLiteral("billcode")).toString(), QStringLiteral("B7"));

    // The count says two but only four texts follow, enough for one message.
    EXPECT_EQ(queue("2", "3", {"7", "13900000001", "", "x"}), QStringList{QStringLiteral("短信数量不正确！")});
    // The first message is valid and the second has a number that is too short; both are dropped,
    // as the unchanged totals below show.
    EXPECT_EQ(queue("2", "3", {"7", "13900000001", "", "x", "0", "139", "", "y"}), QStringList{QStringLiteral("手机号码不正确：139")});
    // Content made of blanks alone counts as empty.
    EXPECT_EQ(queue("1", "3", {"7", "13900000001", "", " "}), QStringList{QStringLiteral("短信内容不能为空！")});
    EXPECT_EQ(queue("1", "9", {"7", "13900000001", "", "x"}), QStringList{QStringLiteral("短信类型不正确！")});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from oa_sms")), 2);
    EXPECT_EQ(scalar(QStringLiteral("select smsqty from ss_sale where saleid = 7")), 2);
}

TEST_F(BaseDataMethodsTest, BackupCopiesTheCurrentAccountSet)
{
    db().writer().exec(QStringLiteral("insert into aa_company (tablecode, name) values ('A1', '王一')"));
    const QStringList r = callTexts(QStringLiteral("admin"), QStringLiteral("XT_BakMyData"), oneArray({"1", "admin"}));
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0], QString());
    // The answer is an absolute path, so the fixture's folder is made absolute before the
    // comparison.
    EXPECT_TRUE(r[1].startsWith(QFileInfo(dir.path()).absoluteFilePath() + QStringLiteral("/backup/account_1_"))) << r[1].toStdString();
    // Opening the copy and reading the customer just inserted shows that it is a working database
    // with current data, not merely a file that exists.
    SqliteDb copy(r[1], SqliteDb::Mode::ReadOnly);
    EXPECT_EQ(copy.scalar(QStringLiteral("select name from aa_company")).toString(), QStringLiteral("王一"));
    // A second backup in the same second gets a file of its own.
    EXPECT_NE(callTexts(QStringLiteral("admin"), QStringLiteral("XT_BakMyData"), oneArray({"1", "admin"})).value(1), r[1]);
    // Account set 2 is not the current one; the reply still has two texts, with an empty path.
    EXPECT_EQ(callTexts(QStringLiteral("admin"), QStringLiteral("XT_BakMyData"), oneArray({"2", "admin"})),
              (QStringList{QStringLiteral("只能备份当前帐套！"), QString()}));
}

TEST_F(BaseDataMethodsTest, RefreshRebuildsViewsAndKeyCounters)
{
    // Sets up damage for both refreshes: a view is missing, and the key counter is behind. The
    // insert with key 50 has to come before the counter is set to 1, because SQLite raises the
    // counter on such an insert.
    db().writer().exec(QStringLiteral("drop view v_oa_sms; insert into aa_department (departmentid, name) values (50, 'x');"
                                      "update sqlite_sequence set seq = 1 where name = 'aa_department';"));
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Refresh"), {0, 2}), QStringList{QString()});
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sqlite_master where type = 'view' and name = 'v_oa_sms'")), 1);
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Refresh"), {1, 2}), QStringList{QString()});
    // The counter is brought up to the largest key in the table.
    EXPECT_EQ(scalar(QStringLiteral("select seq from sqlite_sequence where name = 'aa_department'")), 50);
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Refresh"), {3, 2}), QStringList{QStringLiteral("刷新类型不正确！")});
    // Each of the two refreshes writes its own log entry under the operator's name.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log where opcontent in ('刷新视图', '刷新主键值') and opname = '张明'")), 2);
}

// Codes typed by hand, left empty or made by an older routine are all made
// again from the names; a name without Chinese keeps its letters.
TEST_F(BaseDataMethodsTest, PinyinRefreshMakesEveryCodeFromItsName)
{
    // The four customers cover a wrong code, a missing one, one that is already right and a
    // customer without a name.
    db().writer().exec(QStringLiteral(
        "insert into aa_company (companyid, tablecode, name, namecode) values "
        "(1, 'KH0001', '王伟', 'xx'), (2, 'KH0002', 'A区3号楼', null), (3, 'KH0003', '张三', 'ZS'), (4, 'KH0004', null, 'Q');"
        "update aa_staff set namecode = 'old';"));
    const qint64 logsBefore = scalar(QStringLiteral("select count(*) from xt_log"));
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("XT_Refresh"), {2, 2}), QStringList{QString()});
    // A name gives the first letter of each Chinese character and keeps other characters: A区3号楼
    // becomes AQ3HL. group_concat skips nulls, so the trailing comma shows that the nameless
    // customer's code is now empty text and not null.
    EXPECT_EQ(text(QStringLiteral("select group_concat(namecode, ',') from (select namecode from aa_company order by companyid)")),
              QStringLiteral("WW,AQ3HL,ZS,"));
    // Staff codes are remade in the same call. A name in Latin letters is kept whole and in its
    // own case.
    EXPECT_EQ(text(QStringLiteral("select group_concat(namecode, ',') from (select namecode from aa_staff order by staffid)")),
              QStringLiteral("admin,ZM"));
    // One entry covers both tables, however many rows were changed.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xt_log")), logsBefore + 1);
    EXPECT_EQ(text(QStringLiteral("select opcontent || '|' || opname || '|' || logflag from xt_log order by logid desc limit 1")),
              QStringLiteral("刷新首拼码|张明|2"));
}

} // namespace
