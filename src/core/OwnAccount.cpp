/*
 * Carries out the operator's own password and idle-lock changes, each as one server write. The
 * paths run alike: check the input, build the request from Session(), call the server, read
 * element 0 of the reply, and only after acceptance touch local state. A failed call gives a fixed
 * text, while a refusal by the server passes on its own words. The password paths end in
 * RememberNewPassword, whose trouble is a warning and not a failure.
 */
#include "OwnAccount.h"

#include "DataFetch.h"
#include "LocalSettings.h"
#include "SessionState.h"
#include "ServerProxy.h"
#include "WholeNumber.h"
#include "platform/localdb/LocalDb.h"
#include "platform/secret/Secret.h"

#include <exception>

namespace {

// The array is positional, and both password actions share it, so they differ only in the action
// and the new password. The operator id goes as text and fills two places.
QJsonArray passwordRequest(const char *action, const QString &oldPassword, const QString &newPassword)
{
    const SessionState &s = Session();
    const QString id = QString::number(s.OperatorId);
    return QJsonArray{QString::fromLatin1(action), oldPassword, newPassword, id, id, s.OperatorName};
}

// Element 0 of a write's reply: "" means the server accepted it.
QString replyError(const QJsonArray &reply) { return reply.at(0).toString(); }


} // namespace

QJsonArray ChangePasswordRequest(const QString &oldPassword, const QString &newPassword)
{
    return passwordRequest(kPasswordChange, oldPassword, newPassword);
}

QJsonArray ResetPasswordRequest(const QString &oldPassword)
{
    return passwordRequest(kPasswordReset, oldPassword, QString());
}

// For 15 minutes and operator 7 this gives ["aa_staff", "idlemin=15", "staffid=7", "staffid=0",
// "staffid=7"]. The range is not checked here; SaveIdleMinutes does that first.
QJsonArray IdleMinutesRequest(int minutes)
{
    const QString id = QString::number(Session().OperatorId);
    return QJsonArray{QStringLiteral("aa_staff"), QStringLiteral("idlemin=") + QString::number(minutes),
                      QStringLiteral("staffid=") + id, QStringLiteral("staffid=0"), QStringLiteral("staffid=") + id};
}

QString PasswordMismatchMessage() { return QStringLiteral("两次新密码不一致，请重新输入！"); }
QString PasswordTooLongMessage() { return QStringLiteral("新密码内容太长，请重新输入！"); }
QString PasswordEmptyMessage() { return QStringLiteral("新密码不能为空，如需清空密码请使用“重置密码为空”！"); }
QString ResetNeedsOldPasswordMessage() { return QStringLiteral("请先输入旧密码！"); }
QString ResetDoneMessage() { return QStringLiteral("重置密码成功！"); }

QString RememberNewPassword(const QString &newPassword, localdb::LocalDb &local, const sys::ClientSettings &settings)
{
    SessionState &s = Session();
    // An id below 1 is turned away before the comparison, so a stored 0 cannot match a session
    // whose OperatorId is 0 as well.
    const int myid = settings.rememberedOperatorId();
    if (myid < 1 || myid != s.OperatorId)
        return QString();
    try {
        // Written before the session copy: if this throws, RememberedPassword keeps its old value.
        WriteRememberedPassword(local, newPassword);
    } catch (const std::exception &e) {
        return QStringLiteral("记住的密码未能更新，下次登陆请重新输入密码：\r\n%1").arg(QString::fromUtf8(e.what()));
    }
    s.RememberedPassword = newPassword;
    return QString();
}

AccountOutcome ChangeOwnPassword(const QString &oldPassword, const QString &newPassword,
                                 const QString &repeatedPassword, localdb::LocalDb &local,
                                 const sys::ClientSettings &settings)
{
    if (repeatedPassword != newPassword)
        return {false, PasswordMismatchMessage(), PasswordField::New};
    // length() counts UTF-16 units, so 50 pass and 51 are refused.
    if (newPassword.length() > kMaxPasswordLength)
        return {false, PasswordTooLongMessage(), PasswordField::New};
    // Clearing the password is the reset's business, with its own question.
    if (newPassword.isEmpty())
        return {false, PasswordEmptyMessage(), PasswordField::New};

    // The old password is not checked locally; the server judges it, which is why both failures
    // below put the focus on that field.
    const rpc::Result<QJsonArray> reply = Server().XT_LoginPWD(ChangePasswordRequest(oldPassword, newPassword));
    if (!reply)
        return {false, QStringLiteral("修改密码失败！"), PasswordField::Old};
    const QString error = replyError(*reply);
    if (!error.isEmpty())
        return {false, error, PasswordField::Old};
    // From here the server already has the new password, so the outcome is ok even if the local
    // copy could not be written; the message then holds that warning.
    return {true, RememberNewPassword(newPassword, local, settings), PasswordField::None};
}

AccountOutcome ResetOwnPassword(const QString &oldPassword, localdb::LocalDb &local,
                                const sys::ClientSettings &settings)
{
    if (oldPassword.isEmpty())
        return {false, ResetNeedsOldPasswordMessage(), PasswordField::Old};
    const rpc::Result<QJsonArray> reply = Server().XT_LoginPWD(ResetPasswordRequest(oldPassword));
    if (!reply)
        return {false, QStringLiteral("重置密码失败！"), PasswordField::Old};
    const QString error = replyError(*reply);
    if (!error.isEmpty())
        return {false, error, PasswordField::Old};
    // The empty string replaces the remembered password too, matching what the server now holds.
    const QString warning = RememberNewPassword(QString(), local, settings);
    // Unlike a change, a reset always has something to show; a warning goes on a line of its own
    // below the success text.
    return {true, warning.isEmpty() ? ResetDoneMessage() : ResetDoneMessage() + QStringLiteral("\r\n") + warning,
            PasswordField::None};
}

// "15" comes back as "15", while "-5" and "abc" become "0". The typed text itself is returned, not
// the parsed number printed anew.
QString IdleMinutesLeaveText(const QString &text)
{
    int n = 0;
    if (!ParseWholeNumber(text, &n) || n < 0)
        return QStringLiteral("0");
    return text;
}

QString IdleMinutesInvalidMessage(const QString &text)
{
    return QStringLiteral("“%1”不是有效的离开锁定时间，请输入不小于0的整数分钟数！").arg(text);
}

AccountOutcome SaveIdleMinutes(const QString &text)
{
    int minutes = 0;
    // Parsed again without relying on IdleMinutesLeaveText: here bad text is refused, not turned
    // into 0. Zero itself is accepted.
    if (!ParseWholeNumber(text, &minutes) || minutes < 0)
        return {false, IdleMinutesInvalidMessage(text), PasswordField::None};

    const rpc::Result<QJsonArray> reply = Server().AA_Update1(IdleMinutesRequest(minutes));
    if (!reply)
        return {false, QStringLiteral("保存失败！"), PasswordField::None};
    const QString error = replyError(*reply);
    if (!error.isEmpty())
        return {false, error, PasswordField::None};
    // Set last, so a failed or refused save leaves the session at its former minutes.
    Session().AutoLockMinutes = minutes;
    return {true, QString(), PasswordField::None};
}
