/*
 * Builds the main window and keeps three things in step: the MDI children, the tab strip above
 * them and the current client size in the session. Children and tabs are not linked by pointer but
 * matched by caption, so a child's window title serves as its key. While code moves the strip
 * itself, m_syncingTab is true and the strip's change signal is ignored; only a change from
 * outside brings a child forward. Two timers run the heartbeat and the idle lock through handlers
 * installed from outside, and closing the window stops them, asks, closes the children, logs out
 * and removes the Tmp folder, in that order.
 */
#include "MainWindow.h"

#include "ChildTabBar.h"
#include "MessageBoxes.h"
#include "BusyWindow.h"
#include "FirstShow.h"
#include "core/BusyGuard.h"
#include "core/DeleteFolderTree.h"
#include "core/ErrorLog.h"
#include "core/SessionState.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The window that instance() and the free functions at the end work on; null before construction
// and after destruction.
MainWindow *mainWindow = nullptr;

// Both intervals are in milliseconds: a heartbeat every 30 seconds, an idle check every 10, so a
// lock can come up to about 10 seconds after it is due.
constexpr int kHeartbeatInterval = 30000;
constexpr int kIdleLockInterval = 10000;
// Panel widths in percent of the window width.
constexpr std::array<int, MainWindow::kPanelCount> kPanelPercent{10, 30, 30, 15, 15};

// The inner widget's title wins; the frame's own title only serves a sub-window without a widget.
QString captionOf(const QMdiSubWindow *sub)
{
    return sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
}

} // namespace

QString BillEntryCaption()
{
    return QStringLiteral("单据录入");
}

// Appends six spaces to every caption but the bill entry's. showChildOfTab() cuts exactly six
// characters off again, so both places must change together.
QString TabCaption(const QString &childCaption)
{
    if (childCaption == BillEntryCaption())
        return childCaption;
    return childCaption + QStringLiteral("      ");
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    mainWindow = this;
    setObjectName(QStringLiteral("Form_main"));
    setWindowTitle(QStringLiteral("澜栎客户端26.0"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(865, 420);

    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setToolTip(QStringLiteral("单击右键刷新"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabBar = new ChildTabBar(central);
    m_tabBar->setObjectName(QStringLiteral("PageControlEx"));
    m_tabBar->setMinimumHeight(23);
    layout->addWidget(m_tabBar, 0, Qt::AlignLeft);

    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport can change size while the main window does not, for instance when a scroll bar
    // appears; eventFilter() catches that case.
    m_mdiArea->viewport()->installEventFilter(this);
    layout->addWidget(m_mdiArea, 1);
    setCentralWidget(central);

    // Also fires when code changes the current tab, which is why such changes are made under
    // m_syncingTab.
    connect(m_tabBar, &QTabBar::currentChanged, this, &MainWindow::showChildOfTab);
    connect(m_tabBar, &ChildTabBar::closeRequested, this, &MainWindow::CloseActiveChild);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    for (int i = 0; i < kPanelCount; ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        // The last panel takes what the status bar's margins leave.
        statusBar()->addWidget(panel, i == kPanelCount - 1 ? 1 : 0);
        m_panels[std::size_t(i)] = panel;
    }
    m_panels[0]->setText(QStringLiteral("就绪"));

    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setObjectName(QStringLiteral("MailTM"));
    m_heartbeatTimer->setInterval(kHeartbeatInterval);
    m_idleLockTimer = new QTimer(this);
    m_idleLockTimer->setObjectName(QStringLiteral("LockTM"));
    m_idleLockTimer->setInterval(kIdleLockInterval);
    // A turn that falls into a long call would re-enter the proxy: skip it.
    connect(m_heartbeatTimer, &QTimer::timeout, this, [this] {
        if (!BusyGuard::active())
            checkHeartbeat();
    });
    connect(m_idleLockTimer, &QTimer::timeout, this, [this] {
        if (!BusyGuard::active())
            checkIdleLock();
    });

    // Needs the panels created above. A hidden widget gets its resize event only when shown, so
    // the first widths are set here.
    layoutStatusPanels();
    RunOnFirstShow(this, [this] { runFirstShowSteps(); });
}

MainWindow::~MainWindow()
{
    // If a newer window has already taken the pointer, it keeps it.
    if (mainWindow == this)
        mainWindow = nullptr;
}

MainWindow *MainWindow::instance()
{
    return mainWindow;
}

QMdiArea *MainWindow::mdiArea() const
{
    return m_mdiArea;
}

ChildTabBar *MainWindow::tabBar() const
{
    return m_tabBar;
}

QToolBar *MainWindow::toolBar() const
{
    return m_toolBar;
}

QLabel *MainWindow::statusPanel(int index) const
{
    return index >= 0 && index < kPanelCount ? m_panels[std::size_t(index)] : nullptr;
}

// One caption, one child: an open one is brought forward and make is not called. The caption must
// equal the title of the widget that make returns, because the tab is named after that title and
// the next call looks for it.
QWidget *MainWindow::OpenChild(const QString &caption, const std::function<QWidget *()> &make, bool maximized)
{
    if (ActivateChild(caption)) {
        // A tab may be found without its child; then there is nothing to hand back.
        QMdiSubWindow *open = openChildWithCaption(caption);
        return open ? open->widget() : nullptr;
    }
    // Done before make, so the new child can read an up-to-date client size from the session while
    // it is built.
    updateClientSize();
    QWidget *child = make();
    // No widget, no tab: the strip stays as it was.
    if (!child)
        return nullptr;
    // Must precede AddChildTab(), which takes its caption from the current sub-window.
    ShowChild(child, maximized);
    AddChildTab();
    return child;
}

QMdiSubWindow *MainWindow::ShowChild(QWidget *child, bool maximized)
{
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(child);
    if (maximized)
        sub->showMaximized();
    else
        sub->show();
    m_mdiArea->setActiveSubWindow(sub);
    return sub;
}

QList<QMdiSubWindow *> MainWindow::openChildren() const
{
    QList<QMdiSubWindow *> open;
    // A closed child stays in the list until it is deleted; it is no longer open.
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isHidden())
            open.append(sub);
    }
    return open;
}

// Compares the whole caption exactly; among children with equal captions the one created first
// wins.
QMdiSubWindow *MainWindow::openChildWithCaption(const QString &caption) const
{
    for (QMdiSubWindow *sub : openChildren()) {
        if (captionOf(sub) == caption)
            return sub;
    }
    return nullptr;
}

void MainWindow::bringForward(QMdiSubWindow *sub)
{
    if (sub->isMinimized()) {
        // Straight from minimised to maximised, a sub-window ends up normal.
        sub->showNormal();
        sub->showMaximized();
    } else {
        // Without the lock a maximised child flickers through its normal size.
        QWidget *viewport = m_mdiArea->viewport();
        viewport->setUpdatesEnabled(false);
        sub->show();
        sub->raise();
        viewport->setUpdatesEnabled(true);
    }
    m_mdiArea->setActiveSubWindow(sub);
}

// True when a tab or a child was found, not necessarily both. Callers that need the child must
// look it up themselves, as OpenChild() does.
bool MainWindow::ActivateChild(const QString &caption)
{
    bool found = false;
    const int tab = m_tabBar->findTab(TabCaption(caption));
    if (tab >= 0) {
        // Ends with this block; without it setCurrentIndex would call showChildOfTab() and bring
        // the child forward a second time.
        QScopedValueRollback syncing(m_syncingTab, true);
        m_tabBar->setCurrentIndex(tab);
        found = true;
    }
    if (QMdiSubWindow *sub = openChildWithCaption(caption)) {
        bringForward(sub);
        found = true;
    }
    return found;
}

void MainWindow::AddChildTab()
{
    QMdiSubWindow *sub = m_mdiArea->currentSubWindow();
    if (!sub)
        return;
    // The first tab added to an empty strip becomes current by itself, so the guard has to cover
    // addTab as well as setCurrentIndex.
    QScopedValueRollback syncing(m_syncingTab, true);
    const int tab = m_tabBar->addTab(TabCaption(captionOf(sub)));
    m_tabBar->setCurrentIndex(tab);
}

// With activate true the caption's tab is selected, with false it is removed; an unknown caption
// changes nothing.
void MainWindow::UpdateChildTab(bool activate, const QString &caption)
{
    const int tab = m_tabBar->findTab(TabCaption(caption));
    if (tab < 0)
        return;
    // The MDI area picks the next child itself; the strip only follows.
    QScopedValueRollback syncing(m_syncingTab, true);
    if (activate)
        m_tabBar->setCurrentIndex(tab);
    else
        m_tabBar->removeChildTab(tab);
}

// The bill entry is exempt from this way of closing. The strip is not touched here; a tab goes
// through UpdateChildTab() with activate false.
void MainWindow::CloseActiveChild()
{
    QMdiSubWindow *sub = m_mdiArea->currentSubWindow();
    if (sub && !sub->isHidden() && captionOf(sub) != BillEntryCaption())
        sub->close();
}

void MainWindow::CloseAllChildren()
{
    if (QWidget *billEntry = billEntryChild) {
        // Cleared before the delete, so that code reached during destruction does not find a
        // pointer to a dying widget.
        billEntryChild = nullptr;
        // When the bill entry sits in an MDI frame, deleting the frame takes the widget with it;
        // otherwise the widget is deleted directly.
        auto *sub = qobject_cast<QMdiSubWindow *>(billEntry->parentWidget());
        if (sub)
            delete sub;
        else
            delete billEntry;
    }
    // Collected after the bill entry is gone, then closed newest first from this copy, which
    // closing cannot alter.
    const QList<QMdiSubWindow *> children = openChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        (*it)->close();
    // Clears whatever tabs are left, from the end so that no remaining index shifts, without each
    // removal bringing another child forward.
    QScopedValueRollback syncing(m_syncingTab, true);
    while (m_tabBar->count() > 0)
        m_tabBar->removeChildTab(m_tabBar->count() - 1);
}

void MainWindow::showChildOfTab(int index)
{
    // The index is -1 once the strip has lost its last tab.
    if (m_syncingTab || index < 0)
        return;
    QString name = m_tabBar->tabText(index);
    // Undoes TabCaption(): a tab text of 4 characters plus 6 spaces is cut back to the 4 that the
    // child's title has.
    if (name != BillEntryCaption())
        name.chop(6);
    if (QMdiSubWindow *sub = openChildWithCaption(name))
        bringForward(sub);
}

void MainWindow::setHeartbeatHandler(std::function<void()> handler)
{
    m_heartbeatHandler = std::move(handler);
}

void MainWindow::setIdleLockHandler(std::function<void()> handler)
{
    m_idleLockHandler = std::move(handler);
}

// Called by the timer, at the first show and directly by MainSessionCommands::changeServer(); does
// nothing while no handler is set.
void MainWindow::checkHeartbeat()
{
    if (m_heartbeatHandler)
        m_heartbeatHandler();
}

void MainWindow::checkIdleLock()
{
    if (m_idleLockHandler)
        m_idleLockHandler();
}

// Starting a running timer restarts its interval, so a repeated call does no more than postpone
// the next turn.
void MainWindow::startTimers()
{
    m_idleLockTimer->start();
    m_heartbeatTimer->start();
}

void MainWindow::stopTimers()
{
    m_idleLockTimer->stop();
    m_heartbeatTimer->stop();
}

void MainWindow::setFirstShowHook(std::function<void()> hook)
{
    m_firstShowHook = std::move(hook);
}

void MainWindow::setExitQuestion(std::function<bool(const QString &)> question)
{
    m_exitQuestion = std::move(question);
}

void MainWindow::setLogoutHook(std::function<void()> hook)
{
    m_logoutHook = std::move(hook);
}

void MainWindow::runFirstShowSteps()
{
    BusyWindow *hint = BusyWindow::instance();
    if (hint)
        hint->showHint();
    // Also when a step throws: a hint left up would keep the timers idle for good.
    const auto hideHint = qScopeGuard([hint] {
        if (hint)
            hint->hideHint();
    });
    if (m_firstShowHook)
        m_firstShowHook();
    // Started before the check below, because a lost heartbeat stops the timers again; the other
    // way round they would run on without a link.
    startTimers();
    // Checks the link at once instead of leaving it unknown for the first 30 seconds.
    checkHeartbeat();
    // Both flags are set last, so a reconnection dialog raised by the check above comes before
    // them.
    Session().LoginOverMain = true;
    Session().SrvConfigOverMain = true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Keeps a heartbeat or an idle lock from falling into the question or the logout; staying
    // starts both timers again.
    stopTimers();
    // Once an upgrade has started the window closes without the question, the logout or the
    // removal of Tmp.
    if (UpgradeStarted) {
        event->accept();
        return;
    }
    const QString question = QStringLiteral("是否确定退出？");
    const bool leave = m_exitQuestion ? m_exitQuestion(question) : ConfirmBox(question);
    if (!leave) {
        startTimers();
        event->ignore();
        return;
    }
    // Newest first, as in CloseAllChildren(), but the bill entry is left out and stays open here.
    const QList<QMdiSubWindow *> children = openChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (captionOf(*it) != BillEntryCaption())
            (*it)->close();
    }
    // Each step on its own: a dead connection must not keep Tmp behind.
    try {
        if (m_logoutHook)
            m_logoutHook();
    } catch (const std::exception &e) {
        LogFailure(QString::fromUtf8(e.what()));
    }
    try {
        removeTmpFolder();
    } catch (const std::exception &e) {
        LogFailure(QString::fromUtf8(e.what()));
    }
    event->accept();
}

void MainWindow::removeTmpFolder()
{
    const QString appDir = Session().AppDir;
    // Without the program's folder the path would be the root's Tmp.
    if (appDir.isEmpty())
        return;
    DeleteFolderTree(appDir + QStringLiteral("/Tmp"));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutStatusPanels();
    updateClientSize();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Resize)
        updateClientSize();
    // The event is only observed: the base class's answer is passed on, so the viewport still
    // handles its resize.
    return QMainWindow::eventFilter(watched, event);
}

// Integer division rounds each width down. At a width of 865 the first four panels get 86, 259,
// 259 and 129, together 733; the last one stretches over the remaining 132 less the margins.
void MainWindow::layoutStatusPanels()
{
    const int total = width();
    for (int i = 0; i < kPanelCount - 1; ++i)
        m_panels[std::size_t(i)]->setFixedWidth(total * kPanelPercent[std::size_t(i)] / 100);
    m_panels[kPanelCount - 1]->setMinimumWidth(0);
}

// Publishes the size through the session, where code without access to the MDI area can read it.
void MainWindow::updateClientSize()
{
    // The children fill the MDI area, not the frame around it.
    const QSize client = m_mdiArea->viewport()->size();
    Session().MainClientWidth = client.width();
    Session().MainClientHeight = client.height();
}

// The free functions forward to the current main window; without one this returns false and the
// other two do nothing.
bool ActivateChild(const QString &caption)
{
    MainWindow *main = MainWindow::instance();
    return main && main->ActivateChild(caption);
}

void AddChildTab()
{
    if (MainWindow *main = MainWindow::instance())
        main->AddChildTab();
}

void UpdateChildTab(bool activate, const QString &caption)
{
    if (MainWindow *main = MainWindow::instance())
        main->UpdateChildTab(activate, caption);
}
