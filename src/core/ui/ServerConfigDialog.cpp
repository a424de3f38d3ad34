/*
 * Edits the settings for reaching the server and tries them out. On show the inputs are filled
 * from the local database; 确定 hands them to ApplyServerConfig, and the dialog closes only if that
 * reports success. The demo button fills in its own values and takes the same path. 取消 acts
 * differently by mode, so the opener must call setMode before showing the dialog from the main
 * window.
 */
#include "ServerConfigDialog.h"

#include "MessageBoxes.h"
#include "core/LocalSettings.h"
#include "core/ServerConfig.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Paints the heading strip: a left-to-right gradient that covers the whole pixmap, with the title
// 20 pixels in from the left edge.
QPixmap bannerPicture(const QSize &size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient sky(0, 0, size.width(), 0);
    sky.setColorAt(0, QColor(30, 80, 150));
    sky.setColorAt(1, QColor(100, 160, 215));
    painter.fillRect(pixmap.rect(), sky);
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("服务器配置"));
    return pixmap;
}

} // namespace

ServerConfigDialog::ServerConfigDialog(QWidget *parent)
    : DialogFrame(QStringLiteral("Form_XT_SrvConfig"), QStringLiteral("服务器配置"), parent)
{

    auto *banner = new QLabel(this);
    banner->setPixmap(bannerPicture(QSize(417, 65)));

    m_connectionTypeBox = new QComboBox(this);
    // The order is part of the stored format: the index goes to ApplyServerConfig as the
    // connection type, and a stored ConType is used as an index again. Inserting an entry in the
    // middle would change what saved settings mean.
    m_connectionTypeBox->addItems({QStringLiteral("IP"), QStringLiteral("域名"), QStringLiteral("帐号")});
    m_addressEdit = new QLineEdit(this);
    m_portEdit = new QLineEdit(this);
    m_verifyCodeEdit = new QLineEdit(this);
    m_verifyCodeEdit->setEchoMode(QLineEdit::Password);

    auto *form = new QGridLayout;
    form->addWidget(GreyLabel(QStringLiteral("连接方式："), this), 0, 0, Qt::AlignRight);
    form->addWidget(m_connectionTypeBox, 0, 1);
    form->addWidget(GreyLabel(QStringLiteral("*选择一种连接到服务器的方式"), this), 0, 2);
    form->addWidget(new QLabel(QStringLiteral("IP/域名/帐号："), this), 1, 0, Qt::AlignRight);
    form->addWidget(m_addressEdit, 1, 1);
    form->addWidget(GreyLabel(QStringLiteral("*服务器IP或域名或解析帐号"), this), 1, 2);
    form->addWidget(new QLabel(QStringLiteral("端口号："), this), 2, 0, Qt::AlignRight);
    form->addWidget(m_portEdit, 2, 1);
    // The server's port is 8026 unless it was changed there.
    form->addWidget(GreyLabel(QStringLiteral("*在服务器中设置，默认8026"), this), 2, 2);
    form->addWidget(new QLabel(QStringLiteral("验证码："), this), 3, 0, Qt::AlignRight);
    form->addWidget(m_verifyCodeEdit, 3, 1);
    form->addWidget(GreyLabel(QStringLiteral("*在服务器中设置，默认为空"), this), 3, 2);

    m_tryDemoButton = new QPushButton(QStringLiteral("点击试用"), this);
    m_tryDemoButton->setFlat(true);
    // With auto-default off here and on 取消, 确定 is the only auto-default button left.
    m_tryDemoButton->setAutoDefault(false);
    m_tryDemoButton->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancelButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_tryDemoButton);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(434, 278);

    // Enter walks the inputs; from the code it only reaches 确定.
    setEnterChain({m_connectionTypeBox, m_addressEdit, m_portEdit, m_verifyCodeEdit, m_okButton});

    connect(m_okButton, &QPushButton::clicked, this, &ServerConfigDialog::connectAndSave);
    connect(m_cancelButton, &QPushButton::clicked, this, &ServerConfigDialog::cancel);
    connect(m_tryDemoButton, &QPushButton::clicked, this, &ServerConfigDialog::tryDemoServer);
}

void ServerConfigDialog::prepareOnShow()
{
    const localdb::LocalDb &local = sharedResources().ConfigQuery2;
    const localdb::LocalRow row = local.firstRow(QStringLiteral("select * from Server"));
    // A row without columns means that nothing is stored yet. Then only the connection type is
    // set, and the other inputs stay as they are.
    if (row.columnCount() == 0) {
        m_connectionTypeBox->setCurrentIndex(0);
    } else {
        SessionState stored;
        ReadServerSettings(local, stored);
        // A stored type outside the list is pulled to its nearest end: 7 becomes 2 and -1 becomes
        // 0, so an entry is selected in any case.
        m_connectionTypeBox->setCurrentIndex(qBound(0, stored.ConType, m_connectionTypeBox->count() - 1));
        m_addressEdit->setText(stored.ServerIP);
        m_portEdit->setText(QString::number(stored.Port));
        m_verifyCodeEdit->setText(stored.VerifyCode);
    }
    m_addressEdit->setFocus();
}

void ServerConfigDialog::connectAndSave()
{
    // The port is passed on as the typed text, not as a number, so that ApplyServerConfig can
    // answer for a bad one by naming the field.
    const ServerConfigInput input{m_connectionTypeBox->currentIndex(), m_addressEdit->text(), m_portEdit->text(),
                                  m_verifyCodeEdit->text()};
    SharedResources &dm = sharedResources();
    const ServerConfigOutcome r = ApplyServerConfig(input, dm.ShareConn, dm.ConfigQuery2);
    // A message may come with success as well as with failure, so it is shown before the result is
    // looked at.
    if (!r.message.isEmpty())
        ShowInfo(r.message);
    // On failure the dialog stays open with the inputs unchanged, and the cursor goes to the field
    // at fault if the outcome names the address or the port.
    if (!r.ok) {
        if (r.focus == ServerConfigField::Address)
            m_addressEdit->setFocus();
        else if (r.focus == ServerConfigField::Port)
            m_portEdit->setFocus();
        return;
    }
    accept();
}

// From the main window the operator must confirm, and a no leaves the dialog open. At start-up
// there is no question: the session is marked as not connected, which is the result the opener
// reads.
void ServerConfigDialog::cancel()
{
    if (m_mode == Mode::FromMainWindow) {
        if (!ConfirmBox(QStringLiteral("是否确定退出？")))
            return;
        // Set before reject so that the opener finds it when the dialog has closed. It is not
        // reset here, so it holds for the rest of this object's life.
        m_quitRequested = true;
        reject();
        return;
    }
    Session().Connected = false;
    reject();
}

// Overwrites all four inputs and submits them at once. Success therefore has the same effect as
// typing these values and pressing 确定; after a failure they remain in the inputs. Index 0 is the
// IP entry, matching the address filled in.
void ServerConfigDialog::tryDemoServer()
{
    m_connectionTypeBox->setCurrentIndex(0);
    m_addressEdit->setText(DemoServerAddress(Session().AppDir));
    m_portEdit->setText(QString::number(kDemoServerPort));
    m_verifyCodeEdit->clear();
    connectAndSave();
}
