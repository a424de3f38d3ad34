/*
 * Carries out the session side of the main window: the heartbeat, the idle lock, the logout, and
 * the four commands that lock, change the operator, change the account set or change the server.
 * The constructor hangs these on the main window as actions and hooks, and the window's timers and
 * close event call back into them. Commands that put a login or reconnection on screen stop both
 * timers first and restart them only once a session is usable again. The results travel through
 * the shared Session() state, which ShowAccountSettings finally copies to the window.
 */
#include "MainSessionCommands.h"

#include "LoginDialog.h"
#include "MainMenuCommands.h"
#include "MainWindow.h"
#include "ReconnectDialog.h"
#include "core/DateTexts.h"
#include "core/Heartbeat.h"
#include "core/IdleClock.h"
#include "core/ProgramQuit.h"
#include "core/ServerChange.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "platform/system/ClientSettings.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QScopedValueRollback>
#include <QToolButton>

#if __has_include("ServerConfigDialog.h")
#include "ServerConfigDialog.h"
// Set only when the dialog's header is found at build time; without it serverConfig() does nothing
// unless runServerConfig is set.
#define LANLI_HAVE_SRVCONFIG 1
#endif

namespace {

// The dotted name becomes the action's object name, and the window owns the action.
QAction *makeAction(MainWindow *main, const char *name, const QString &text)
{
    auto *action = new QAction(text, main);
    action->setObjectName(QLatin1String(name));
    // On the window itself, so the shortcut works wherever the menu puts it.
    main->addAction(action);
    return action;
}

} // namespace

// Must run before the window is first shown: the first-show hook is installed here, and without it
// that show loads no account settings.
MainSessionCommands::MainSessionCommands(MainWindow *main)
    : QObject(main), m_main(main)
{
    // of() finds the object by this very name among the window's direct children, so the two
    // strings must stay equal.
    setObjectName(QStringLiteral("MainSessionCommands"));
    m_lockAction = makeAction(main, "system.lock", QStringLiteral("离开锁定"));
    m_lockAction->setShortcut(QKeySequence(Qt::Key_F12));
    m_changeOperatorAction = makeAction(main, "system.changeOperator", QStringLiteral("更换操作员"));
    m_changeAccountSetAction = makeAction(main, "system.changeAccountSet", QStringLiteral("更换帐套"));
    m_serverConfigAction = makeAction(main, "system.serverConfig", QStringLiteral("服务器配置"));
    main->m_lockAction = m_lockAction;
    main->m_changeOperatorAction = m_changeOperatorAction;
    main->m_changeAccountSetAction = m_changeAccountSetAction;
    main->m_serverConfigAction = m_serverConfigAction;
    connect(m_lockAction, &QAction::triggered, this, &MainSessionCommands::lock);
    connect(m_changeOperatorAction, &QAction::triggered, this, &MainSessionCommands::changeOperator);
    connect(m_changeAccountSetAction, &QAction::triggered, this, &MainSessionCommands::changeAccountSet);
    connect(m_serverConfigAction, &QAction::triggered, this, &MainSessionCommands::changeServer);

    main->setHeartbeatHandler([this] { checkHeartbeat(); });
    main->setIdleLockHandler([this] { checkIdleLock(); });
    main->setFirstShowHook([this] { runFirstShowSteps(); });
    main->setLogoutHook([this] { logout(); });
}

MainSessionCommands::~MainSessionCommands() = default;

MainSessionCommands *MainSessionCommands::of(const MainWindow *main)
{
    return main ? main->findChild<MainSessionCommands *>(QStringLiteral("MainSessionCommands"),
                                                         Qt::FindDirectChildrenOnly)
                : nullptr;
}

QString MainSessionCommands::ChangeAccountSetQuestion()
{
    return QStringLiteral("是否确定更换帐套？更换前将自动关闭当前帐套！");
}

QString MainSessionCommands::ChangeServerQuestion()
{
    return QStringLiteral("是否确定更改服务器配置？更换前将自动关闭当前帐套！");
}

bool MainSessionCommands::login(LoginMode mode)
{
    if (runLogin)
        return runLogin(mode);
    LoginDialog dialog(mode, m_main);
    dialog.prompts = prompts;
    dialog.exec();
    return Session().LoggedIn;
}

// A cancelled login simply brings the next one up. False therefore means one thing to the callers:
// the program is quitting, and the timers must stay stopped.
bool MainSessionCommands::loginUntilDone(LoginMode mode)
{
    for (;;) {
        if (login(mode))
            return true;
        if (ProgramQuitting())
            return false;
    }
}

void MainSessionCommands::openBillEntryIfAny()
{
    if (openBillEntry)
        openBillEntry();
}

void MainSessionCommands::runFirstShowSteps()
{
    // Settings come first, so the tip and the bill entry open with the account's data already
    // loaded.
    LoadAccountSettings(m_main);
    if (showTips && sys::ClientSettings(Session().AppDir).tipOfTheDayAtStart())
        showTips();
    openBillEntryIfAny();
}

void MainSessionCommands::logout()
{
    SendLogout();
    // A logout before any shared resources exist has no connection to close.
    if (sharedResourcesExist())
        sharedResources().ShareConn.close();
}

void MainSessionCommands::checkHeartbeat()
{
    if (Heartbeat() != HeartbeatResult::Lost)
        return;
    // Stopped before the modal dialog, whose event loop would otherwise let the timers fire again
    // and stack a second dialog or a lock on top.
    m_main->stopTimers();
    ReconnectDialog::Outcome result = ReconnectDialog::Outcome::Undecided;
    if (runRelink) {
        result = runRelink();
    } else {
        ReconnectDialog dialog(m_main);
        dialog.prompts = prompts;
        dialog.exec();
        result = dialog.outcome();
    }
    // Any outcome other than Reconnected leaves the timers stopped.
    if (result == ReconnectDialog::Outcome::Reconnected && !ProgramQuitting())
        m_main->startTimers();
}

void MainSessionCommands::checkIdleLock()
{
    IdleSource *idle = m_idle ? m_idle : InputIdleClock::instance();
    if (idle && IdleLockDue(idle->idleMs(), Session().AutoLockMinutes))
        lock();
}

void MainSessionCommands::lock()
{
    // F12 or the idle check while the lock is already up: one lock is enough.
    if (m_locked)
        return;
    // Reset on every way out, an exception included; a flag left true would turn each later lock()
    // into a no-op.
    const QScopedValueRollback locked(m_locked, true);
    m_main->stopTimers();
    // Nothing counts as logged in while the lock is up.
    Session().LoggedIn = false;
    if (loginUntilDone(LoginMode::Unlock))
        m_main->startTimers();
}

void MainSessionCommands::changeOperator()
{
    m_main->stopTimers();
    const bool changed = login(LoginMode::ChangeOperator);
    // Checked before the result, so that a quitting program neither reloads settings nor restarts
    // its timers.
    if (ProgramQuitting())
        return;
    if (changed) {
        LoadAccountSettings(m_main);
        if (operatorChanged)
            operatorChanged();
    } else {
        Session().LoggedIn = true;   // the previous operator goes on
    }
    m_main->startTimers();
}

void MainSessionCommands::afterNewLogin()
{
    LoadAccountSettings(m_main);
    openBillEntryIfAny();
    m_main->startTimers();
}

void MainSessionCommands::afterResume()
{
    openBillEntryIfAny();
    m_main->startTimers();
}

void MainSessionCommands::changeAccountSet()
{
    // Asked before anything is touched: a refusal leaves windows, timers and login as they were.
    if (!prompts.ask(ChangeAccountSetQuestion()))
        return;
    m_main->CloseAllChildren();
    m_main->stopTimers();
    SendLogout();
    if (loginUntilDone(LoginMode::AfterChange))
        afterNewLogin();
}

void MainSessionCommands::serverConfig()
{
    if (runServerConfig) {
        runServerConfig();
        return;
    }
#ifdef LANLI_HAVE_SRVCONFIG
    ServerConfigDialog dialog(m_main);
    dialog.setMode(ServerConfigDialog::Mode::FromMainWindow);
    dialog.exec();
    // changeServer() notices this through ProgramQuitting() right after the call.
    if (dialog.quitRequested())
        QuitProgram();
#endif
}

void MainSessionCommands::changeServer()
{
    if (!prompts.ask(ChangeServerQuestion()))
        return;
    m_main->CloseAllChildren();
    m_main->stopTimers();
    SessionState &s = Session();
    // Taken before the dialog can change the session's address; the way back at the end needs the
    // old one.
    const ServerAddress before = ServerAddress::of(s);

    // The logout waits for the outcome: closed without a new connection,
    // the program goes on as it was, with its operator and its idle lock.
    serverConfig();
    if (ProgramQuitting())
        return;
    // Only NewLogin gives up the current operator. Resume keeps the session if the server answers
    // a heartbeat; if it does not, it falls out of the switch and is treated like Restore.
    switch (DecideAfterServerConfig(before, s)) {
    case AfterServerConfig::NewLogin:
        SendLogout();
        if (loginUntilDone(LoginMode::AfterChange))
            afterNewLogin();
        return;
    case AfterServerConfig::Resume:
        if (Heartbeat() == HeartbeatResult::Alive) {
            afterResume();
            return;
        }
        break;
    case AfterServerConfig::Restore:
        break;
    }
    // The old address must be back in the session before Reconnect runs, or the link would be
    // built to the new one.
    before.applyTo(s);
    const ReconnectResult back = Reconnect(sharedResources().ShareConn);
    // Comes before the heartbeat check because it starts the timers, which a lost heartbeat then
    // has to stop.
    afterResume();
    // Still no link: the heartbeat's reconnection dialog takes over at once,
    // with its countdown, its manual retry and its exit.
    if (!back.ok())
        m_main->checkHeartbeat();
}

void ShowAccountSettings(MainWindow *main, const AccountSettingsLoad &load)
{
    if (!main)
        return;
    const SessionState &s = Session();
    main->setWindowTitle(load.caption);
    const QString reminder = QStringLiteral("交费提醒(%1)").arg(load.reminderCount);
    const QString reminderName = MainMenuCommands::ReminderButtonName();
    // Action and button share one object name and are told apart by type; either may be absent. A
    // count of 3 shows as 交费提醒(3).
    if (auto *action = main->findChild<QAction *>(reminderName))
        action->setText(reminder);
    if (auto *button = main->findChild<QToolButton *>(reminderName))
        button->setText(reminder);
    main->statusPanel(2)->setText(StatusDateLine(QDate::currentDate()));
    main->statusPanel(3)->setText(s.AccountSetName);
    main->statusPanel(4)->setText(s.OperatorName + QLatin1Char('(') + s.OperatorRole + QLatin1Char(')'));
}

// The load itself runs even when main is null; only the display is skipped.
void LoadAccountSettings(MainWindow *main)
{
    ShowAccountSettings(main, LoadAccountSettings());
}
