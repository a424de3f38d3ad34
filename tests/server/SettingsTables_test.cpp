// The account set's settings, numbering rules and SMS settings: every
// operator reads them, only administrators change them, whichever write
// names them.

#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <gtest/gtest.h>

namespace {

// Opens a session as the staff member. The calls build on one another, so their order matters:
// connect, server check, account choice, then the login. Only the login's reply is returned, and
// the callers expect "0" as its first text before they go on.
RpcTestClient::Reply logIn(RpcTestClient &c, int staffId)
{
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    const QString id = QString::number(staffId);
    return c.callTexts(QStringLiteral("XT_LoginUser"),
                       {QStringLiteral("1"), id, id, QStringLiteral("demo123"), QStringLiteral("1"), c.userName()});
}

class SettingsTablesTest : public ServerSuite
{
protected:
    RpcTestClient client() { return RpcTestClient(server->host(), server->port()); }

    // Reads one field of the rows that match, as the operator logged in on c. An empty where is
    // sent as it stands. A failed call is recorded against the running test, but does not stop it.
    static QStringList column(RpcTestClient &c, const QString &from, const QString &field, const QString &order,
                              const QString &where = QString())
    {
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", from, field, order, "1", where});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        QStringList out;
        // Numbers and texts both end up as text, so a stored 100 compares equal to "100" whichever
        // JSON type carries it.
        for (const QJsonValue v : r.result().toObject().value(field).toArray())
            out << (v.isDouble() ? QString::number(v.toInteger()) : v.toString());
        return out;
    }
};

TEST_F(SettingsTablesTest, TheDemoSettingsCarryNamesRemarksAndThePageSizeAsRowFour)
{
    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    EXPECT_EQ(column(op, "xt_accountset", "cfgkey", "accountsetid asc", "accountsetid=4"), QStringList{"pagesize"});
    const QStringList remarks = column(op, "xt_accountset", "remark", "accountsetid asc", "cfgkey='printpreview'");
    EXPECT_EQ(remarks, QStringList{QStringLiteral("1---是   0---否")});
    // value(0) of an empty list is an empty string, so a row that is not there fails here just
    // like a row without a name.
    EXPECT_FALSE(column(op, "xt_accountset", "name", "accountsetid asc", "cfgkey='pagesize'").value(0).isEmpty());
}

TEST_F(SettingsTablesTest, OnlyAdministratorsWriteThem)
{
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");
    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    const struct {
        QString method;
        QStringList request;
    } writes[] = {
        {"AA_Update1", {"xt_accountset", "cfgvalues='5'", "cfgkey='pagesize'", "accountsetid<0", "cfgkey='pagesize'"}},
        {"AA_Insert1", {"xt_accountset", "cfgkey,cfgvalues,typeflag", "'x','1',0", "accountsetid<0", "", "accountsetid"}},
        {"AA_Delete1", {"xt_accountset", "cfgkey='pagesize'"}},
        {"AA_Update1", {"xt_billconfig", "billmark='ZZ'", "billconfigid=1", "billconfigid<0", "billconfigid=1"}},
        {"AA_Delete1", {"xt_billconfig", "billconfigid=1"}},
        {"AA_Update1", {"oa_smsconfig", "webname='x'", "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"}},
    };
    for (const auto &w : writes) {
        const auto r = op.callTexts(w.method, w.request);
        // A refusal is an ordinary reply: the call itself succeeds and the message is its first
        // text.
        ASSERT_TRUE(r.ok()) << w.method.toStdString() << r.error().toStdString();
        EXPECT_EQ(r.text(0), refusal) << w.request.join(',').toStdString();
    }
    // The reply alone does not prove that nothing was written, so the rows are read back. An
    // update let through would show 5 or ZZ, a delete would shorten the list.
    EXPECT_EQ(column(op, "xt_accountset", "cfgvalues", "accountsetid asc", "cfgkey='pagesize'"), QStringList{"100"});
    EXPECT_EQ(column(op, "xt_billconfig", "billmark", "billconfigid asc"), (QStringList{"SF", "KH"}));

    RpcTestClient admin = client();
    ASSERT_EQ(logIn(admin, 1).text(0), QStringLiteral("0"));
    // The same update was refused to the operator above. An empty text means it was carried out,
    // and op then reads the new name.
    EXPECT_EQ(admin.callTexts("AA_Update1", {"oa_smsconfig", "webname='gw'", "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"}).text(0),
              QString());
    EXPECT_EQ(column(op, "oa_smsconfig", "webname", "smsconfigid asc"), QStringList{"gw"});
    // Empties the name again, because the server is shared by the suite and keeps its data after
    // this test.
    EXPECT_EQ(admin.callTexts("AA_Update1", {"oa_smsconfig", "webname=''", "smsconfigid=1", "smsconfigid<0", "smsconfigid=1"}).text(0),
              QString());
}

} // namespace
