#include "ReconnectDialog.h"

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
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(394, 203);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sentenceLabel(QStringLiteral("客户端由于某些意外（如网络中断、服务器意外"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("停止服务、服务器强制退出）而中断了与服务器的连"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("接，因此在使用系统功能前，您必须与服务器重新取"), this));
    layout->addWidget(sentenceLabel(QStringLiteral("得连接。"), this));

    auto *seconds = new QHBoxLayout;
    Label2 = new QLabel(QString::number(kCountdownSeconds), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    seconds->addWidget(Label2);
    seconds->addWidget(new QLabel(QStringLiteral("秒后系统将重新连接服务器，请耐心等候。"), this), 1);
    layout->addLayout(seconds);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("手动连接"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setEnabled(false);
    BitBtn1->setAutoDefault(false);
    BitBtn3 = new QPushButton(QStringLiteral("退出系统"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &ReconnectDialog::Timer1Timer);
    connect(BitBtn1, &QPushButton::clicked, this, &ReconnectDialog::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &ReconnectDialog::BitBtn3Click);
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

void ReconnectDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    Timer1->start();
}

void ReconnectDialog::reject()
{
    // Esc and the window manager end up here; undecided means the program
    // cannot go on without the link, so only the buttons decide.
    if (RelinkResult != 0)
        QDialog::reject();
}

void ReconnectDialog::closeEvent(QCloseEvent *event)
{
    if (RelinkResult != 0)
        event->accept();
    else
        event->ignore();
}

ReconnectResult ReconnectDialog::reconnect()
{
    setWindowTitle(ReconnectingCaption());
    rpc::Connection &connection = m_connection ? *m_connection : sharedResources().ShareConn;
    return Reconnect(connection);
}

void ReconnectDialog::succeed()
{
    RelinkResult = 1;
    accept();
}

void ReconnectDialog::giveUp()
{
    RelinkResult = 2;
    QuitProgram();
    done(QDialog::Rejected);
}

void ReconnectDialog::Timer1Timer()
{
    --m_countdown;
    if (m_countdown >= 0) {
        Label2->setText(QString::number(m_countdown));
        return;
    }
    Timer1->stop();
    const ReconnectResult result = reconnect();
    if (result.ok()) {
        succeed();
        return;
    }
    if (prompts.ask(AutoFailedQuestion())) {
        BitBtn1->setEnabled(true);
        BitBtn1->setFocus();
        return;
    }
    giveUp();
}

void ReconnectDialog::BitBtn1Click()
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

void ReconnectDialog::BitBtn3Click()
{
    giveUp();
}
