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

    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("IP"), QStringLiteral("域名"), QStringLiteral("帐号")});
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Edit3->setEchoMode(QLineEdit::Password);

    auto *form = new QGridLayout;
    form->addWidget(GreyLabel(QStringLiteral("连接方式："), this), 0, 0, Qt::AlignRight);
    form->addWidget(ComboBox1, 0, 1);
    form->addWidget(GreyLabel(QStringLiteral("*选择一种连接到服务器的方式"), this), 0, 2);
    form->addWidget(new QLabel(QStringLiteral("IP/域名/帐号："), this), 1, 0, Qt::AlignRight);
    form->addWidget(Edit1, 1, 1);
    form->addWidget(GreyLabel(QStringLiteral("*服务器IP或域名或解析帐号"), this), 1, 2);
    form->addWidget(new QLabel(QStringLiteral("端口号："), this), 2, 0, Qt::AlignRight);
    form->addWidget(Edit2, 2, 1);
    // The server's port is 8026 unless it was changed there.
    form->addWidget(GreyLabel(QStringLiteral("*在服务器中设置，默认8026"), this), 2, 2);
    form->addWidget(new QLabel(QStringLiteral("验证码："), this), 3, 0, Qt::AlignRight);
    form->addWidget(Edit3, 3, 1);
    form->addWidget(GreyLabel(QStringLiteral("*在服务器中设置，默认为空"), this), 3, 2);

    SpeedButton1 = new QPushButton(QStringLiteral("点击试用"), this);
    SpeedButton1->setFlat(true);
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    BitBtn1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(434, 278);

    // Enter walks the inputs; from the code it only reaches 确定.
    setEnterChain({ComboBox1, Edit1, Edit2, Edit3, BitBtn1});

    connect(BitBtn1, &QPushButton::clicked, this, &ServerConfigDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &ServerConfigDialog::BitBtn2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &ServerConfigDialog::SpeedButton1Click);
}

void ServerConfigDialog::FormShow()
{
    const localdb::LocalDb &local = sharedResources().ConfigQuery2;
    const localdb::LocalRow row = local.firstRow(QStringLiteral("select * from Server"));
    if (row.columnCount() == 0) {
        ComboBox1->setCurrentIndex(0);
    } else {
        SessionState stored;
        ReadServerSettings(local, stored);
        ComboBox1->setCurrentIndex(qBound(0, stored.ConType, ComboBox1->count() - 1));
        Edit1->setText(stored.ServerIP);
        Edit2->setText(QString::number(stored.Port));
        Edit3->setText(stored.VerifyCode);
    }
    Edit1->setFocus();
}

void ServerConfigDialog::BitBtn1Click()
{
    const ServerConfigInput input{ComboBox1->currentIndex(), Edit1->text(), Edit2->text(), Edit3->text()};
    SharedResources &dm = sharedResources();
    const ServerConfigOutcome r = ApplyServerConfig(input, dm.ShareConn, dm.ConfigQuery2);
    if (!r.message.isEmpty())
        ShowInfo(r.message);
    if (!r.ok) {
        if (r.focus == ServerConfigField::Address)
            Edit1->setFocus();
        else if (r.focus == ServerConfigField::Port)
            Edit2->setFocus();
        return;
    }
    accept();
}

void ServerConfigDialog::BitBtn2Click()
{
    if (SrvConfigMode == 2) {
        if (!ConfirmBox(QStringLiteral("是否确定退出？")))
            return;
        m_quitRequested = true;
        reject();
        return;
    }
    Session().Connected = false;
    reject();
}

void ServerConfigDialog::SpeedButton1Click()
{
    ComboBox1->setCurrentIndex(0);
    Edit1->setText(DemoServerAddress(Session().AppDir));
    Edit2->setText(QString::number(kDemoServerPort));
    Edit3->clear();
    BitBtn1Click();
}
