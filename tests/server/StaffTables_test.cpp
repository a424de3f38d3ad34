// Staff rows and their rights: a plain write needs the staff directory's
// right for what it does, so nobody grants himself rights; the own idle
// minutes stay every operator's.

#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <gtest/gtest.h>

namespace {

// Connects, picks account 1 and signs in with the staff id in both id places. Only the last reply
// is returned, so callers must check that its text 0 is "0" before they use the session.
RpcTestClient::Reply logIn(RpcTestClient &c, int staffId)
{
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    const QString id = QString::number(staffId);
    return c.callTexts(QStringLiteral("XT_LoginUser"),
                       {QStringLiteral("1"), id, id, QStringLiteral("demo123"), QStringLiteral("1"), c.userName()});
}

// The server's whole refusal with the action put in for %1, compared word for word, so a change of
// its wording must be made here too.
QString refusal(const char *action)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->员工目录中添加【%1】权限！")
        .arg(QString::fromUtf8(action));
}

class StaffTablesTest : public ServerSuite
{
protected:
    RpcTestClient client() { return RpcTestClient(server->host(), server->port()); }
    static QString value(RpcTestClient &c, const QString &from, const QString &field, const QString &where)
    {
        // Asks for one field of the rows matching where and takes the first. A number is turned
        // into text, 30 into "30", so callers compare strings only; with no row the missing array
        // element reads as an empty string.
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", from, field, field + " asc", "1", where});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        const QJsonValue v = r.result().toObject().value(field).toArray().at(0);
        return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
    }
};

TEST_F(StaffTablesTest, WithoutTheStaffRightsNoStaffRowOrRightChanges)
{
    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));   // 张明 holds no staff right
    // The second write hides a change of type behind the permitted idlemin, and the third sets the
    // idle minutes of somebody else, staff 3; both must fail as a plain staff write does.
    const struct {
        QString method;
        QStringList request;
        const char *action;
    } writes[] = {
        {"AA_Update1", {"aa_staff", "type='系统管理员'", "staffid=2", "staffid<0", "staffid=2"}, "修改"},
        {"AA_Update1", {"aa_staff", "idlemin=5,type='系统管理员'", "staffid=2", "staffid<0", "staffid=2"}, "修改"},
        {"AA_Update1", {"aa_staff", "idlemin=5", "staffid=3", "staffid<0", "staffid=3"}, "修改"},
        {"AA_Insert1", {"xt_authoritydetail", "staffid,tablecode", "2,'0100502'", "authoritydetailid<0", "", "authoritydetailid"}, "新增"},
        {"AA_Insert1", {"aa_staff", "tablecode,name", "'009','x'", "staffid<0", "", "staffid"}, "新增"},
        {"AA_Delete1", {"xt_authoritydetail", "staffid=3"}, "删除"},
        {"AA_Delete1", {"aa_staff", "staffid=3"}, "删除"},
    };
    for (const auto &w : writes) {
        const auto r = op.callTexts(w.method, w.request);
        // A refusal is an ordinary reply whose text 0 holds the message, so ok() must be true here
        // as well.
        ASSERT_TRUE(r.ok()) << w.method.toStdString() << r.error().toStdString();
        EXPECT_EQ(r.text(0), refusal(w.action)) << w.request.join(',').toStdString();
    }
    // The message alone would not show that nothing was stored, so the rows are read back; the
    // empty string means no right was added.
    EXPECT_EQ(value(op, "aa_staff", "type", "staffid=2"), QStringLiteral("收款人"));
    EXPECT_EQ(value(op, "aa_staff", "idlemin", "staffid=3"), QStringLiteral("30"));
    EXPECT_EQ(value(op, "xt_authoritydetail", "tablecode", "staffid=2 and tablecode='0100502'"), QString());

    // The own idle minutes, as 我的设置 sends them.
    EXPECT_EQ(op.callTexts("AA_Update1", {"aa_staff", "idlemin=7", "staffid=2", "staffid=0", "staffid=2"}).text(0), QString());
    EXPECT_EQ(value(op, "aa_staff", "idlemin", "staffid=2"), QStringLiteral("7"));

    // An administrator holds every right.
    RpcTestClient admin = client();
    ASSERT_EQ(logIn(admin, 1).text(0), QStringLiteral("0"));
    EXPECT_EQ(admin.callTexts("AA_Update1", {"aa_staff", "idlemin=30", "staffid=2", "staffid<0", "staffid=2"}).text(0), QString());
    EXPECT_EQ(value(op, "aa_staff", "idlemin", "staffid=2"), QStringLiteral("30"));
}

} // namespace
