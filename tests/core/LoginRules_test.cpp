/*
 * Checks the two ends of the login exchange: the array of strings sent for each login mode, and
 * the reading of the array that comes back. Neither needs a server, since requests are built from
 * the session state and replies are written out by hand.
 */
#include "core/LoginRules.h"

#include "core/SessionState.h"

#include <gtest/gtest.h>

namespace {

QStringList texts(const QJsonArray &a)
{
    QStringList out;
    for (const auto &v : a)
        out << v.toString();
    return out;
}

TEST(LoginRequestTest, ActionAndFormerOperatorFollowTheMode)
{
    SessionState &s = Session();
    // The current operator, 2, differs from the 3 who logs in, so a mix-up of the two fields
    // shows.
    s.OperatorId = 2;
    s.AccountSetId = 1;
    s.SessionId = QStringLiteral("{GUID}");
    struct Case {
        LoginMode mode;
        QStringList request;
    };
    const std::vector<Case> cases{
        {LoginMode::StartUp, {"1", "3", "3", "pw", "1", "{GUID}"}},
        {LoginMode::ChangeOperator, {"2", "2", "3", "pw", "1", "{GUID}"}},   // the operator being replaced
        {LoginMode::Unlock, {"3", "3", "3", "pw", "1", "{GUID}"}},
        {LoginMode::AfterChange, {"1", "3", "3", "pw", "1", "{GUID}"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(LoginRequest(c.mode, 3, QStringLiteral("pw"), s)), c.request) << int(c.mode);
    // Logging out sends action -1, the current operator in both operator fields and an empty
    // password.
    EXPECT_EQ(texts(LogoutRequest(s)), (QStringList{"-1", "2", "2", "", "1", "{GUID}"}));
}

TEST(LoginReplyTest, CodesDecideAndTheOperatorFieldsAreRead)
{
    struct Case {
        QStringList reply;
        bool accepted;
        QString message;
    };
    // Codes 2 and 3 refuse with the server's message, 1 accepts and still passes the message on.
    // Any other code here accepts and drops it, even -5 or "x", provided the reply is complete; a
    // reply of three fields or none is refused with the general message.
    const std::vector<Case> cases{
        {{"0", "", "管理员", "0100101,0100102", "5", "营业厅"}, true, ""},
        {{"0", "ignored", "管理员", "r", "5", "d"}, true, ""},          // other codes say nothing
        {{"1", "密码将过期", "管理员", "r", "5", "d"}, true, "密码将过期"},  // shown, then on
        {{"2", "密码错误！", "", "", "0", ""}, false, "密码错误！"},
        {{"3", "该操作员不允许登录！", "", "", "0", ""}, false, "该操作员不允许登录！"},
        {{"-5", "", "收款员", "", "0", ""}, true, ""},
        {{"x", "", "收款员", "", "0", ""}, true, ""},
        {{"0", "", "管理员"}, false, LoginErrorMessage()},   // no rights, no department: refused
        {{}, false, LoginErrorMessage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.join(QLatin1Char('|')).toStdString());
        const LoginReply r = ReadLoginReply(QJsonArray::fromStringList(c.reply));
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.message, c.message);
    }
    const LoginReply r = ReadLoginReply(QJsonArray::fromStringList({"0", "", "管理员", "0100101", "15", "营业厅"}));
    EXPECT_EQ(r.role, QStringLiteral("管理员"));
    EXPECT_EQ(r.rights, QStringLiteral("0100101"));
    EXPECT_EQ(r.autoLockMinutes, 15);
    EXPECT_EQ(r.department, QStringLiteral("营业厅"));
    // A lock time that is not a number reads as 0 and does not refuse the login.
    EXPECT_EQ(ReadLoginReply(QJsonArray::fromStringList({"0", "", "", "", "abc", ""})).autoLockMinutes, 0);
}

} // namespace
