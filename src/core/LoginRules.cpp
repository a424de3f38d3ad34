/*
 * Builds the positional arrays sent to XT_LoginUser and turns its reply into a LoginReply.
 * LoginRequest and LogoutRequest share one layout of six entries, the action first, with the ids
 * sent as text. ReadLoginReply checks the length, then the code, and only then takes over role,
 * rights, lock time and department. Both requests read the session they are given and change
 * nothing in it.
 */
#include "LoginRules.h"

#include "DataFetch.h"
#include "SessionState.h"
#include "ServerProxy.h"
#include "WholeNumber.h"

QString LoginAction(LoginMode mode)
{
    switch (mode) {
    case LoginMode::ChangeOperator:
        return QStringLiteral("2");
    case LoginMode::Unlock:
        return QStringLiteral("3");
    case LoginMode::StartUp:
    case LoginMode::AfterChange:
        break;
    }
    return QStringLiteral("1");
}

QJsonArray LoginRequest(LoginMode mode, int selectedStaffId, const QString &password, const SessionState &s)
{
    // With operator 5 signed in and 8 selected, ChangeOperator sends "2", "5", "8", while Unlock
    // sends "3", "8", "8".
    const int before = mode == LoginMode::ChangeOperator ? s.OperatorId : selectedStaffId;
    return QJsonArray{LoginAction(mode),  QString::number(before),         QString::number(selectedStaffId),
                      password,           QString::number(s.AccountSetId), s.SessionId};
}

QJsonArray LogoutRequest(const SessionState &s)
{
    const QString op = QString::number(s.OperatorId);
    return QJsonArray{QLatin1String(kLogoutAction), op, op, QString(), QString::number(s.AccountSetId), s.SessionId};
}

LoginReply ReadLoginReply(const QJsonArray &reply)
{
    LoginReply r;
    if (reply.size() < 6) {
        r.message = LoginErrorMessage();
        return r;
    }
    int code = 0;
    const bool numeric = ParseWholeNumber(reply.at(0).toString().trimmed(), &code);
    // A refusal returns before role and rights are copied, so they stay empty and accepted keeps
    // its default of false.
    if (numeric && code > 1) {
        r.message = reply.at(1).toString();
        return r;
    }
    if (numeric && code == 1)
        r.message = reply.at(1).toString();
    r.accepted = true;
    r.role = reply.at(2).toString();
    r.rights = reply.at(3).toString();
    int minutes = 0;
    // Text that is no whole number counts as 0 minutes instead of refusing the login.
    r.autoLockMinutes = ParseWholeNumber(reply.at(4).toString().trimmed(), &minutes) ? minutes : 0;
    r.department = reply.at(5).toString();
    return r;
}

QString LoginErrorMessage() { return QStringLiteral("登录错误！"); }
QString LoadAccountSetFailedMessage() { return QStringLiteral("加载帐套失败！"); }
QString ChooseAccountSetMessage() { return QStringLiteral("请先选择帐套！"); }
QString ChooseOperatorMessage() { return QStringLiteral("操作员不能为空，请重新选择！"); }
QString ExitQuestion() { return QStringLiteral("是否确定退出？"); }

// The request takes the operator and SessionId from Session() at the moment of the call, so call
// this before they are replaced.
void SendLogout()
{
    // A logout that does not arrive changes nothing the operator can act on:
    // the server drops the session when it next restarts or the name logs in.
    (void)Server().XT_LoginUser(LogoutRequest(Session()));
}
