#include "LoginDialog.h"

#include "MainWindow.h"
#include "core/ConnectServer.h"
#include "core/DataFetch.h"
#include "core/LocalSettings.h"
#include "core/ProgramQuit.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QWidget *ownerFor(QWidget *parent)
{
    if (parent)
        return parent;
    return Session().LoginOverMain ? MainWindow::instance() : nullptr;
}

QPushButton *flatButton(const QString &text, const QString &hint, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

int readIniInt(const QString &key)
{
    const QSettings ini(LoginDialog::ConfigIniPath(), QSettings::IniFormat);
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void writeIniInt(const QString &key, int value)
{
    QSettings ini(LoginDialog::ConfigIniPath(), QSettings::IniFormat);
    ini.setValue(key, value);
}

bool isEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

LoginDialog::LoginDialog(::LoginMode mode, QWidget *parent)
    : QDialog(ownerFor(parent)), m_mode(mode)
{
    // The lock holds only while nothing counts as logged in.
    if (m_mode == LoginMode::Unlock)
        Session().LoggedIn = false;

    setObjectName(QStringLiteral("Form_XT_UserLogin"));
    setWindowTitle(QStringLiteral("系统登陆"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(534, 355);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setFixedHeight(190);
    banner->setStyleSheet(QStringLiteral("background-color: #2f6db5;"));
    auto *bannerLayout = new QVBoxLayout(banner);
    LB_Ver = new QLabel(banner);
    LB_Ver->setObjectName(QStringLiteral("LB_Ver"));
    LB_Ver->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14pt;"));
    bannerLayout->addWidget(LB_Ver, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(banner);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(60, 8, 60, 0);
    BoxAccount = new QComboBox(this);
    BoxAccount->setObjectName(QStringLiteral("BoxAccount"));
    BoxAccount->setMaxVisibleItems(20);
    SpeedButton1 = flatButton(QStringLiteral("  <<默认"), QStringLiteral("设置为默认帐套"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    BoxOp = new QComboBox(this);
    BoxOp->setObjectName(QStringLiteral("BoxOp"));
    BoxOp->setMaxVisibleItems(20);
    SpeedButton2 = flatButton(QStringLiteral("  <<刷新"), QStringLiteral("刷新操作员"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    QFont bold = MaskEdit1->font();
    bold.setBold(true);
    MaskEdit1->setFont(bold);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Label4 = new QLabel(QStringLiteral("<<记住"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setToolTip(QStringLiteral("记住登陆密码"));
    Label4->installEventFilter(this);

    grid->addWidget(new QLabel(QStringLiteral("帐   套："), this), 0, 0);
    grid->addWidget(BoxAccount, 0, 1);
    grid->addWidget(SpeedButton1, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("操作员："), this), 1, 0);
    grid->addWidget(BoxOp, 1, 1);
    grid->addWidget(SpeedButton2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密   码："), this), 2, 0);
    grid->addWidget(MaskEdit1, 2, 1);
    auto *remember = new QHBoxLayout;
    remember->addWidget(CheckBox1);
    remember->addWidget(Label4);
    grid->addLayout(remember, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 60, 0);
    Label5 = new QLabel(QStringLiteral("官方网站"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setToolTip(QStringLiteral("点击打开官方网站"));
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);
    BitBtn1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(Label5);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addStretch(1);
    layout->addLayout(buttons);

    BoxAccount->installEventFilter(this);
    BoxOp->installEventFilter(this);
    MaskEdit1->installEventFilter(this);

    connect(BitBtn1, &QPushButton::clicked, this, &LoginDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &LoginDialog::BitBtn2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &LoginDialog::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &LoginDialog::SpeedButton2Click);
    connect(BoxAccount, &QComboBox::activated, this, [this] { BoxAccountChange(); });
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::ConfigIniPath()
{
    return Session().AppDir + QStringLiteral("/config.ini");
}

int LoginDialog::exec()
{
    if (m_mode == LoginMode::Unlock)
        Session().LoggedIn = false;
    return QDialog::exec();
}

bool LoginDialog::mayDismiss() const
{
    return m_mode == LoginMode::StartUp || m_mode == LoginMode::ChangeOperator;
}

void LoginDialog::finish(int result)
{
    m_finishing = true;
    done(result);
    m_finishing = false;
}

void LoginDialog::reject()
{
    // Esc lands here too. Where the window may be left, it means 取消; while
    // locked or after a change it is refused, or the lock would not hold.
    if (mayDismiss())
        BitBtn2Click();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    if (m_finishing)
        event->accept();
    else
        event->ignore();
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease) {
        CheckBox1->toggle();
        return true;
    }
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
        const QSettings ini(ConfigIniPath(), QSettings::IniFormat);
        const QUrl url(ini.value(QStringLiteral("Net/WebSite")).toString().trimmed());
        // Only a web address: the setting must not start a program.
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            QDesktopServices::openUrl(url);
        return true;
    }
    if (isEnter(event)) {
        if (watched == BoxAccount) {
            BoxOp->setFocus();
            return true;
        }
        if (watched == BoxOp) {
            MaskEdit1->setFocus();
            return true;
        }
        if (watched == MaskEdit1) {
            BitBtn1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int LoginDialog::selectedId(const QComboBox *box) const
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

void LoginDialog::selectById(QComboBox *box, int id)
{
    box->setCurrentIndex(box->findData(id));
}

void LoginDialog::FormShow()
{
    SessionState &s = Session();
    LB_Ver->setText(QStringLiteral("V26.0"));

    if (m_mode == LoginMode::Unlock) {
        setWindowTitle(QStringLiteral("离开锁定"));
        BoxAccount->clear();
        BoxAccount->addItem(s.AccountSetName, s.AccountSetId);
        BoxAccount->setCurrentIndex(0);
        BoxAccount->setEnabled(false);
        SpeedButton1->setEnabled(false);
        BoxOp->clear();
        BoxOp->addItem(s.OperatorName, s.OperatorId);
        BoxOp->setCurrentIndex(0);
        BoxOp->setEnabled(false);
        SpeedButton2->setEnabled(false);
        CheckBox1->hide();
        Label4->hide();
        MaskEdit1->setFocus();
        return;
    }

    if (m_mode == LoginMode::ChangeOperator) {
        BoxAccount->setEnabled(false);
        SpeedButton1->setEnabled(false);
    }
    BoxAccount->clear();
    try {
        if (s.Proxy) {
            rpc::DataSet sets = s.Proxy->XT_GetAccout();
            for (sets.first(); !sets.eof(); sets.next())
                BoxAccount->addItem(sets.text(QStringLiteral("accountname")), sets.integer(QStringLiteral("sysinfoid")));
        }
    } catch (...) {
        // The list stays as far as it got.
    }
    ClearJsonScratch();
    if (BoxAccount->count() == 0)
        BoxAccount->addItem(QString(), 0);

    const int dbid = readIniInt(QStringLiteral("Other/dbid"));
    const int myid = readIniInt(QStringLiteral("Other/myid"));
    int wanted = -1;
    if (m_mode == LoginMode::ChangeOperator)
        wanted = BoxAccount->findData(s.AccountSetId);
    else if (dbid >= 1)
        wanted = BoxAccount->findData(dbid);
    BoxAccount->setCurrentIndex(wanted >= 0 ? wanted : 0);

    if (!LoadOperators())
        return;
    if (myid < 1) {
        BoxOp->setFocus();
        return;
    }
    selectById(BoxOp, myid);
    MaskEdit1->setText(s.RememberedPassword);
    CheckBox1->setChecked(true);
    BitBtn1->setFocus();
}

bool LoginDialog::LoadOperators()
{
    SessionState &s = Session();
    BoxOp->clear();
    BoxOp->addItem(QString(), 0);
    const int id = selectedId(BoxAccount);

    QString answer;
    try {
        if (!s.Proxy)
            throw InvalidOperation("no connection");
        answer = s.Proxy->XT_LoginAccout(id).at(0).toString();
    } catch (...) {
        answer = LoadAccountSetFailedMessage();
    }
    ClearJsonScratch();
    if (!answer.isEmpty()) {
        prompts.showInfo(answer);
        BoxAccount->setFocus();
        return false;
    }

    if (FetchDataSet(0, QStringLiteral("aa_staff"), QStringLiteral("staffid,name"), QStringLiteral("tablecode asc"), 1,
                     QStringLiteral("loginflag=1"))) {
        rpc::DataSet &staff = s.LastDataSet;
        for (staff.first(); !staff.eof(); staff.next())
            BoxOp->addItem(staff.text(QStringLiteral("name")), staff.integer(QStringLiteral("staffid")));
    }
    s.AccountSetId = id;
    return true;
}

void LoginDialog::reloadOperators(bool reselectOnlyOnSuccess)
{
    const int remembered = BoxOp->currentText().isEmpty() ? -1 : selectedId(BoxOp);
    const bool loaded = LoadOperators();
    if (loaded || !reselectOnlyOnSuccess)
        selectById(BoxOp, remembered);
}

void LoginDialog::BoxAccountChange()
{
    reloadOperators(false);
}

void LoginDialog::SpeedButton2Click()
{
    reloadOperators(true);
}

void LoginDialog::SpeedButton1Click()
{
    writeIniInt(QStringLiteral("Other/dbid"), BoxAccount->currentText().isEmpty() ? 0 : selectedId(BoxAccount));
}

void LoginDialog::BitBtn1Click()
{
    SessionState &s = Session();
    if (BoxAccount->currentText().isEmpty()) {
        prompts.showInfo(ChooseAccountSetMessage());
        BoxAccount->setFocus();
        return;
    }
    if (BoxOp->currentText().isEmpty()) {
        prompts.showInfo(ChooseOperatorMessage());
        BoxOp->setFocus();
        return;
    }

    // A link that went away since the window opened is tried once more.
    bool linked = false;
    try {
        if (s.Proxy) {
            s.Proxy->EchoString(QString());
            linked = true;
        }
    } catch (...) {
    }
    if (!linked) {
        const ConnectResult connected = ConnectServer(sharedResources().ShareConn);
        if (!connected.ok) {
            prompts.showInfo(connected.message);
            return;
        }
    }

    const int staffId = selectedId(BoxOp);
    LoginReply reply;
    try {
        s.JsonRequest = LoginRequest(m_mode, staffId, MaskEdit1->text(), s);
        reply = ReadLoginReply(s.Proxy->XT_LoginUser(s.JsonRequest));
    } catch (...) {
        reply = LoginReply{};
        reply.message = LoginErrorMessage();
    }
    ClearJsonScratch();
    if (!reply.message.isEmpty())
        prompts.showInfo(reply.message);
    if (!reply.accepted) {
        if (BoxOp->isEnabled())
            BoxOp->setFocus();
        else
            MaskEdit1->setFocus();
        return;
    }

    s.AccountSetName = BoxAccount->currentText();
    s.AccountSetId = selectedId(BoxAccount);
    s.OperatorName = BoxOp->currentText();
    s.OperatorId = staffId;
    s.OperatorRole = reply.role;
    s.OperatorRights = reply.rights;
    s.AutoLockMinutes = reply.autoLockMinutes;
    s.OperatorDepartment = reply.department;

    if (m_mode != LoginMode::Unlock) {
        const bool remember = CheckBox1->isChecked();
        const QString password = remember ? MaskEdit1->text() : QString();
        writeIniInt(QStringLiteral("Other/myid"), remember ? s.OperatorId : 0);
        try {
            WriteRememberedPassword(sharedResources().ConfigQuery2, password);
            s.RememberedPassword = password;
        } catch (...) {
            // Not remembering must not stop a login the server accepted.
        }
    }

    s.LoggedIn = true;
    finish(QDialog::Accepted);
}

void LoginDialog::BitBtn2Click()
{
    switch (m_mode) {
    case LoginMode::Unlock:
        if (!prompts.ask(ExitQuestion()))
            return;
        SendLogout();
        try {
            sharedResources().ShareConn.close();
        } catch (...) {
        }
        QuitProgram();
        finish(QDialog::Rejected);
        return;
    case LoginMode::AfterChange:
        if (!prompts.ask(ExitQuestion()))
            return;
        QuitProgram();
        finish(QDialog::Rejected);
        return;
    case LoginMode::StartUp:
    case LoginMode::ChangeOperator:
        break;
    }
    Session().LoggedIn = false;
    finish(QDialog::Rejected);
}
