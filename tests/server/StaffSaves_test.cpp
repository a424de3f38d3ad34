// The staff editor's saves (AA_MutliTB) and the staff list's password reset
// against the stand-in over loopback: who may save what is decided from the
// session, new members may log in, and the last administrator stays.

#include "RpcTestClient.h"
#include "ServerSuite.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

QJsonArray texts(const QStringList &list) { return QJsonArray::fromStringList(list); }

// Each right takes five texts in a row, so the count sent beside this list is the number of codes,
// not its length: two codes give ten texts and a count of 2.
QStringList rightItems(const QStringList &codes)
{
    QStringList items;
    for (const QString &code : codes)
        items << "tablecode" << "'" + code + "'" << "authoritydetailid=0" << "" << "authoritydetailid";
    return items;
}

// The eleven arrays of a new member: columns and values as the editor lists them.
QJsonArray newMember(const QString &columns, const QString &values, const QStringList &rights = {})
{
    // A column list ending in tablecode asks the server for the number, and the values then hold
    // one item fewer than the columns: "name,type,tablecode" goes with two values. The name is
    // looked for at the end alone, so it has to stand last.
    const bool numbered = columns.endsWith(QLatin1String("tablecode"));
    return {texts({"0", "0", "1", "1"}), texts({numbered ? "1" : "0", "2", "1"}),
            texts({"aa_staff", columns, values, "tablecode=''", "编号", "staffid", "0"}), QJsonValue(),
            texts({"xt_authoritydetail"}), texts({QString::number(rights.size())}), texts(rightItems(rights)),
            QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()};
}

// The eleven arrays of a modification of member id.
QJsonArray modifyMember(int id, const QString &setList, const QStringList &granted = {}, const QStringList &revoked = {})
{
    const QString key = QStringLiteral("staffid=%1").arg(id);
    QStringList deletes;
    // One condition for each right taken away, such as staffid=5 and tablecode='0100402', so other
    // members' rows with the same code are not touched.
    for (const QString &code : revoked)
        deletes << key + " and tablecode='" + code + "'";
    // With an empty setList the second flag is 0 and the call is about rights alone. Rights
    // granted and rights revoked travel in separate arrays, each with its own count in front.
    return {texts({"1", setList.isEmpty() ? "0" : "1", "1", "1"}), texts({"0", "3", "1"}), QJsonValue(),
            texts({"aa_staff", setList, key, "staffid<0", key, "staffid", QString::number(id)}),
            texts({"xt_authoritydetail"}), texts({QString::number(granted.size())}), texts(rightItems(granted)),
            texts({"0"}), texts({}), texts({QString::number(deletes.size())}), texts(deletes)};
}

// The tests share one server, so what one saves the next one finds. They work mostly on members
// they add themselves, and a test that changes member 1 has to put him back.
class StaffSavesTest : public ServerSuite
{
protected:
    // One connection with its own session. A test opens several to act as different operators side
    // by side, and may call logIn again on the same one to see changed rights or flags.
    struct Client {
        RpcTestClient c;
        explicit Client(const ServerHarness &s) : c(s.host(), s.port()) { c.connect(); }
        // The login reply's code ("0" logged in) and, on success, the rights text.
        QStringList logIn(int staffId, const QString &password = QStringLiteral("demo123"))
        {
            c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
            c.call(QStringLiteral("XT_LoginAccout"), {1});
            const QString id = QString::number(staffId);
            const auto r = c.callTexts(QStringLiteral("XT_LoginUser"), {"1", id, id, password, "1", c.userName()});
            // The place of the second text depends on the code: after "0" the rights are the
            // reply's fourth text, otherwise the message is its second.
            return {r.text(0), r.text(r.text(0) == QLatin1String("0") ? 3 : 1)};
        }
        QStringList save(const QJsonArray &arrays)
        {
            const auto r = c.call(QStringLiteral("AA_MutliTB"), arrays);
            // An error is put into the same list form as a reply, so a test that expects an empty
            // first text fails and shows the error.
            if (!r.ok())
                return {QStringLiteral("raised: ") + r.error()};
            // On success the first text is empty, the second is the member's staffid and the third
            // the number the server gave; a refusal has its message in the first.
            return {r.text(0), r.text(1), r.text(2)};
        }
        QString first(const QString &method, const QStringList &request)
        {
            const auto r = c.callTexts(method, request);
            return r.ok() ? r.text(0) : QStringLiteral("raised: ") + r.error();
        }
        QString value(const QString &from, const QString &field, const QString &where)
        {
            const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", from, field, "", "1", where});
            EXPECT_TRUE(r.ok()) << r.error().toStdString();
            QStringList out;
            // The reply is keyed by column name, so an expression is looked up by its alias, the
            // last word: "count(*) as n" is read under n. Booleans become 0 or 1, so that a flag
            // compares alike whether it comes as a number or as true.
            for (const QJsonValue v : r.result().toObject().value(field.section(' ', -1)).toArray())
                out << (v.isDouble() ? QString::number(v.toInteger()) : v.isBool() ? QString::number(int(v.toBool())) : v.toString());
            // Several rows give one text joined by commas, and no rows give an empty one.
            return out.join(',');
        }
    };

    // Adds a member through the administrator's editor save; its id.
    static int addMember(const QString &name, const QString &type, const QStringList &rights)
    {
        // A client of its own leaves the caller's sessions alone. The checks are EXPECT because
        // ASSERT returns without a value and cannot stand in a function returning int; after a
        // failed save the id is normally 0.
        Client admin(*server);
        EXPECT_EQ(admin.logIn(1).value(0), "0");
        const QStringList r = admin.save(newMember("name,type,tablecode", QStringLiteral("'%1','%2'").arg(name, type), rights));
        EXPECT_EQ(r.value(0), QString()) << r.value(0).toStdString();
        return r.value(1).toInt();
    }
};

TEST_F(StaffSavesTest, ANewMemberLogsInWithAnEmptyPasswordUnlessHisFlagIsCleared)
{
    Client admin(*server);
    ASSERT_EQ(admin.logIn(1).value(0), "0");
    // Ticked flags are left out of the insert; the member may log in from both clients.
    const QStringList saved = admin.save(newMember("name,namecode,type,tablecode", "'王''五','WW','收款人'", {"0100702"}));
    ASSERT_EQ(saved.value(0), QString());
    const int id = saved.value(1).toInt();
    // toInt gives 0 for a missing or unreadable id, and the conditions below would then match no
    // member.
    ASSERT_GT(id, 0);
    EXPECT_FALSE(saved.value(2).isEmpty());   // the server's number
    const QString key = QStringLiteral("staffid=%1").arg(id);
    // The quote doubled in the SQL literal is stored as a single one.
    EXPECT_EQ(admin.value("aa_staff", "name", key), "王'五");
    EXPECT_EQ(admin.value("aa_staff", "loginflag", key), "1");
    EXPECT_EQ(admin.value("aa_staff", "loginflag_mobile", key), "1");

    Client member(*server);
    // The insert named no password, so the empty one logs in, and the rights text is the code
    // granted in the same save.
    EXPECT_EQ(member.logIn(id, QString()), (QStringList{"0", "0100702"}));

    // An unticked flag is sent as 0 and keeps him out; the list's -1 lets him in again.
    EXPECT_EQ(admin.save(modifyMember(id, "loginflag=0")).value(0), QString());
    EXPECT_EQ(member.logIn(id, QString()), (QStringList{"3", "该操作员不允许登录！"}));
    EXPECT_EQ(admin.save(modifyMember(id, "loginflag=-1")).value(0), QString());
    // Sent as -1, the flag reads back as 1, the same value a new member gets.
    EXPECT_EQ(admin.value("aa_staff", "loginflag", key), "1");
    EXPECT_EQ(member.logIn(id, QString()).value(0), "0");

    // Here both flags are named with 0, and the server's default of 1 must not replace them.
    const QStringList off = admin.save(newMember("name,loginflag,loginflag_mobile,tablecode", "'赵六',0,0"));
    ASSERT_EQ(off.value(0), QString());
    EXPECT_EQ(admin.value("aa_staff", "loginflag", "staffid=" + off.value(1)), "0");
    EXPECT_EQ(admin.value("aa_staff", "loginflag_mobile", "staffid=" + off.value(1)), "0");
}

TEST_F(StaffSavesTest, SavedRightsComeWithTheMembersNextLogin)
{
    const int id = addMember(QStringLiteral("权限员"), QStringLiteral("收款人"), {"0100402", "0100702"});
    Client member(*server);
    EXPECT_EQ(member.logIn(id, QString()), (QStringList{"0", "0100402,0100702"}));

    Client admin(*server);
    ASSERT_EQ(admin.logIn(1).value(0), "0");
    // Two rights are added and one is taken away without touching the member's own row:
    // 0100402,0100702 becomes 0100702,0100705,0101202.
    EXPECT_EQ(admin.save(modifyMember(id, QString(), {"0100705", "0101202"}, {"0100402"})).value(0), QString());
    // The session he has keeps what it had; the next login brings the new rights.
    EXPECT_EQ(member.logIn(id, QString()), (QStringList{"0", "0100702,0100705,0101202"}));
}

TEST_F(StaffSavesTest, AnOperatorWithTheStaffRightsRaisesNobody)
{
    // He is a payee, not an administrator. 0100702 is there so that the last case has a right he
    // may pass on; 0100705, 0100710 and 0100802, asked for in the refused cases, are missing from
    // his list.
    const int clerk = addMember(QStringLiteral("人事专员"), QStringLiteral("收款人"),
                                {"0100502", "0100503", "0100504", "0100505", "0100702"});
    const int other = addMember(QStringLiteral("被改员工"), QStringLiteral("收款人"), {});
    Client op(*server);
    ASSERT_EQ(op.logIn(clerk, QString()).value(0), "0");

    const QString toAdministrator = QStringLiteral("操作被阻止！\r\n原因：只有管理员才能把员工的类型设为“管理员”！");
    const QString administrators = QStringLiteral("操作被阻止！\r\n原因：只有管理员才能修改或删除类型为“管理员”的员工！");
    // An empty refusal means the save must succeed, which only the last case expects. The others
    // differ in what is forbidden: a type, a right the operator lacks, or a member who is an
    // administrator.
    const struct {
        const char *what;
        QJsonArray arrays;
        QString refusal;
    } cases[] = {
        {"himself to administrator", modifyMember(clerk, "type='管理员'"), toAdministrator},
        {"another to administrator", modifyMember(other, "type='主管/管理员'"), toAdministrator},
        {"a new administrator", newMember("name,type,tablecode", "'新管理员','管理员'"), toAdministrator},
        {"a right he lacks to himself", modifyMember(clerk, QString(), {"0100705"}),
         QStringLiteral("操作被阻止！\r\n原因：不能授予自己没有的权限【0100705】！")},
        {"a right he lacks to another", modifyMember(other, "name='被改员工'", {"0100710"}),
         QStringLiteral("操作被阻止！\r\n原因：不能授予自己没有的权限【0100710】！")},
        {"a right he lacks to a new member", newMember("name,type,tablecode", "'新员工','收款人'", {"0100802"}),
         QStringLiteral("操作被阻止！\r\n原因：不能授予自己没有的权限【0100802】！")},
        {"the administrator's name", modifyMember(1, "name='改名'"), administrators},
        {"the administrator's rights", modifyMember(1, QString(), {"0100702"}), administrators},
        {"a right he holds to another", modifyMember(other, QString(), {"0100702"}), QString()},
    };
    // All cases go through one session in turn, so a save wrongly let through would also change
    // the ground for those after it.
    for (const auto &k : cases)
        EXPECT_EQ(op.save(k.arrays).value(0), k.refusal) << k.what;

    // The replies alone do not prove that nothing was written, so the tables are read as well. The
    // count of 1 needs member 1 to be the only administrator at this point, so no test running
    // earlier on this server may leave another.
    EXPECT_EQ(op.value("aa_staff", "count(*) as n", "type like '%管理员%'"), "1");
    EXPECT_EQ(op.value("aa_staff", "name", "staffid=1"), "admin");
    // The clerk's five codes and then the one passed on to the other member; member 1 has no rows
    // of his own here.
    EXPECT_EQ(op.value("xt_authoritydetail", "tablecode", QStringLiteral("staffid in (1, %1, %2)").arg(clerk).arg(other)),
              "0100502,0100503,0100504,0100505,0100702,0100702");
    // The second of these was refused for its right alone, yet the member must not be there
    // either.
    EXPECT_EQ(op.value("aa_staff", "count(*) as n", "name in ('新管理员', '新员工')"), "0");
}

TEST_F(StaffSavesTest, TheLastAdministratorStaysWhateverTheEditorSends)
{
    Client admin(*server);
    ASSERT_EQ(admin.logIn(1).value(0), "0");
    // Expected whenever a save would leave no administrator. The first use below needs member 1 to
    // be the only one when the test starts.
    const QString demoted = QStringLiteral(
        "操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：类型中选择“管理员”！\r\n"
        "如果该员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
    // With its rights in the same call: nothing of it is kept.
    EXPECT_EQ(admin.save(modifyMember(1, "type='收款人'", {"0100702"})).value(0), demoted);
    EXPECT_EQ(admin.value("aa_staff", "type", "staffid=1"), "系统管理员");
    EXPECT_EQ(admin.value("xt_authoritydetail", "tablecode", "staffid=1"), QString());

    // A type may hold several names divided by slashes, and this one counts as an administrator.
    // He can therefore be demoted and raised again while member 1 remains.
    const int second = addMember(QStringLiteral("副管理员"), QStringLiteral("主管/管理员"), {});
    EXPECT_EQ(admin.save(modifyMember(second, "type='主管'")).value(0), QString());
    EXPECT_EQ(admin.save(modifyMember(second, "type='管理员'")).value(0), QString());
    // With a second administrator the first may step down; the second then stays.
    EXPECT_EQ(admin.save(modifyMember(1, "type='收款人'")).value(0), QString());
    // Member 1 has just given up his type, so the remaining steps, including giving it back to
    // him, are sent by the second administrator.
    Client next(*server);
    ASSERT_EQ(next.logIn(second, QString()).value(0), "0");
    EXPECT_EQ(next.save(modifyMember(second, "type='会计'")).value(0), demoted);
    // Deleting goes through another method than saving, and has to keep the same rule with advice
    // of its own.
    EXPECT_EQ(next.first("AA_Delete1", {"aa_staff", QStringLiteral("staffid=%1").arg(second)}),
              QStringLiteral("操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：先新增或修改一个员工的类型为“管理员”！\r\n"
                             "如果员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！"));
    EXPECT_EQ(next.value("aa_staff", "type", QStringLiteral("staffid=%1").arg(second)), "管理员");
    // The other tests of this server find their administrator again.
    EXPECT_EQ(next.save(modifyMember(1, "type='系统管理员'")).value(0), QString());
}

TEST_F(StaffSavesTest, AnAdministratorWhoRemovesHimselfIsToldItWorkedAndNamedInTheLog)
{
    // Member 1 stays an administrator, so the rule about the last one does not stand in the way of
    // this deletion.
    const int id = addMember(QStringLiteral("离职管理员"), QStringLiteral("管理员"), {});
    Client leaving(*server);
    ASSERT_EQ(leaving.logIn(id, QString()).value(0), "0");
    // The empty text is the normal success reply, although the row of the operator who asked is
    // gone by the time he reads it.
    EXPECT_EQ(leaving.first("AA_Delete1", {"aa_staff", QStringLiteral("staffid=%1").arg(id)}), QString());
    Client admin(*server);
    ASSERT_EQ(admin.logIn(1).value(0), "0");
    EXPECT_EQ(admin.value("aa_staff", "count(*) as n", QStringLiteral("staffid=%1").arg(id)), "0");
    // His name has to reach the log although his staff row is deleted: once as the operator, once
    // in the text about the deleted member.
    EXPECT_EQ(admin.value("xt_log", "count(*) as n", "opname='离职管理员' and opcontent like '删除员工（离职管理员%'"), "1");
    // His session names nobody any more.
    EXPECT_EQ(leaving.first("AA_Update1", {"aa_staff", "name='x'", "staffid=1", "staffid<0", "staffid=1"}),
              QStringLiteral("raised: 请先登录！"));
}

TEST_F(StaffSavesTest, APasswordResetIsTheSessionsAdministratorsWhateverTheRequestNames)
{
    const int id = addMember(QStringLiteral("重置员"), QStringLiteral("收款人"), {});
    Client admin(*server);
    ASSERT_EQ(admin.logIn(1).value(0), "0");
    const QString member = QString::number(id);
    // The member's own password first, so that a reset shows.
    Client self(*server);
    ASSERT_EQ(self.logIn(id, QString()).value(0), "0");
    // Kind "2" changes the sender's own password, here from empty to "mine". After the two
    // passwords come the operator's id, the id of the member concerned and the operator's name;
    // kind "1" below is the reset.
    ASSERT_EQ(self.first("XT_LoginPWD", {"2", "", "mine", member, member, "重置员"}), QString());

    const QString forged = QStringLiteral("操作被阻止！\r\n原因：请求中的操作员不是登录的操作员！");
    // The operator named in the request is compared with the session before rights are considered.
    // The last sender names himself truthfully, so he gets past that check and is refused for the
    // missing right instead.
    const struct {
        Client *sender;
        QStringList request;
        QString reply;
    } cases[] = {
        {&admin, {"1", "", "", "2", member, "admin"}, forged},    // another operator's id
        {&admin, {"1", "", "", "1", member, "张明"}, forged},     // another operator's name
        {&admin, {"1", "", "", "1", member}, forged},             // no name at all
        {&self, {"1", "", "", "1", member, "admin"}, forged},     // a payee posing as the administrator
        {&self, {"1", "", "", member, member, "重置员"}, QStringLiteral("操作被阻止！您没有此项权限！")},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.sender->first("XT_LoginPWD", k.request), k.reply) << k.request.join(',').toStdString();
    // Code "2" for the empty password, and "0" for "mine", show that none of the refused requests
    // reset anything.
    EXPECT_EQ(self.logIn(id, QString()).value(0), "2");
    EXPECT_EQ(self.logIn(id, "mine").value(0), "0");

    EXPECT_EQ(admin.first("XT_LoginPWD", {"1", "", "", "1", member, "admin"}), QString());
    // After the one accepted reset the two answers change places: "mine" is refused and the empty
    // password logs in.
    EXPECT_EQ(self.logIn(id, "mine").value(0), "2");
    EXPECT_EQ(self.logIn(id, QString()).value(0), "0");
}

} // namespace
