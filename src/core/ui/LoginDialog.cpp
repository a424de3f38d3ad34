/*
 * Lets the user pick account set and operator, has the server check the password and copies the
 * answer into Session(). The widgets are built in the constructor but filled at the first show,
 * when prepareOnShow() fetches the account sets and loadOperators() has the server accept the
 * chosen set before its staff are read. Session() is shared along the way: loadOperators() already
 * writes AccountSetId, login() the operator's part. login() and cancel() end the dialog through
 * finish(), and the LoginMode decides which boxes are locked, whether Esc works and what
 * cancelling does.
 */
#include "LoginDialog.h"

#include "AboutDialog.h"
#include "BusyWindow.h"
#include "FirstShow.h"
#include "ProgramArt.h"
#include "WidgetHelpers.h"

#include "MainWindow.h"
#include "core/ConnectServer.h"
#include "core/DataFetch.h"
#include "core/ErrorLog.h"
#include "core/LocalSettings.h"
#include "core/ProgramQuit.h"
#include "core/ServerProxy.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "platform/system/ClientSettings.h"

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
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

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
    // Auto default is off here as on 确定 and 取消, so the dialog does not hand Enter to a button;
    // eventFilter() decides what the key does.
    button->setAutoDefault(false);
    return button;
}

// config.ini beside the data: [Other] dbid and myid.
sys::ClientSettings settings()
{
    return sys::ClientSettings(Session().AppDir);
}

// Key_Return is the main key and Key_Enter the keypad's, so both are tested. The cast is valid
// only after the type check above it.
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
    SetDialogTitleBar(this, DialogTitleBar::NoButtons);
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
    banner->setFixedSize(534, 190);
    banner->setPixmap(ProgramBanner(banner->size()));
    auto *bannerLayout = new QVBoxLayout(banner);
    m_versionLabel = new QLabel(banner);
    m_versionLabel->setObjectName(QStringLiteral("LB_Ver"));
    m_versionLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 14pt;"));
    bannerLayout->addWidget(m_versionLabel, 0, Qt::AlignRight | Qt::AlignBottom);
    layout->addWidget(banner);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(60, 8, 60, 0);
    m_accountSetBox = new QComboBox(this);
    m_accountSetBox->setObjectName(QStringLiteral("BoxAccount"));
    m_accountSetBox->setMaxVisibleItems(20);
    m_makeDefaultButton = flatButton(QStringLiteral("  <<默认"), QStringLiteral("设置为默认帐套"), this);
    m_makeDefaultButton->setObjectName(QStringLiteral("SpeedButton1"));
    m_operatorBox = new QComboBox(this);
    m_operatorBox->setObjectName(QStringLiteral("BoxOp"));
    m_operatorBox->setMaxVisibleItems(20);
    m_refreshOperatorsButton = flatButton(QStringLiteral("  <<刷新"), QStringLiteral("刷新操作员"), this);
    m_refreshOperatorsButton->setObjectName(QStringLiteral("SpeedButton2"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("MaskEdit1"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    QFont bold = m_passwordEdit->font();
    bold.setBold(true);
    m_passwordEdit->setFont(bold);
    m_rememberBox = new QCheckBox(this);
    m_rememberBox->setObjectName(QStringLiteral("CheckBox1"));
    m_rememberLabel = new QLabel(QStringLiteral("<<记住"), this);
    m_rememberLabel->setObjectName(QStringLiteral("Label4"));
    m_rememberLabel->setToolTip(QStringLiteral("记住登陆密码"));
    // A QLabel has no clicked signal, so this label and the website label get their clicks through
    // eventFilter().
    m_rememberLabel->installEventFilter(this);

    grid->addWidget(new QLabel(QStringLiteral("帐   套："), this), 0, 0);
    grid->addWidget(m_accountSetBox, 0, 1);
    grid->addWidget(m_makeDefaultButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("操作员："), this), 1, 0);
    grid->addWidget(m_operatorBox, 1, 1);
    grid->addWidget(m_refreshOperatorsButton, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密   码："), this), 2, 0);
    grid->addWidget(m_passwordEdit, 2, 1);
    auto *remember = new QHBoxLayout;
    remember->addWidget(m_rememberBox);
    remember->addWidget(m_rememberLabel);
    grid->addLayout(remember, 2, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 60, 0);
    m_websiteLabel = new QLabel(QStringLiteral("官方网站"), this);
    m_websiteLabel->setObjectName(QStringLiteral("Label5"));
    m_websiteLabel->setToolTip(QStringLiteral("点击打开官方网站"));
    m_websiteLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_websiteLabel->setCursor(Qt::PointingHandCursor);
    m_websiteLabel->installEventFilter(this);
    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_okButton->setObjectName(QStringLiteral("BitBtn1"));
    m_okButton->setAutoDefault(false);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancelButton->setObjectName(QStringLiteral("BitBtn2"));
    m_cancelButton->setAutoDefault(false);
    buttons->addWidget(m_websiteLabel);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    layout->addStretch(1);
    layout->addLayout(buttons);

    m_accountSetBox->installEventFilter(this);
    m_operatorBox->installEventFilter(this);
    m_passwordEdit->installEventFilter(this);

    connect(m_okButton, &QPushButton::clicked, this, &LoginDialog::login);
    connect(m_cancelButton, &QPushButton::clicked, this, &LoginDialog::cancel);
    connect(m_makeDefaultButton, &QPushButton::clicked, this, &LoginDialog::makeAccountSetDefault);
    connect(m_refreshOperatorsButton, &QPushButton::clicked, this, &LoginDialog::refreshOperators);
    // activated is sent for a choice by the user, not for setCurrentIndex(), so filling the box in
    // prepareOnShow() does not load the operators a second time.
    connect(m_accountSetBox, &QComboBox::activated, this, [this] { switchAccountSet(); });
    // The server calls wait for the first show, which leaves the opener time to set prompts and
    // sendLogin after construction.
    RunOnFirstShow(this, [this] { prepareOnShow(); });
}

LoginDialog::~LoginDialog() = default;

// login() sets LoggedIn to true, so a dialog object that is run again for another lock has to
// clear it here; the constructor's reset covers only the first run.
int LoginDialog::exec()
{
    if (m_mode == LoginMode::Unlock)
        Session().LoggedIn = false;
    return QDialog::exec();
}

// These are the same two modes that cancel() leaves without a question. A new mode has to be
// placed in both.
bool LoginDialog::mayDismiss() const
{
    return m_mode == LoginMode::StartUp || m_mode == LoginMode::ChangeOperator;
}

void LoginDialog::finish(int result)
{
    // The flag makes closeEvent() accept a close that arrives while done() runs. It is lowered
    // again afterwards, so the same object refuses foreign closes when it is shown once more.
    m_finishing = true;
    done(result);
    m_finishing = false;
}

void LoginDialog::reject()
{
    // Esc lands here too. Where the window may be left, it means 取消; while
    // locked or after a change it is refused, or the lock would not hold.
    if (mayDismiss())
        cancel();
}

void LoginDialog::closeEvent(QCloseEvent *event)
{
    if (m_finishing)
        event->accept();
    else
        event->ignore();
}

bool LoginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_rememberLabel && event->type() == QEvent::MouseButtonRelease) {
        m_rememberBox->toggle();
        return true;
    }
    if (watched == m_websiteLabel && event->type() == QEvent::MouseButtonRelease) {
        // The installation may name its own site; else the supplier's.
        QString address = settings().webPage(sys::ClientSettings::WebPage::WebSite);
        if (address.isEmpty())
            address = AboutDialog::webAddress();
        const QUrl url(address);
        // Only a web address: the setting must not start a program.
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            QDesktopServices::openUrl(url);
        return true;
    }
    // Enter walks from account set to operator to password and then logs in. Returning true keeps
    // the key from the box and the dialog, which would otherwise handle it as well.
    if (isEnter(event)) {
        if (watched == m_accountSetBox) {
            m_operatorBox->setFocus();
            return true;
        }
        if (watched == m_operatorBox) {
            m_passwordEdit->setFocus();
            return true;
        }
        if (watched == m_passwordEdit) {
            login();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// No selection gives 0, the id that the empty entries carry too, so callers have one value for
// nothing chosen.
int LoginDialog::selectedId(const QComboBox *box) const
{
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// An id that is not in the box gives -1 from findData(), which clears the selection; the text is
// then empty and login() asks for a choice.
void LoginDialog::selectById(QComboBox *box, int id)
{
    box->setCurrentIndex(box->findData(id));
}

void LoginDialog::prepareOnShow()
{
    SessionState &s = Session();
    m_versionLabel->setText(QStringLiteral("V26.0"));

    if (m_mode == LoginMode::Unlock) {
        setWindowTitle(QStringLiteral("离开锁定"));
        // While locked, the boxes hold just the session's own account set and operator and are
        // disabled. Nothing is fetched, and login() can read the ids from the boxes as in the
        // other modes, but only for the operator who is already there.
        m_accountSetBox->clear();
        m_accountSetBox->addItem(s.AccountSetName, s.AccountSetId);
        m_accountSetBox->setCurrentIndex(0);
        m_accountSetBox->setEnabled(false);
        m_makeDefaultButton->setEnabled(false);
        m_operatorBox->clear();
        m_operatorBox->addItem(s.OperatorName, s.OperatorId);
        m_operatorBox->setCurrentIndex(0);
        m_operatorBox->setEnabled(false);
        m_refreshOperatorsButton->setEnabled(false);
        m_rememberBox->hide();
        m_rememberLabel->hide();
        m_passwordEdit->setFocus();
        return;
    }

    if (m_mode == LoginMode::ChangeOperator) {
        m_accountSetBox->setEnabled(false);
        m_makeDefaultButton->setEnabled(false);
    }
    m_accountSetBox->clear();
    // Without the list the box offers the empty entry; choosing it says why.
    if (auto sets = Server().XT_GetAccout()) {
        for (sets->first(); !sets->eof(); sets->next())
            m_accountSetBox->addItem(sets->text(QStringLiteral("accountname")), sets->integer(QStringLiteral("sysinfoid")));
    }
    if (m_accountSetBox->count() == 0)
        m_accountSetBox->addItem(QString(), 0);

    const int dbid = settings().rememberedAccountSetId();
    const int myid = settings().rememberedOperatorId();
    // The wanted set may be gone from the list: with 3 remembered and the ids 1, 2 and 5 offered,
    // findData() gives -1 and the first entry, id 1, is selected. When changing the operator the
    // session's set is wanted, not the remembered one.
    int wanted = -1;
    if (m_mode == LoginMode::ChangeOperator)
        wanted = m_accountSetBox->findData(s.AccountSetId);
    else if (dbid >= 1)
        wanted = m_accountSetBox->findData(dbid);
    m_accountSetBox->setCurrentIndex(wanted >= 0 ? wanted : 0);

    // On a refusal loadOperators() has already shown the message and moved the focus, and the
    // operator box holds only its empty entry, so there is nobody to preselect.
    if (!loadOperators())
        return;
    // login() stores 0 when 记住 is not ticked, so a value below 1 means that no operator is
    // remembered.
    if (myid < 1) {
        m_operatorBox->setFocus();
        return;
    }
    selectById(m_operatorBox, myid);
    m_passwordEdit->setText(s.RememberedPassword);
    // The box has to be ticked again here, because a login with it unticked erases the remembered
    // operator and password.
    m_rememberBox->setChecked(true);
    m_okButton->setFocus();
}

// Returns whether the server accepted the account set; it does not tell how many operators were
// read. The box is emptied first in either case.
bool LoginDialog::loadOperators()
{
    SessionState &s = Session();
    m_operatorBox->clear();
    // The empty entry comes first and becomes current, so an operator must be picked on purpose;
    // login() refuses the empty text.
    m_operatorBox->addItem(QString(), 0);
    const int id = selectedId(m_accountSetBox);

    const rpc::Result<QJsonArray> chosen = Server().XT_LoginAccout(id);
    // An empty answer means accepted. Any other text is the reason for the refusal and is shown as
    // it came.
    const QString answer = chosen ? chosen->at(0).toString() : LoadAccountSetFailedMessage();
    if (!answer.isEmpty()) {
        prompts.showInfo(answer);
        m_accountSetBox->setFocus();
        return false;
    }

    if (auto fetched = FetchDataSet(0, QStringLiteral("aa_staff"), QStringLiteral("staffid,name"),
                                    QStringLiteral("tablecode asc"), 1, QStringLiteral("loginflag=1"))) {
        rpc::DataSet &staff = *fetched;
        for (staff.first(); !staff.eof(); staff.next())
            m_operatorBox->addItem(staff.text(QStringLiteral("name")), staff.integer(QStringLiteral("staffid")));
    }
    // The session moves to the new set as soon as the server has accepted it, before any login.
    // After a refusal the former id stays.
    s.AccountSetId = id;
    return true;
}

void LoginDialog::reloadOperators(bool reselectOnlyOnSuccess)
{
    // The id is taken before loadOperators() empties the box. -1 stands for no operator and
    // matches no entry.
    const int remembered = m_operatorBox->currentText().isEmpty() ? -1 : selectedId(m_operatorBox);
    const bool loaded = loadOperators();
    // After a failed load the box holds only the empty entry. A refresh leaves that entry
    // selected, while a switch of the account set still looks for the old id, say 7, does not find
    // it and leaves the box without a selection.
    if (loaded || !reselectOnlyOnSuccess)
        selectById(m_operatorBox, remembered);
}

void LoginDialog::switchAccountSet()
{
    reloadOperators(false);
}

void LoginDialog::refreshOperators()
{
    reloadOperators(true);
}

void LoginDialog::makeAccountSetDefault()
{
    // The empty entry is stored as 0, which prepareOnShow() takes as no default because it only
    // looks for ids from 1 up.
    settings().setRememberedAccountSetId(m_accountSetBox->currentText().isEmpty() ? 0 : selectedId(m_accountSetBox));
}

void LoginDialog::login()
{
    SessionState &s = Session();
    if (m_accountSetBox->currentText().isEmpty()) {
        prompts.showInfo(ChooseAccountSetMessage());
        m_accountSetBox->setFocus();
        return;
    }
    if (m_operatorBox->currentText().isEmpty()) {
        prompts.showInfo(ChooseOperatorMessage());
        m_operatorBox->setFocus();
        return;
    }

    const int staffId = selectedId(m_operatorBox);
    // An optional, not a plain text, so that a failed connection counts as one even if its message
    // is empty. The call's result is optional because it is made inside the block below and read
    // after it; it is set whenever connectFailure is not.
    std::optional<QString> connectFailure;
    std::optional<rpc::Result<QJsonArray>> call;
    {
        // The calls take a moment and the please-wait window does not exist
        // yet: the cursor says the program works; no event is let through.
        const WaitCursorScope waiting;
        // A link that went away since the window opened is tried once more.
        if (!Server().EchoString(QString())) {
            const ConnectResult connected = ConnectServer(sharedResources().ShareConn);
            if (!connected.ok)
                connectFailure = connected.message;
        }
        if (!connectFailure) {
            const QJsonArray request = LoginRequest(m_mode, staffId, m_passwordEdit->text(), s);
            call.emplace(sendLogin ? sendLogin(request) : Server().XT_LoginUser(request));
        }
    }
    // The messages are shown only after the block, when the wait cursor is gone.
    if (connectFailure) {
        prompts.showInfo(*connectFailure);
        return;
    }
    const rpc::Result<QJsonArray> &answered = *call;
    LoginReply reply;
    if (answered) {
        reply = ReadLoginReply(*answered);
    } else {
        // The operator reads the one login failure text; the log keeps why.
        LogFailure(answered.message());
        reply.message = LoginErrorMessage();
    }
    // The message and the verdict are independent: an accepted login can carry a notice, and it is
    // shown before the window closes.
    if (!reply.message.isEmpty())
        prompts.showInfo(reply.message);
    if (!reply.accepted) {
        // A refused password is typed anew, never edited from what was wrong.
        m_passwordEdit->clear();
        // The operator box is disabled only while unlocking, and then the password is all that can
        // be typed again.
        if (m_operatorBox->isEnabled())
            m_operatorBox->setFocus();
        else
            m_passwordEdit->setFocus();
        return;
    }

    // The operator's part of the session is written only from here on, so a refused login leaves
    // the former operator's data as it was.
    s.AccountSetName = m_accountSetBox->currentText();
    s.AccountSetId = selectedId(m_accountSetBox);
    s.OperatorName = m_operatorBox->currentText();
    s.OperatorId = staffId;
    s.OperatorRole = reply.role;
    s.OperatorRights = reply.rights;
    s.AutoLockMinutes = reply.autoLockMinutes;
    s.OperatorDepartment = reply.department;

    // Unlocking hides the 记住 box, so its state says nothing there; using it would wipe the
    // remembered operator.
    if (m_mode != LoginMode::Unlock) {
        const bool remember = m_rememberBox->isChecked();
        const QString password = remember ? m_passwordEdit->text() : QString();
        settings().setRememberedOperatorId(remember ? s.OperatorId : 0);
        try {
            // The session's copy follows only after the write succeeded. If the write throws,
            // RememberedPassword keeps its former value.
            WriteRememberedPassword(sharedResources().ConfigQuery2, password);
            s.RememberedPassword = password;
        } catch (const std::exception &e) {
            // Not remembering must not stop a login the server accepted.
            LogFailure(QString::fromUtf8(e.what()));
        }
    }

    // Raised after the operator's fields are filled, so whoever sees LoggedIn set finds them
    // complete, and before finish() returns control to the opener.
    s.LoggedIn = true;
    finish(QDialog::Accepted);
}

void LoginDialog::cancel()
{
    switch (m_mode) {
    case LoginMode::Unlock:
        if (!prompts.ask(ExitQuestion()))
            return;
        // The logout is sent before the connection is closed. finish() is still needed after
        // QuitProgram(), because Esc and the window's own close are refused in this mode.
        SendLogout();
        sharedResources().ShareConn.close();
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
    // Leaving without a login counts as logged out, even if an operator was logged in when the
    // window opened.
    Session().LoggedIn = false;
    finish(QDialog::Rejected);
}
