#pragma once

#include "DialogFrame.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// 服务器配置: how to reach the server (connection type, address, port,
// verification code). The values are tried by connecting and kept in
// local.db only when the server accepted them. Mode::StartUp is the
// start-up after the stored settings failed, Mode::FromMainWindow the main
// window's command after the operator was logged out. The result is
// Session().Connected; from the main window a confirmed 取消 sets
// quitRequested() and the opener ends the program.
class ServerConfigDialog : public DialogFrame
{
    Q_OBJECT

public:
    explicit ServerConfigDialog(QWidget *parent = nullptr);

    enum class Mode { StartUp, FromMainWindow };
    void setMode(Mode mode) { m_mode = mode; }

    bool quitRequested() const { return m_quitRequested; }

    QComboBox *m_connectionTypeBox = nullptr;   // IP / 域名 / 帐号
    QLineEdit *m_addressEdit = nullptr;         // address
    QLineEdit *m_portEdit = nullptr;            // port
    QLineEdit *m_verifyCodeEdit = nullptr;      // verification code
    QPushButton *m_tryDemoButton = nullptr;     // 点击试用
    QPushButton *m_okButton = nullptr;          // 确定
    QPushButton *m_cancelButton = nullptr;      // 取消

private:
    void prepareOnShow() override;
    void connectAndSave();
    void cancel();
    void tryDemoServer();

    Mode m_mode = Mode::StartUp;
    bool m_quitRequested = false;
};
