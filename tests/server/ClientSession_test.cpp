/*
 * Plays a client against a running server and checks what a login lets it do: choosing an account
 * set, logging in and out, reading, writing and changing passwords. logIn() makes the calls in the
 * order a client needs them, and dataSetRequest() builds the texts of a read. The tests of the
 * fixture share one server and its data, so whatever they add or change they put back before they
 * end. The last two tests start servers of their own, one because it restarts its server, the
 * other because it needs a special option. Refusals come in two forms, an error with status 500 or
 * an ordinary reply whose text says why, and the tests tell them apart.
 */
#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <gtest/gtest.h>

namespace {

// Staff members 1, 2 and 3 are all expected to log in with this one, so a test that changes a
// password has to set it back for the tests after it.
const QString kPassword = QStringLiteral("demo123");

// The texts are mode, table or view, fields, order, page and condition, in that order. Order and
// page are fixed at "1" here; a test that needs others, such as page 2 by companyid, writes its
// six texts out.
QStringList dataSetRequest(const QString &mode, const QString &from, const QString &fields = QStringLiteral("*"),
                           const QString &where = QString())
{
    return {mode, from, fields, QStringLiteral("1"), QStringLiteral("1"), where};
}

// Connects, chooses the demo account set and logs staff member staffId in.
RpcTestClient::Reply logIn(RpcTestClient &c, int staffId, const QString &password = kPassword)
{
    // The replies to these first three calls are dropped, so callers judge by the last reply
    // alone. Its first text is the outcome: "0" logged in, "2" wrong password, "3" no such staff
    // member.
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    const QString id = QString::number(staffId);
    // The first text selects the action: "1" logs in, while the tests below send "-1" to log out
    // and "3" to unlock.
    return c.callTexts(QStringLiteral("XT_LoginUser"),
                       {QStringLiteral("1"), id, id, password, QStringLiteral("1"), c.userName()});
}

class ClientSessionTest : public ServerSuite
{
protected:
    // The default argument is evaluated at each call, so each client gets its own User_Name. The
    // server keeps account set and operator by that name, and a shared one would carry a login
    // from one test into another.
    RpcTestClient client(const QString &userName = RpcTestClient::newUserName())
    {
        return RpcTestClient(server->host(), server->port(), userName);
    }

};


TEST_F(ClientSessionTest, AccountSetsAndLoginReplies)
{
    RpcTestClient c = client();
    c.connect();
    const auto sets = c.call(QStringLiteral("XT_GetAccout"));
    ASSERT_TRUE(sets.ok()) << sets.error().toStdString();
    const QJsonObject table = sets.result().toObject();
    // A data set comes back as one array per column, so the length of any column's array is the
    // number of rows.
    EXPECT_EQ(table.value(QStringLiteral("sysinfoid")).toArray(), QJsonArray{1});
    EXPECT_EQ(table.value(QStringLiteral("accountname")).toArray().size(), 1);

    // An unknown account set is refused in an ordinary reply, so the text has to be compared:
    // empty means chosen, anything else is the reason.
    EXPECT_EQ(c.call(QStringLiteral("XT_LoginAccout"), {99}).text(0), QStringLiteral("帐套不存在！"));
    EXPECT_EQ(c.call(QStringLiteral("XT_LoginAccout"), {1}).text(0), QString());

    // The login window lists who may log in before anyone has, and nothing more.
    const auto staff = c.callTexts(QStringLiteral("AA_GetDataSet"),
                                   dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_staff"),
                                                  QStringLiteral("staffid,name"), QStringLiteral("loginflag=1")));
    ASSERT_TRUE(staff.ok()) << staff.error().toStdString();
    EXPECT_EQ(staff.result().toObject().value(QStringLiteral("staffid")).toArray().size(), 3);
    // The same table with all its columns is refused. This has to be tried before the first login
    // below, because afterwards the client is no longer an anonymous one.
    EXPECT_FALSE(c.callTexts(QStringLiteral("AA_GetDataSet"),
                             dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_staff"), QStringLiteral("*")))
                     .ok());

    // The two failures come first and the good login last, so the table also shows that a failed
    // attempt does not keep the same client from logging in afterwards.
    const struct {
        int staffId;
        QString password;
        QString code;
    } cases[] = {{2, QStringLiteral("wrong"), QStringLiteral("2")}, {77, kPassword, QStringLiteral("3")},
                 {2, kPassword, QStringLiteral("0")}};
    for (const auto &k : cases) {
        const auto r = logIn(c, k.staffId, k.password);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.text(0), k.code) << k.staffId;
        if (k.code == QLatin1String("2")) {
            EXPECT_EQ(r.text(1), QStringLiteral("密码错误！"));
        }
    }
    const auto ok = logIn(c, 2);
    EXPECT_FALSE(ok.text(2).contains(QStringLiteral("管理员")));
    // Splitting at the commas makes the match a whole entry; a plain text search would also accept
    // the code as part of a longer one.
    EXPECT_TRUE(ok.text(3).split(QLatin1Char(',')).contains(QStringLiteral("0100702")));
    EXPECT_EQ(ok.text(4), QStringLiteral("30"));
    EXPECT_FALSE(ok.text(5).isEmpty());
    // Besides checking the administrator's mark, this makes staff member 1 the client's current
    // operator, the one the unlock request below names.
    EXPECT_TRUE(logIn(c, 1).text(2).contains(QStringLiteral("管理员")));

    // Unlock checks the current operator's password.
    const QStringList unlock{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("nope"),
                             QStringLiteral("1"), c.userName()};
    EXPECT_EQ(c.callTexts(QStringLiteral("XT_LoginUser"), unlock).text(0), QStringLiteral("2"));
}

TEST_F(ClientSessionTest, EverythingElseNeedsALoggedInOperator)
{
    RpcTestClient c = client();
    c.connect();
    // The account set is chosen but nobody logs in, so the missing operator is the one thing left
    // for the calls below to be refused for.
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    const QStringList read = dataSetRequest(QStringLiteral("2"), QStringLiteral("v_ss_sale a"));
    const struct {
        QString method;
        QJsonArray params;
    } calls[] = {
        {QStringLiteral("AA_GetDataSet"), {QJsonArray{"0", "v_ss_sale a", "*", "saleid", "1", ""}}},
        {QStringLiteral("AA_GetRowsPages"), {QJsonArray::fromStringList(read)}},
        {QStringLiteral("AA_GetPackData"), {QJsonArray::fromStringList(read)}},
        {QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")}},
        {QStringLiteral("AA_Insert1"), {QJsonArray{"aa_department", "name", "'x'", "departmentid<0", "部门", "departmentid"}}},
        {QStringLiteral("AA_Update1"), {QJsonArray{"aa_department", "name='x'", "departmentid=1", "departmentid<0", "departmentid=1"}}},
        {QStringLiteral("AA_Delete1"), {QJsonArray{"aa_department", ""}}},
        {QStringLiteral("XT_Warndata"), {}},
    };
    for (const auto &k : calls) {
        const auto r = c.call(k.method, k.params);
        // Unlike a wrong password, a call without a login fails as a whole: status 500, with the
        // message in the error and not in a reply text.
        EXPECT_EQ(r.status, 500) << k.method.toStdString();
        EXPECT_TRUE(r.error().contains(QStringLiteral("请先登录"))) << k.method.toStdString() << r.error().toStdString();
    }
    // After a logout the rule holds again.
    logIn(c, 2);
    // The read must succeed here first; otherwise its failure after the logout would prove nothing
    // about the logout.
    EXPECT_TRUE(c.callTexts(QStringLiteral("AA_GetRowsPages"), read).ok());
    c.callTexts(QStringLiteral("XT_LoginUser"), {QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("2"),
                                                 QString(), QStringLiteral("1"), c.userName()});
    EXPECT_EQ(c.callTexts(QStringLiteral("AA_GetRowsPages"), read).status, 500);
}

TEST_F(ClientSessionTest, ReadsWritesAndTheProvider)
{
    RpcTestClient c = client();
    ASSERT_EQ(logIn(c, 1).text(0), QStringLiteral("0"));

    const auto pages = c.callTexts(QStringLiteral("AA_GetRowsPages"),
                                   dataSetRequest(QStringLiteral("2"), QStringLiteral("v_aa_company a")));
    // Pages first, then rows: 400 companies at 100 a page make 4 pages.
    EXPECT_EQ(pages.array(), (QJsonArray{QStringLiteral("4"), QStringLiteral("400")}));
    const auto page = c.callTexts(QStringLiteral("AA_GetDataSet"),
                                  {QStringLiteral("1"), QStringLiteral("v_aa_company a"), QStringLiteral("companyid,name"),
                                   QStringLiteral("companyid asc"), QStringLiteral("2"), QString()});
    const QJsonArray ids = page.result().toObject().value(QStringLiteral("companyid")).toArray();
    ASSERT_EQ(ids.size(), 100);
    // Page 1 by ascending companyid holds 1 to 100, so page 2 begins at 101.
    EXPECT_EQ(ids.first().toInt(), 101);

    // The texts are table, columns, values, duplicate test, the label used in messages, and the
    // key column whose new value comes back as the second text. Values are SQL literals, hence the
    // doubled quote in it''s, which is read back below as it's.
    const auto added = c.callTexts(QStringLiteral("AA_Insert1"),
                                   {QStringLiteral("aa_department"), QStringLiteral("name,remark"),
                                    QStringLiteral("'测试部','it''s'"), QStringLiteral("name='测试部'"),
                                    QStringLiteral("部门"), QStringLiteral("departmentid")});
    ASSERT_TRUE(added.ok()) << added.error().toStdString();
    EXPECT_EQ(added.text(0), QString());
    EXPECT_GT(added.text(1).toInt(), 0);
    const auto again = c.callTexts(QStringLiteral("AA_Insert1"),
                                   {QStringLiteral("aa_department"), QStringLiteral("name"), QStringLiteral("'测试部'"),
                                    QStringLiteral("name='测试部'"), QStringLiteral("部门"), QStringLiteral("departmentid")});
    // The row added above meets the duplicate test name='测试部', so nothing is inserted, and the
    // message is put together from the label and the name.
    EXPECT_EQ(again.text(0), QStringLiteral("部门【测试部】已存在！"));

    // AA_GetPackData sets the read up and AS_GetRecords fetches its rows. The second call names
    // neither table nor condition, so it depends on the first having been made by the same client.
    const auto prepared = c.callTexts(QStringLiteral("AA_GetPackData"),
                                      dataSetRequest(QStringLiteral("0"), QStringLiteral("aa_department"),
                                                     QStringLiteral("name,remark"), QStringLiteral("name='测试部'")));
    ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
    const auto records = c.call(QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")});
    ASSERT_TRUE(records.ok()) << records.error().toStdString();
    EXPECT_EQ(records.result().toObject().value(QStringLiteral("remark")).toArray(), QJsonArray{QStringLiteral("it's")});

    // Takes the test's row out of the shared account set; while it stays, the same insert is
    // refused as a duplicate.
    EXPECT_EQ(c.callTexts(QStringLiteral("AA_Delete1"), {QStringLiteral("aa_department"), QStringLiteral("name='测试部'")})
                  .text(0),
              QString());
    const auto warn = c.call(QStringLiteral("XT_Warndata"));
    // The count depends on the data, so the test asks only that the text is a whole number.
    bool numeric = false;
    warn.text(0).toInt(&numeric);
    EXPECT_TRUE(numeric);
}

TEST_F(ClientSessionTest, PasswordChangesAreTheOperatorsOwnOrAnAdministrators)
{
    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 3).text(0), QStringLiteral("0"));
    // The request holds mode, old password, new password, acting staff member, the staff member
    // whose password changes, and a name. An empty reply means the change was made.
    auto change = [](RpcTestClient &c, const QStringList &request) {
        return c.callTexts(QStringLiteral("XT_LoginPWD"), request).text(0);
    };
    EXPECT_FALSE(change(op, {"2", "wrong", "new-pw", "3", "3", "李芳"}).isEmpty());
    // The staffid in the request does not make anyone else's password ours to change.
    EXPECT_FALSE(change(op, {"2", kPassword, "new-pw", "2", "2", "李芳"}).isEmpty());
    // The request claims to act for staff member 1, but the server goes by who is logged in, which
    // is 3.
    EXPECT_FALSE(change(op, {"1", "", "", "1", "2", "李芳"}).isEmpty());   // not an administrator
    EXPECT_EQ(change(op, {"2", kPassword, "new-pw", "3", "3", "李芳"}), QString());
    EXPECT_EQ(logIn(op, 3).text(0), QStringLiteral("2"));
    // The failed attempt with the old password comes first, so the client ends up logged in again,
    // with the new one.
    EXPECT_EQ(logIn(op, 3, QStringLiteral("new-pw")).text(0), QStringLiteral("0"));

    RpcTestClient admin = client();
    ASSERT_EQ(logIn(admin, 1).text(0), QStringLiteral("0"));
    EXPECT_EQ(change(admin, {"1", "", "", "1", "3", "admin"}), QString());
    // The administrator's reset needed no old password. The operator logs in anew and then
    // restores the common password, which other tests use for staff member 3.
    EXPECT_EQ(logIn(op, 3, QString()).text(0), QStringLiteral("0"));
    EXPECT_EQ(change(op, {"2", "", kPassword, "3", "3", "李芳"}), QString());
}

TEST_F(ClientSessionTest, AResetToEmptyNeedsTheOperatorsOwnOldPassword)
{
    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    auto reset = [&](const QStringList &request) { return op.callTexts(QStringLiteral("XT_LoginPWD"), request).text(0); };
    // In the last case the old password is right for staff member 3 too, so only the rule about
    // one's own password can refuse it.
    const struct {
        QStringList request;
        QString reply;
    } refused[] = {
        {{"0", "", "", "2", "2", "张明"}, QStringLiteral("原密码错误！")},
        {{"0", "wrong", "", "2", "2", "张明"}, QStringLiteral("原密码错误！")},
        {{"0", kPassword, "", "3", "3", "张明"}, QStringLiteral("只能重置自己的密码！")},
    };
    for (const auto &k : refused)
        EXPECT_EQ(reset(k.request), k.reply) << k.request.join(QLatin1Char(',')).toStdString();
    // Both logins with the unchanged password show that no refused request took effect. The second
    // leaves staff member 3 logged in, so 2 has to log in again before resetting his own.
    EXPECT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    EXPECT_EQ(logIn(op, 3).text(0), QStringLiteral("0"));

    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    EXPECT_EQ(reset({"0", kPassword, "", "2", "2", "张明"}), QString());
    EXPECT_EQ(logIn(op, 2, QString()).text(0), QStringLiteral("0"));
    // The password of the other tests of this server comes back.
    EXPECT_EQ(op.callTexts(QStringLiteral("XT_LoginPWD"), {"2", "", kPassword, "2", "2", "张明"}).text(0), QString());
}

TEST_F(ClientSessionTest, OnlyAdministratorsChangeTheGridColumnRows)
{
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");
    // The duplicate test lvcfgid<0 is meant to match no row, so an insert is never turned down as
    // a duplicate and a refusal can only concern the right to write.
    const QStringList row{"xt_lvcfg",
                          "gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
                          "'权限测试','billcode','单号',80,0,1,'单号',80,1",
                          "lvcfgid<0",
                          "",
                          "lvcfgid"};
    auto captions = [](RpcTestClient &c) {
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"),
                                   {"0", "xt_lvcfg", "colcaption", "lvcfgid asc", "1", "gridname='权限测试'"});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        QStringList out;
        for (const QJsonValue v : r.result().toObject().value(QStringLiteral("colcaption")).toArray())
            out << v.toString();
        return out;
    };

    RpcTestClient admin = client();
    ASSERT_EQ(logIn(admin, 1).text(0), QStringLiteral("0"));
    // The row is added before the operator tries anything, so that his update and deletes have
    // something real to change and the captions read afterwards can show that they did not.
    const auto added = admin.callTexts(QStringLiteral("AA_Insert1"), row);
    ASSERT_EQ(added.text(0), QString());
    const QString key = QStringLiteral("lvcfgid=") + added.text(1);

    RpcTestClient op = client();
    ASSERT_EQ(logIn(op, 2).text(0), QStringLiteral("0"));
    QStringList otherSpelling = row;
    // Blanks around the table name and mixed case must not get a write past the rule.
    otherSpelling[0] = QStringLiteral(" XT_LvCfg ");
    const struct {
        QString method;
        QStringList request;
    } writes[] = {
        {QStringLiteral("AA_Insert1"), row},
        {QStringLiteral("AA_Insert1"), otherSpelling},
        {QStringLiteral("AA_Insert2"), row + QStringList{"0", "1", "2"}},
        {QStringLiteral("AA_Update1"), {"xt_lvcfg", "colcaption='改过'", key, "lvcfgid<0", key}},
        {QStringLiteral("AA_Delete1"), {"xt_lvcfg", "gridname='权限测试'"}},
        {QStringLiteral("AA_Delete1"), {"xt_lvcfg", ""}},
    };
    for (const auto &w : writes) {
        const auto r = op.callTexts(w.method, w.request);
        // The refusal arrives as a successful call with a text, so ok() alone would not tell it
        // from a write that was carried out.
        ASSERT_TRUE(r.ok()) << w.method.toStdString() << r.error().toStdString();
        EXPECT_EQ(r.text(0), refusal) << w.method.toStdString();
    }
    // Every operator still reads the rows, which nothing above changed.
    EXPECT_EQ(captions(op), QStringList{QStringLiteral("单号")});

    // The very update refused to the operator succeeds for the administrator, so the refusal came
    // from the rights and not from the request.
    EXPECT_EQ(admin.callTexts(QStringLiteral("AA_Update1"), {"xt_lvcfg", "colcaption='改过'", key, "lvcfgid<0", key}).text(0),
              QString());
    EXPECT_EQ(captions(op), QStringList{QStringLiteral("改过")});
    EXPECT_EQ(admin.callTexts(QStringLiteral("AA_Delete1"), {"xt_lvcfg", "gridname='权限测试'"}).text(0), QString());
    EXPECT_TRUE(captions(admin).isEmpty());
}

TEST(ClientSessionRestart, StateFollowsTheUserNameAcrossReconnectsAndRestarts)
{
    ServerHarness server;
    server.start();
    const QString user = RpcTestClient::newUserName();
    RpcTestClient first(server.host(), server.port(), user);
    ASSERT_EQ(logIn(first, 2).text(0), QStringLiteral("0"));
    const QStringList read = dataSetRequest(QStringLiteral("2"), QStringLiteral("aa_department"));

    // A new connection with the same User_Name keeps account set and operator.
    RpcTestClient second(server.host(), server.port(), user);
    // No login follows the connect: the read below succeeds only because the server finds the
    // operator under the User_Name.
    second.connect();
    EXPECT_TRUE(second.callTexts(QStringLiteral("AA_GetRowsPages"), read).ok());
    // Another client does not share them.
    RpcTestClient stranger(server.host(), server.port());
    stranger.connect();
    EXPECT_EQ(stranger.callTexts(QStringLiteral("AA_GetRowsPages"), read).status, 500);

    // A restart ends the HTTP sessions but not the client's state. The old session is answered
    // with SessionExpired; once it is forgotten, connecting under the same User_Name is enough to
    // read again, without a login. The port is set anew because the restarted server may listen on
    // another.
    server.restart();
    first.setPort(server.port());
    const auto stale = first.callTexts(QStringLiteral("AA_GetRowsPages"), read);
    EXPECT_TRUE(stale.body.contains(QStringLiteral("SessionExpired")));
    first.forgetSession();
    first.connect();
    const auto resumed = first.callTexts(QStringLiteral("AA_GetRowsPages"), read);
    EXPECT_TRUE(resumed.ok()) << resumed.error().toStdString();
}

TEST(ClientSessionVerification, AnUnverifiedClientCannotGoFurther)
{
    ServerHarness::Options options;
    options.extraArgs = QStringList{QStringLiteral("--verify-code"), QStringLiteral("s3cret")};
    ServerHarness server(options);
    server.start();
    RpcTestClient c(server.host(), server.port());
    c.connect();
    // The second text says whether the client is verified. Until it is "1" even the list of
    // account sets, which other clients get before any login, fails with status 500.
    EXPECT_EQ(c.call(QStringLiteral("XT_CheckSrvState"), {QStringLiteral("guess")}).text(1), QStringLiteral("0"));
    EXPECT_EQ(c.call(QStringLiteral("XT_GetAccout")).status, 500);
    // A wrong code does not shut the client out: the right one, sent over the same session,
    // verifies it.
    EXPECT_EQ(c.call(QStringLiteral("XT_CheckSrvState"), {QStringLiteral("s3cret")}).text(1), QStringLiteral("1"));
    EXPECT_TRUE(c.call(QStringLiteral("XT_GetAccout")).ok());
}

} // namespace
