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

    QLineEdit *ComboBox1 = nullptr;   // the operator's name, read-only
    QLineEdit *MaskEdit1 = nullptr;   // old password
    QLineEdit *MaskEdit2 = nullptr;   // new password
    QLineEdit *MaskEdit3 = nullptr;   // new password again
    QPushButton *SpeedButton1 = nullptr;   // 重置密码为空
    QPushButton *BitBtn1 = nullptr;        // 保存
    QPushButton *BitBtn2 = nullptr;        // 退出

private:
    void FormShow() override;
    void BitBtn1Click();
    void SpeedButton1Click();
};
