#pragma once

#include "platform/system/ClientSettings.h"

#include <QJsonArray>
#include <QString>

namespace localdb {
class LocalDb;
}

// The logged-in operator's own account: the login password (change, or
// reset to empty) and the idle minutes of the lock. The routines send the
// requests through Server(), read and write Session(), and return
// what the window is to show; they show nothing themselves.

inline constexpr int kMaxPasswordLength = 50;

// XT_LoginPWD actions for the operator's own password.
inline constexpr const char *kPasswordChange = "2";
inline constexpr const char *kPasswordReset = "0";

// ["2", old, new, OperatorId, OperatorId, OperatorName]
QJsonArray ChangePasswordRequest(const QString &oldPassword, const QString &newPassword);
// ["0", old, "", OperatorId, OperatorId, OperatorName]: the old password
// goes along so that the server can refuse a reset by someone who only
// found the workstation unlocked.
QJsonArray ResetPasswordRequest(const QString &oldPassword);
// The UpdateRequest ["aa_staff", "idlemin=n", "staffid=id", "staffid=0",
// "staffid=id"]; the duplicate condition matches no row.
QJsonArray IdleMinutesRequest(int minutes);

enum class PasswordField { None, Old, New };

struct AccountOutcome {
    bool ok = false;
    QString message;     // for ShowInfo; "" on a silent success
    PasswordField focus = PasswordField::None;
};

QString PasswordMismatchMessage();     // "两次新密码不一致，请重新输入！"
QString PasswordTooLongMessage();      // "新密码内容太长，请重新输入！"
QString PasswordEmptyMessage();        // an empty new password outside the reset
QString ResetNeedsOldPasswordMessage();
QString ResetDoneMessage();            // "重置密码成功！"

// Checks the two new passwords (mismatch first, then length, then empty),
// sends the change and, when the server accepts it, brings a remembered
// password of this operator up to date (see RememberNewPassword). The
// server's refusal comes back unchanged with the focus on the old
// password; an exception of the call becomes "修改密码失败！".
AccountOutcome ChangeOwnPassword(const QString &oldPassword, const QString &newPassword,
                                 const QString &repeatedPassword, localdb::LocalDb &local,
                                 const sys::ClientSettings &settings);

// Resets the own password to empty; the old password is required. Success
// gives "重置密码成功！", an exception "重置密码失败！".
AccountOutcome ResetOwnPassword(const QString &oldPassword, localdb::LocalDb &local,
                                const sys::ClientSettings &settings);

// When the login window remembers this operator (config.ini [Other] myid is
// OperatorId), the remembered password (local.db RemberPWD, protected) and
// Session().RememberedPassword become the new password, so the next start
// logs in with it. Another operator's remembered password is left alone.
// Returns "" or the reason the local copy could not be written.
QString RememberNewPassword(const QString &newPassword, localdb::LocalDb &local, const sys::ClientSettings &settings);

// 我的设置: the text the idle-minutes box keeps when it is left: a whole
// number that is not negative stays as typed, anything else becomes "0".
QString IdleMinutesLeaveText(const QString &text);

QString IdleMinutesInvalidMessage(const QString &text);

// Saves the idle minutes typed: a text that is not a whole number of at
// least 0 is refused before anything is sent. On the server's acceptance
// Session().AutoLockMinutes takes the value; its refusal comes back
// unchanged; an exception becomes "保存失败！".
AccountOutcome SaveIdleMinutes(const QString &text);
