#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

class ChildTabBar;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolBar;

// "单据录入": the bill-entry child, the one child whose tab has no blanks and
// no close button, and which the user cannot close.
QString BillEntryCaption();
// The tab text of a child: its caption and six blanks, the bill entry's bare.
QString TabCaption(const QString &childCaption);

// The MDI main window: menu bar and tool bar (filled by the commands), the
// strip of child tabs above the MDI area, five status panels and the two
// timers. It lives from the first login to the end of the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The main window of this process, null before it is created.
    static MainWindow *instance();

    static constexpr int kPanelCount = 5;
    static constexpr int kMinimumWidth = 835;
    static constexpr int kMinimumHeight = 500;

    QMdiArea *mdiArea() const;
    ChildTabBar *tabBar() const;
    QToolBar *toolBar() const;
    QLabel *statusPanel(int index) const;

    // The opener protocol: brings an open child with that caption forward,
    // else makes one with make(), shows it and gives it its tab. The main
    // window's client size is current when make() runs, so that a child
    // can size itself from it.
    QWidget *OpenChild(const QString &caption, const std::function<QWidget *()> &make, bool maximized = false);
    // Puts a new child into the MDI area, shows and activates it.
    QMdiSubWindow *ShowChild(QWidget *child, bool maximized = false);

    bool ActivateChild(const QString &caption);
    void AddChildTab();
    void UpdateChildTab(bool activate, const QString &caption);
    void CloseActiveChild();
    void CloseAllChildren();

    // Timers and their handlers; a turn is skipped while a long call is
    // under way (BusyGuard).
    void setHeartbeatHandler(std::function<void()> handler);
    void setIdleLockHandler(std::function<void()> handler);
    void checkHeartbeat();
    void checkIdleLock();
    void startTimers();
    void stopTimers();

    // Runs on the first show between the please-wait window's show and hide:
    // the account set's settings, the tip of the day, the bill entry.
    void setFirstShowHook(std::function<void()> hook);
    // Asks the exit question; true goes on. Defaults to ConfirmBox.
    void setExitQuestion(std::function<bool(const QString &)> question);
    // Logs out at the server and closes the connection at exit. Whatever it
    // throws is swallowed: the program ends anyway.
    void setLogoutHook(std::function<void()> hook);

    bool UpgradeStarted = false;
    QPointer<QWidget> billEntryChild;
    QTimer *m_heartbeatTimer = nullptr;   // every 30 s
    QTimer *m_idleLockTimer = nullptr;    // every 10 s
    // The session commands 离开锁定 (F12), 更换操作员, 更换帐套 and 服务器配置;
    // MainSessionCommands makes them, the menu places them.
    QAction *m_lockAction = nullptr;
    QAction *m_changeOperatorAction = nullptr;
    QAction *m_changeAccountSetAction = nullptr;
    QAction *m_serverConfigAction = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runFirstShowSteps();
    void showChildOfTab(int index);
    void bringForward(QMdiSubWindow *sub);
    // The open child with that caption, null when there is none.
    QMdiSubWindow *openChildWithCaption(const QString &caption) const;
    QList<QMdiSubWindow *> openChildren() const;
    void layoutStatusPanels();
    void updateClientSize();
    void removeTmpFolder();

    QMdiArea *m_mdiArea = nullptr;
    ChildTabBar *m_tabBar = nullptr;
    QToolBar *m_toolBar = nullptr;
    std::array<QLabel *, kPanelCount> m_panels{};
    std::function<void()> m_heartbeatHandler;
    std::function<void()> m_idleLockHandler;
    std::function<void()> m_firstShowHook;
    std::function<bool(const QString &)> m_exitQuestion;
    std::function<void()> m_logoutHook;
    bool m_syncingTab = false;
};

// The child side of the tab protocol, for any window: on the main window of
// this process, nothing (or false) when there is none.
bool ActivateChild(const QString &caption);
void AddChildTab();
void UpdateChildTab(bool activate, const QString &caption);
