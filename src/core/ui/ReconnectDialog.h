#pragma once

#include "SessionPrompts.h"
#include "core/Heartbeat.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace rpc {
class Connection;
}

// "重新连接服务器": shown by the heartbeat when the link is lost. Counts down
// 15 seconds (14 .. 0 shown), then reconnects by itself with the same
// SessionId, so the server finds this client's operator and no new login is
// needed. outcome() tells the opener what happened: undecided, reconnected,
// or failed (the program ends). While undecided nothing but its buttons
// closes it: not Esc, not reject(), not the window manager.
class ReconnectDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 15;

    explicit ReconnectDialog(QWidget *parent = nullptr);
    ~ReconnectDialog() override;

    enum class Outcome { Undecided, Reconnected, Failed };
    Outcome outcome() const { return m_outcome; }
    int countdown() const { return m_countdown; }

    SessionPrompts prompts;
    // The link to reconnect; defaults to the data module's connection.
    void setConnection(rpc::Connection *connection) { m_connection = connection; }

    QLabel *m_secondsLabel = nullptr;               // the seconds left
    QPushButton *m_manualConnectButton = nullptr;   // 手动连接
    QPushButton *m_exitButton = nullptr;            // 退出系统
    QTimer *m_countdownTimer = nullptr;

    void countDown();
    void connectManually();
    void exitProgram();
    void reject() override;

    static QString ReconnectingCaption();      // "正在重新连接，请稍候......"
    static QString AutoFailedQuestion();       // "自动连接服务器失败！是否手动连接服务器？"
    static QString ManualFailedMessage();      // "手动连接服务器失败，系统将退出！"

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ReconnectResult reconnect();
    void giveUp();
    void succeed();

    rpc::Connection *m_connection = nullptr;
    Outcome m_outcome = Outcome::Undecided;
    int m_countdown = kCountdownSeconds;
};
