#pragma once

#include <QJsonArray>
#include <QString>

struct SessionState;

// The login dialog's four situations.
enum class LoginMode : int {
    StartUp = 1,          // the first login of a run
    ChangeOperator = 2,   // 更换操作员
    Unlock = 3,           // 离开锁定 and the idle lock
    AfterChange = 4,      // after a change of account set or server
};

// XT_LoginUser's action for a mode: "1" in modes 1 and 4, "2" in 2, "3" in 3.
QString LoginAction(LoginMode mode);
inline constexpr const char *kLogoutAction = "-1";

// [action, operator before the change, selected operator, password,
// account set, SessionId]. The operator before the change is the one being
// replaced in mode 2, otherwise the selected one.
QJsonArray LoginRequest(LoginMode mode, int selectedStaffId, const QString &password, const SessionState &session);
// ["-1", OperatorId, OperatorId, "", AccountSetId, SessionId].
QJsonArray LogoutRequest(const SessionState &session);

// What XT_LoginUser's reply [code, message, role, rights, idle minutes,
// department] comes to.
struct LoginReply {
    bool accepted = false;
    QString message;           // to show before going on or when refused; "" for none
    QString role;
    QString rights;
    int autoLockMinutes = 0;
    QString department;
};

// Code 1 shows the message and goes on; a code above 1 shows it and
// refuses; any other code goes on silently. A reply too short to carry the
// operator's role and rights is refused with the generic login error: an
// operator without them must not get in.
LoginReply ReadLoginReply(const QJsonArray &reply);

QString LoginErrorMessage();        // "登录错误！"
QString LoadAccountSetFailedMessage();   // "加载帐套失败！"
QString ChooseAccountSetMessage();  // "请先选择帐套！"
QString ChooseOperatorMessage();    // "操作员不能为空，请重新选择！"
QString ExitQuestion();             // "是否确定退出？"

// Sends the logout of the current operator; errors are swallowed, the
// operator is leaving either way.
void SendLogout();
