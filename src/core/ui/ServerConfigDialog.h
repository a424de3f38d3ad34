#pragma once

#include "DialogFrame.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// 服务器配置: how to reach the server (connection type, address, port,
// verification code). The values are tried by connecting and kept in
// local.db only when the server accepted them. SrvConfigMode 1 is the
// start-up after the stored settings failed, 2 the main window's command
// after the operator was logged out. The result is Session().Connected;
// in mode 2 a confirmed 取消 sets quitRequested() and the opener ends the
// program.
class ServerConfigDialog : public DialogFrame
{
    Q_OBJECT

public:
    explicit ServerConfigDialog(QWidget *parent = nullptr);

    int SrvConfigMode = 1;

    bool quitRequested() const { return m_quitRequested; }

    QComboBox *ComboBox1 = nullptr;   // IP / 域名 / 帐号
    QLineEdit *Edit1 = nullptr;       // address
    QLineEdit *Edit2 = nullptr;       // port
    QLineEdit *Edit3 = nullptr;       // verification code
    QPushButton *SpeedButton1 = nullptr;   // 点击试用
    QPushButton *BitBtn1 = nullptr;        // 确定
    QPushButton *BitBtn2 = nullptr;        // 取消

private:
    void FormShow() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void SpeedButton1Click();

    bool m_quitRequested = false;
};
