/*
 * Runs the SMS methods as three sessions: admin, op (staff 2) and twin (staff 3), the last two
 * with the same name. Messages are stored through queue(), read through read() and contents() and
 * deleted through remove(), each on behalf of a named session. text(), scalar() and idOf() query
 * the database directly, so they also find rows that a session is not shown. SetUp() gives op and
 * twin the right to queue but not the right to delete, and a test that needs other rights changes
 * them before it calls.
 */
#include "AccountSchema.h"
#include "MethodFixture.h"
#include "platform/rpc/DataSet.h"

namespace {

// The stored messages belong to the operator of the session that queued
// them, by staff id: the name and the request's operator id decide nothing.
class SmsMessagesTest : public MethodFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since db() and system are used right after it.
        MethodFixture::SetUp();
        // A second operator with the first one's name, in another department.
        db().writer().exec(QStringLiteral("insert into aa_staff (staffid, tablecode, name, departmentname, type, loginflag) values "
                                          "(3, '003', '张明', '营业厅', '收款人', 1);"
                                          "insert into xt_authoritydetail (staffid, tablecode) values "
                                          "(2, '0101002'), (3, '0101002'), (2, '0101003'), (3, '0101003'), (2, '0101102'), (3, '0101102')"));
        // The last number is the staff id, which ties this session to the row inserted above.
        system->setClient(QStringLiteral("twin"), {true, 1, 3});
    }

    // Queues one typed-number SMS as user, naming the administrator's id in
    // the header.
    QString queue(const QString &user, const QString &text)
    {
        // Gives the first text of the reply, empty when the message was stored and the refusal
        // otherwise. The message names bill 0, which this kind, 5, accepts.
        return callTexts(user, QStringLiteral("OA_Mysms"),
                         {array({"0", "0", "1", "1", "1", "5"}), array({"0", "13900000001", "", text})})
            .value(0);
    }

    // The default order fits the message table and its view. A read from another table has to pass
    // its own order, or an empty one.
    rpc::DataSet read(const QString &user, const QString &from, const QString &fields, const QString &where,
                      const QString &order = QStringLiteral("smsid asc"))
    {
        return rpc::decodeTable(call(user, QStringLiteral("AA_GetDataSet"), oneArray({"0", from, fields, order, "1", where})).toObject());
    }
    QStringList contents(const QString &user, const QString &where = QStringLiteral("1=1"))
    {
        // Reads through the view in the order of smsid, so the texts come back in the order they
        // were queued and can be compared with a fixed list.
        const rpc::DataSet rows = read(user, QStringLiteral("v_oa_sms a"), QStringLiteral("*"), where);
        QStringList out;
        for (int i = 0; i < rows.recordCount(); ++i)
            out << rows.value(i, QStringLiteral("content")).toString();
        return out;
    }
    QString remove(const QString &user, const QString &where)
    {
        return callTexts(user, QStringLiteral("AA_Delete1"), oneArray({"oa_sms", where})).value(0);
    }
    QString idOf(const QString &content)
    {
        // Looks the message up whoever owns it, so a test can learn the id of another operator's
        // message. The text must be unique within the test.
        return text(QStringLiteral("select smsid from oa_sms where content = '%1'").arg(content));
    }
};

TEST_F(SmsMessagesTest, AMessageIsStoredWithTheSessionsOperator)
{
    // The send window's 新增 is checked here too, not only by the window.
    db().writer().exec(QStringLiteral("delete from xt_authoritydetail where staffid = 2 and tablecode = '0101003'"));
    EXPECT_EQ(queue(QStringLiteral("op"), QStringLiteral("甲的短信")),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->发送短信中添加【新增】权限！"));
    grantOperator({QStringLiteral("0101003")});
    ASSERT_EQ(queue(QStringLiteral("op"), QStringLiteral("甲的短信")), QString());
    // The header named staff 1, but the row carries staff 2 and his name, both taken from the
    // session.
    EXPECT_EQ(text(QStringLiteral("select opid || '|' || opname from oa_sms")), QStringLiteral("2|张明"));
    const rpc::DataSet view = read(QStringLiteral("admin"), QStringLiteral("v_oa_sms a"), QStringLiteral("*"), QString());
    // Exactly one row also shows that the refused attempt before the grant stored nothing.
    ASSERT_EQ(view.recordCount(), 1);
    EXPECT_EQ(view.value(0, QStringLiteral("opid")).toInt(), 2);
    // The creation time travels as the wire's timestamp, so the client shows
    // it in its date and time formats.
    const int created = view.indexOf(QStringLiteral("createdate"));
    // Stops here if the view has no such column, because the index is used on the column list
    // next.
    ASSERT_GE(created, 0);
    EXPECT_EQ(view.columns().at(created).type, rpc::ftTimestamp);
    EXPECT_EQ(view.value(0, created).toDateTime().date(), QDate::currentDate());
}

TEST_F(SmsMessagesTest, AnOperatorSeesOnlyHisOwnMessagesWhateverTheWhereText)
{
    ASSERT_EQ(queue(QStringLiteral("op"), QStringLiteral("甲的短信")), QString());
    ASSERT_EQ(queue(QStringLiteral("twin"), QStringLiteral("乙的短信")), QString());
    ASSERT_EQ(queue(QStringLiteral("admin"), QStringLiteral("管理员的短信")), QString());

    // The administrator gets all three, so the single rows below come from the operator's limits
    // and not from messages that were never stored.
    EXPECT_EQ(contents(QStringLiteral("admin")), (QStringList{"甲的短信", "乙的短信", "管理员的短信"}));
    // The twin shares the name 张明, which the client's own filter names.
    EXPECT_EQ(contents(QStringLiteral("op"), QStringLiteral("1=1 and (opname='张明')")), QStringList{"甲的短信"});
    EXPECT_EQ(contents(QStringLiteral("twin"), QStringLiteral("1=1 and (opname='张明')")), QStringList{"乙的短信"});
    // In SQL "and" binds tighter than "or". Were the owner's condition merely added behind this
    // text, the first 1=1 would let all three messages through, so the text has to count as one
    // unit.
    EXPECT_EQ(contents(QStringLiteral("op"), QStringLiteral("1=1 or 1=1")), QStringList{"甲的短信"});
    // Nor through the table itself, a subquery or the counts.
    EXPECT_EQ(read(QStringLiteral("op"), QStringLiteral("oa_sms a"), QStringLiteral("content"), QString()).recordCount(), 1);
    // The table read here is another one, and the messages appear only in the field list. The
    // subquery must still count 1 and not the 3 that are stored. No order is passed, as the
    // default names a column of the messages.
    EXPECT_EQ(read(QStringLiteral("op"), QStringLiteral("aa_department a"), QStringLiteral("(select count(*) from oa_sms) as n"),
                   QString(), QString())
                  .value(0, 0)
                  .toInt(),
              1);
    // The count must follow the same limit as the rows, or it would give away how many messages
    // others have.
    EXPECT_EQ(callTexts(QStringLiteral("op"), QStringLiteral("AA_GetRowsPages"),
                        oneArray({"2", "v_oa_sms a", "*", "smsid desc", "1", "1=1"})),
              (QStringList{"1", "1"}));
}

TEST_F(SmsMessagesTest, DeletingNeedsTheRightAndOnlyOwnMessagesGo)
{
    ASSERT_EQ(queue(QStringLiteral("op"), QStringLiteral("甲一")), QString());
    ASSERT_EQ(queue(QStringLiteral("op"), QStringLiteral("甲二")), QString());
    ASSERT_EQ(queue(QStringLiteral("twin"), QStringLiteral("乙一")), QString());
    const QString own = idOf(QStringLiteral("甲一")), other = idOf(QStringLiteral("乙一"));

    // Even his own message stays while he lacks the right. Once it is granted, the owner of the
    // message decides.
    EXPECT_EQ(remove(QStringLiteral("op"), QStringLiteral("smsid=") + own),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->短信查询中添加【删除】权限！"));
    grantOperator({QStringLiteral("0101105")});
    const QString notOwn = QStringLiteral("操作被阻止！\r\n原因：只能删除自己发送的短信！");
    EXPECT_EQ(remove(QStringLiteral("op"), QStringLiteral("smsid=") + other), notOwn);
    // A condition that reaches another's message deletes nothing at all.
    EXPECT_EQ(remove(QStringLiteral("op"), QStringLiteral("smsid>0")), notOwn);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from oa_sms")), 3);

    EXPECT_EQ(remove(QStringLiteral("op"), QStringLiteral("smsid=") + own), QString());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from oa_sms")), 2);
    // The rule about own messages does not hold for the administrator, who removes the twin's.
    // With 甲一 gone as well, 甲二 is what remains.
    EXPECT_EQ(remove(QStringLiteral("admin"), QStringLiteral("smsid=") + other), QString());
    EXPECT_EQ(contents(QStringLiteral("admin")), QStringList{"甲二"});
}

TEST_F(SmsMessagesTest, MessagesOfAnOlderDataFolderGetTheirOwnersByName)
{
    // Brings the table back to a state without opid. The view goes first, because SQLite refuses
    // to drop a column that a view still refers to.
    db().writer().exec(QStringLiteral("drop view v_oa_sms; alter table oa_sms drop column opid;"
                                      "insert into oa_sms (opname, mobile, content, state) values ('admin', '13900000001', '旧', 0)"));
    // Run on a database that already has its tables, create() must keep the rows, add the column
    // and build the view again. The last check reads through that view.
    AccountSchema::create(db().writer());
    // The row held only the name admin, and staff id 1 was found from it.
    EXPECT_EQ(text(QStringLiteral("select opid from oa_sms where content = '旧'")), QStringLiteral("1"));
    EXPECT_EQ(contents(QStringLiteral("admin")), QStringList{"旧"});
}

} // namespace
