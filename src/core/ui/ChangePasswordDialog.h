#pragma once

#include "DialogFrame.h"

class QLineEdit;
class QPushButton;

// 更改登陆密码: the logged-in operator changes the own login password, or
// resets it to empty after giving the old one. A successful change closes
// the dialog silently; a reset keeps it open. Esc closes it.
class ChangePasswordDialog : public DialogFrame
{
    Q_OBJECT

public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);

    QLineEdit *m_operatorNameEdit = nullptr;        // the operator's name, read-only
    QLineEdit *m_oldPasswordEdit = nullptr;         // old password
    QLineEdit *m_newPasswordEdit = nullptr;         // new password
    QLineEdit *m_repeatPasswordEdit = nullptr;      // new password again
    QPushButton *m_resetPasswordButton = nullptr;   // 重置密码为空
    QPushButton *m_saveButton = nullptr;            // 保存
    QPushButton *m_exitButton = nullptr;            // 退出

private:
    void prepareOnShow() override;
    void changePassword();
    void resetPassword();
};
