/*
 * Leads the operator back to the server after the link was lost. A timer started at the first show
 * drives countDown, which makes one automatic attempt; if that fails, the operator chooses between
 * a manual attempt and the end of the program. Both attempts go through reconnect, and the ways
 * out are succeed and giveUp. These record the outcome before closing, because reject and
 * closeEvent hold the dialog open while it is undecided.
 */
#include "ReconnectDialog.h"

#include "FirstShow.h"
#include "WidgetHelpers.h"

#include "core/ProgramQuit.h"
#include "core/SharedResources.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

QLabel *sentenceLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    return label;
}

} // namespace

ReconnectDialog::ReconnectDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_RepeatLinkSrv"));
    setWindowTitle(QStringLiteral("重新连接服务器"));
    // No close box: only the two buttons decide.
    SetDialogTitleBar(this, DialogTitleBar::NoButtons);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(394, 203);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sentenceLabel(QStringLiteral("客户端由于某些意外（如网络中断、服务器意外"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("停止服务、服务器强制退出）而中断了与服务器的连"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("接，因此在使用系统功能前，您必须与服务器重新取"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("得连接。"), this));

    auto *seconds = new QHBoxLayout;
    m_secondsLabel = new QLabel(QString::number(kCountdownSeconds), this);
    m_secondsLabel->setObjectName(QStringLiteral("Label2"));
    m_secondsLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    seconds->addWidget(m_secondsLabel);
    seconds->addWidget(new QLabel(QStringLiteral("秒后系统将重新连接服务器，请耐心等候。"), this), 1);
    layout->addLayout(seconds);

    auto *buttons = new QHBoxLayout;
    m_manualConnectButton = new QPushButton(QStringLiteral("手动连接"), this);
    m_manualConnectButton->setObjectName(QStringLiteral("BitBtn1"));
    // Stays disabled until the automatic attempt has failed and the operator has asked for a
    // manual one, so two attempts cannot overlap.
    m_manualConnectButton->setEnabled(false);
    // Without auto-default on either button, Enter does not press one by accident.
    m_manualConnectButton->setAutoDefault(false);
    m_exitButton = new QPushButton(QStringLiteral("退出系统"), this);
    m_exitButton->setObjectName(QStringLiteral("BitBtn3"));
    m_exitButton->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(m_manualConnectButton);
    buttons->addWidget(m_exitButton);
    layout->addLayout(buttons);

    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("Timer1"));
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &ReconnectDialog::countDown);
    connect(m_manualConnectButton, &QPushButton::clicked, this, &ReconnectDialog::connectManually);
    connect(m_exitButton, &QPushButton::clicked, this, &ReconnectDialog::exitProgram);
    // Counting from the first show, not from construction, gives the operator the full time to
    // read.
    RunOnFirstShow(this, [this] { m_countdownTimer->start(); });
}

ReconnectDialog::~ReconnectDialog() = default;

QString ReconnectDialog::ReconnectingCaption()
{
    return QStringLiteral("正在重新连接，请稍候......");
}

QString ReconnectDialog::AutoFailedQuestion()
{
    return QStringLiteral("自动连接服务器失败！是否手动连接服务器？");
}

QString ReconnectDialog::ManualFailedMessage()
{
    return QStringLiteral("手动连接服务器失败，系统将退出！");
}

void ReconnectDialog::reject()
{
    // Esc and the window manager end up here; undecided means the program
    // cannot go on without the link, so only the buttons decide.
    if (m_outcome != Outcome::Undecided)
        QDialog::reject();
}

// Covers closing by the window system, as reject covers Esc; an ignored event leaves the dialog
// open.
void ReconnectDialog::closeEvent(QCloseEvent *event)
{
    if (m_outcome != Outcome::Undecided)
        event->accept();
    else
        event->ignore();
}

ReconnectResult ReconnectDialog::reconnect()
{
    setWindowTitle(ReconnectingCaption());
    // The connection is looked up at each attempt. One given by setConnection is not owned here
    // and must outlive the dialog.
    rpc::Connection &connection = m_connection ? *m_connection : sharedResources().ShareConn;
    return Reconnect(connection);
}

void ReconnectDialog::succeed()
{
    m_outcome = Outcome::Reconnected;
    accept();
}

// Calls done directly, with the outcome already set, so closing does not depend on the check in
// reject.
void ReconnectDialog::giveUp()
{
    m_outcome = Outcome::Failed;
    QuitProgram();
    done(QDialog::Rejected);
}

// Runs once a second. The label starts at 15, the first tick shows 14 and the fifteenth shows 0;
// the sixteenth takes the count to -1 and starts the attempt, so 0 also stays readable for a
// second.
void ReconnectDialog::countDown()
{
    --m_countdown;
    if (m_countdown >= 0) {
        m_secondsLabel->setText(QString::number(m_countdown));
        return;
    }
    // Stopped before the attempt, since a tick arriving while the attempt or the question is open
    // would start another one.
    m_countdownTimer->stop();
    const ReconnectResult result = reconnect();
    if (result.ok()) {
        succeed();
        return;
    }
    // A yes leaves the outcome undecided: the dialog stays open with the timer stopped, and the
    // next move is the operator's.
    if (prompts.ask(AutoFailedQuestion())) {
        m_manualConnectButton->setEnabled(true);
        m_manualConnectButton->setFocus();
        return;
    }
    giveUp();
}

// The last chance: whatever goes wrong here ends in giveUp. An exception brings the fixed message,
// a failed connect its own text if it has one, and a failure at another step ends without a
// message.
void ReconnectDialog::connectManually()
{
    ReconnectResult result;
    try {
        result = reconnect();
    } catch (const std::exception &) {
        prompts.showInfo(ManualFailedMessage());
        giveUp();
        return;
    }
    if (result.ok()) {
        succeed();
        return;
    }
    // Why the connection failed is worth a word before the program ends.
    if (result.step == ReconnectResult::Step::ConnectFailed && !result.message.isEmpty())
        prompts.showInfo(result.message);
    giveUp();
}

void ReconnectDialog::exitProgram()
{
    giveUp();
}
