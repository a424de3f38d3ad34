#pragma once

#include "ReconnectDialog.h"
#include "SessionPrompts.h"
#include "core/AccountSettings.h"
#include "core/LoginRules.h"

#include <QObject>
#include <functional>

class IdleSource;
class QAction;
class MainWindow;

// The session life of the main window: what its first show loads, the
// heartbeat and the idle lock (the main window's two timers), the logout at
// exit, and the commands 离开锁定 (F12), 更换操作员, 更换帐套 and 服务器配置.
// Installs itself as the main window's hooks and lives as its child.
class MainSessionCommands : public QObject
{
    Q_OBJECT

public:
    explicit MainSessionCommands(MainWindow *main);
    ~MainSessionCommands() override;

    // The commands of this main window, null when there is none.
    static MainSessionCommands *of(const MainWindow *main);

    SessionPrompts prompts;

    // The modal steps, replaceable for scripted runs. Unset, they show the
    // login dialog (true when it ended with LoggedIn), the reconnection
    // dialog (its outcome) and the server-configuration dialog.
    std::function<bool(LoginMode)> runLogin;
    std::function<ReconnectDialog::Outcome()> runRelink;
    std::function<void()> runServerConfig;
    // Opens or brings forward the bill entry; set by the bill entry's owner.
    std::function<void()> openBillEntry;
    // After 更换操作员 has logged another operator in: the open windows show
    // the new operator; set by the bill entry's owner.
    std::function<void()> operatorChanged;
    // The 每日一贴 command, run at the first show unless config.ini's
    // Cfg/KnowsFlag is 0.
    std::function<void()> showTips;

    // Where the idle time comes from; defaults to the program's input clock.
    void setIdleSource(IdleSource *source) { m_idle = source; }

    QAction *m_lockAction = nullptr;               // 离开锁定, F12
    QAction *m_changeOperatorAction = nullptr;     // 更换操作员
    QAction *m_changeAccountSetAction = nullptr;   // 更换帐套
    QAction *m_serverConfigAction = nullptr;       // 服务器配置

    void checkHeartbeat();
    void checkIdleLock();
    void lock();
    void changeOperator();
    void changeAccountSet();
    void changeServer();

    // LoadAccountSettings, the tip of the day, then the bill entry.
    void runFirstShowSteps();
    // The logout request and the connection's close.
    void logout();

    static QString ChangeAccountSetQuestion();
    static QString ChangeServerQuestion();

private:
    bool login(LoginMode mode);
    // Until a login succeeds or the program ends: the lock and a change of
    // account set or server have no other way out.
    bool loginUntilDone(LoginMode mode);
    void afterNewLogin();
    void afterResume();
    void serverConfig();
    void openBillEntryIfAny();

    MainWindow *m_main;
    IdleSource *m_idle = nullptr;
    bool m_locked = false;
};

// LoadAccountSettings with the main window's part: caption, reminder
// counter ("交费提醒(n)") and status panels 2-4. Nothing on the window when
// main is null.
void LoadAccountSettings(MainWindow *main);
void ShowAccountSettings(MainWindow *main, const AccountSettingsLoad &load);
