/*
 * Lets the logged-in operator change the login password or reset it to empty. The constructor
 * builds the fields and buttons, prepareOnShow fills in the name, and the two slots pass the typed
 * texts to ChangeOwnPassword or ResetOwnPassword. Those return an AccountOutcome, and the dialog
 * only turns it into a message, a focus move or its own closing.
 */
#include "ChangePasswordDialog.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "platform/system/ClientSettings.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *passwordEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : DialogFrame(QStringLiteral("Form_XT_UserChangePWD"), QStringLiteral("更改登陆密码"), parent)
{
    QFrame *panel = newRaisedPanel();
    m_operatorNameEdit = new QLineEdit(panel);
    m_operatorNameEdit->setReadOnly(true);
    m_oldPasswordEdit = passwordEdit(panel);
    m_newPasswordEdit = passwordEdit(panel);
    m_repeatPasswordEdit = passwordEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    fields->addWidget(GreyLabel(QStringLiteral("姓名："), panel));
    fields->addWidget(m_operatorNameEdit);
    fields->addWidget(new QLabel(QStringLiteral("旧密码："), panel));
    fields->addWidget(m_oldPasswordEdit);
    fields->addWidget(new QLabel(QStringLiteral("新密码："), panel));
    fields->addWidget(m_newPasswordEdit);
    fields->addWidget(new QLabel(QStringLiteral("重复新密码："), panel));
    fields->addWidget(m_repeatPasswordEdit);

    // A child of the dialog rather than of the panel, since it goes into the button column.
    m_resetPasswordButton = new QPushButton(QStringLiteral("重置密码为空"), this);
    m_resetPasswordButton->setFlat(true);
    // Otherwise Enter in a password field could press this button, as QDialog does with
    // auto-default buttons.
    m_resetPasswordButton->setAutoDefault(false);
    // Must come before the Enter chain and the connections below, which use the save button
    // created here.
    const SaveExit buttons = addSaveExitColumn(panel, m_resetPasswordButton);
    m_saveButton = buttons.save;
    m_exitButton = buttons.exit;
    resize(347, 243);

    setEnterChain({m_operatorNameEdit, m_oldPasswordEdit, m_newPasswordEdit, m_repeatPasswordEdit, m_saveButton});
    connect(m_saveButton, &QPushButton::clicked, this, &ChangePasswordDialog::changePassword);
    connect(m_resetPasswordButton, &QPushButton::clicked, this, &ChangePasswordDialog::resetPassword);
}

// The name is read from the session here, not in the constructor. The focus skips the read-only
// name and starts at the first field to be typed in.
void ChangePasswordDialog::prepareOnShow()
{
    m_operatorNameEdit->setText(Session().OperatorName);
    m_oldPasswordEdit->setFocus();
}

void ChangePasswordDialog::changePassword()
{
    SharedResources &dm = sharedResources();
    const AccountOutcome r =
        ChangeOwnPassword(m_oldPasswordEdit->text(), m_newPasswordEdit->text(), m_repeatPasswordEdit->text(),
                          dm.ConfigQuery2, sys::ClientSettings(Session().AppDir));
    // An empty message means there is nothing to tell, and no box is shown.
    if (!r.message.isEmpty())
        ShowInfo(r.message);
    // On failure the dialog stays open with the texts as typed. The focus goes to the new password
    // when the outcome names that field, and to the old one in all other cases.
    if (r.ok) {
        accept();
        return;
    }
    (r.focus == PasswordField::New ? m_newPasswordEdit : m_oldPasswordEdit)->setFocus();
}

void ChangePasswordDialog::resetPassword()
{
    // Asked before anything is read or written, so declining leaves the password as it was.
    if (!ConfirmBox(QStringLiteral("是否确定重置登陆密码为空？")))
        return;
    SharedResources &dm = sharedResources();
    const AccountOutcome r =
        ResetOwnPassword(m_oldPasswordEdit->text(), dm.ConfigQuery2, sys::ClientSettings(Session().AppDir));
    // Shown for success and failure alike, because the dialog stays open and would otherwise give
    // no sign of the result.
    ShowInfo(r.message);
    if (!r.ok)
        m_oldPasswordEdit->setFocus();
}
