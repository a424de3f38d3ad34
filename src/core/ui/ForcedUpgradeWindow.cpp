/*
 * Runs an upgrade as a chain of steps, with the slow ones on a worker thread. startUpgrade()
 * starts the check, onChecked() starts the download, and onFetched() asks the operator and
 * launches the installer; an UpgradeError at any of these steps ends in onFailed(). Workers never
 * touch widgets directly: they post queued calls to the window's thread. One worker exists at a
 * time, and stopWorker() must join it before the next starts or the window goes away. m_cancelled
 * tells the worker to stop, while m_quitting makes late results harmless.
 */
#include "ForcedUpgradeWindow.h"

#include "MessageBoxes.h"
#include "core/SharedResources.h"
#include "platform/upgrade/UpgradeError.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

QString ForcedUpgradeWindow::HintText() { return QStringLiteral("客户端升级程序"); }
QString ForcedUpgradeWindow::BalloonText() { return QStringLiteral("客户端自动在线升级中，请稍候......"); }

// m_steps is declared before m_hooks, so hooks.starter is read before hooks is moved from;
// swapping the two members would hand over a moved-from starter. Empty ask, tell and quit hooks
// get their defaults here, so later code calls them unchecked.
ForcedUpgradeWindow::ForcedUpgradeWindow(UpgradeConfig config, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_steps(std::move(config), hooks.starter), m_hooks(std::move(hooks))
{
    if (!m_hooks.ask)
        m_hooks.ask = ConfirmBox;
    if (!m_hooks.tell)
        m_hooks.tell = ShowInfo;
    if (!m_hooks.quit)
        m_hooks.quit = [] { QCoreApplication::quit(); };
    m_useTray = m_hooks.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());

    setWindowTitle(QStringLiteral("在线升级"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(294, 155);

    m_hint = new QLabel(BalloonText(), this);
    m_hint->setTextFormat(Qt::PlainText);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 shows a busy bar, as the check has no percentage; progressPercent() reads
    // this state as -1.
    m_progress->setRange(0, 0);
    m_exitButton = new QPushButton(QStringLiteral("退出系统"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_status, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_exitButton, 0, Qt::AlignRight);

    m_trayMenu = new QMenu(this);
    m_exitAction = m_trayMenu->addAction(QStringLiteral("退出系统"));
    connect(m_exitAction, &QAction::triggered, this, &ForcedUpgradeWindow::exitProgram);
    // The button triggers the tray menu's action, so both ways out share one path through
    // exitProgram().
    connect(m_exitButton, &QPushButton::clicked, m_exitAction, &QAction::trigger);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setToolTip(HintText());
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    // The icon moves while the runner works, so a waiting operator sees it alive.
    m_animation = new QTimer(this);
    m_animation->setInterval(kAnimationMs);
    // m_frame alternates between 0 and 1: the first tick shows the up arrow, the second returns to
    // the down arrow set above.
    connect(m_animation, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 2;
        m_trayIcon->setIcon(style()->standardIcon(m_frame ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    });
}

// The worker's lambdas use this window's members, so the thread must have ended before they are
// destroyed.
ForcedUpgradeWindow::~ForcedUpgradeWindow() { stopWorker(); }

void ForcedUpgradeWindow::startUpgrade()
{
    setStatus(QStringLiteral("正在检查新版本……"));
    if (m_useTray) {
        m_trayIcon->show();
        m_animation->start();
        m_trayIcon->showMessage(QStringLiteral("提示"), BalloonText(), QSystemTrayIcon::Information, kBalloonMs);
    } else {
        show();
    }

    // Queued back to this window; events for a window already gone are dropped.
    const OnlineUpgrade steps = m_steps;
    m_worker = QThread::create([this, steps] {
        // Returning false asks the running step to stop. The flag is atomic because the window's
        // thread sets it while the worker reads it.
        const upgrade::ProgressCallback keepGoing = [this](qint64, qint64) { return !m_cancelled.load(); };
        try {
            const auto found = steps.check(keepGoing);
            QMetaObject::invokeMethod(this, [this, found] { onChecked(found); }, Qt::QueuedConnection);
        } catch (const upgrade::UpgradeError &e) {
            const QString text = e.text();
            QMetaObject::invokeMethod(this, [this, text] { onFailed(text); }, Qt::QueuedConnection);
        }
    });
    m_worker->start();
}

void ForcedUpgradeWindow::onChecked(const upgrade::UpgradeChecker::Result &result)
{
    // The result is posted as the worker's last act, so this wait is short. It also frees m_worker
    // for the download and leaves m_cancelled false, without which the next progress callback
    // would ask to stop at once.
    stopWorker();
    // A result that arrives after 退出系统 is dropped: nothing starts any more.
    if (m_quitting)
        return;
    if (!result.updateAvailable) {
        setStatus(NoUpdateText());
        m_hooks.tell(NoUpdateText());
        finish();
        return;
    }
    const upgrade::UpgradeInfo info = result.info;
    setStatus(QStringLiteral("正在下载新版本 %1……").arg(info.version));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    const OnlineUpgrade steps = m_steps;
    m_worker = QThread::create([this, steps, info] {
        const upgrade::ProgressCallback progress = [this](qint64 received, qint64 total) {
            // With 3 of 12 bytes received this gives 300 / 12 = 25. A total of zero or less, where
            // no share can be computed, shows 0 and avoids the division.
            const int percent = total > 0 ? int(received * 100 / total) : 0;
            // The bar is the context object, so setValue() runs in its thread and a call still
            // pending when the bar is destroyed is dropped.
            QMetaObject::invokeMethod(m_progress, [bar = m_progress, percent] { bar->setValue(percent); },
                                      Qt::QueuedConnection);
            return !m_cancelled.load();
        };
        try {
            const auto package = steps.fetch(info, progress);
            QMetaObject::invokeMethod(this, [this, package] { onFetched(package); }, Qt::QueuedConnection);
        } catch (const upgrade::UpgradeError &e) {
            const QString text = e.text();
            QMetaObject::invokeMethod(this, [this, text] { onFailed(text); }, Qt::QueuedConnection);
        }
    });
    m_worker->start();
}

void ForcedUpgradeWindow::onFetched(const upgrade::VerifiedPackage &package)
{
    stopWorker();
    if (m_quitting)
        return;
    m_progress->setValue(100);
    setStatus(QStringLiteral("新版本 %1 已下载并通过校验。").arg(package.info().version));
    if (!m_hooks.ask(UpgradeQuestion(package.info()))) {
        setStatus(QStringLiteral("升级已取消。"));
        finish();
        return;
    }
    try {
        m_steps.start(package);
    } catch (const upgrade::UpgradeError &e) {
        // The worker is already gone here, so the stopWorker() inside onFailed() returns at once.
        onFailed(e.text());
        return;
    }
    setStatus(InstallerStartedText());
    m_hooks.tell(InstallerStartedText());
    // Listeners hear upgradeFinished() before close() runs the quit hook. The other endings stop
    // after finish() and leave the runner open.
    finish();
    close();
}

void ForcedUpgradeWindow::onFailed(const QString &text)
{
    stopWorker();
    if (m_quitting)
        return;
    const QString shown = QStringLiteral("升级未完成：%1").arg(text);
    setStatus(shown);
    if (m_useTray)
        m_trayIcon->showMessage(QStringLiteral("提示"), shown, QSystemTrayIcon::Warning, kBalloonMs);
    m_hooks.tell(shown);
    finish();
}

void ForcedUpgradeWindow::finish()
{
    m_animation->stop();
    // Still 0 when the check failed or found nothing new; a real range ends the busy display.
    // After a failed download the maximum is already 100, and the bar keeps its last position.
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 100);
    emit upgradeFinished();
}

void ForcedUpgradeWindow::setStatus(const QString &text)
{
    m_status->setText(text);
    if (m_useTray)
        m_trayIcon->setToolTip(HintText() + QLatin1Char('\n') + text);
}

QString ForcedUpgradeWindow::statusText() const { return m_status->text(); }

int ForcedUpgradeWindow::progressPercent() const
{
    return m_progress->maximum() == 100 ? m_progress->value() : -1;
}

// Blocks the calling thread until the worker returns. The order matters: the flag is raised before
// the wait so the step can stop early, the thread is deleted only once it has ended, and the flag
// is lowered last, ready for the next worker. Calls the worker has already posted still arrive
// afterwards, hence the m_quitting tests in the handlers.
void ForcedUpgradeWindow::stopWorker()
{
    if (!m_worker)
        return;
    m_cancelled = true;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_cancelled = false;
}

void ForcedUpgradeWindow::exitProgram()
{
    close();
}

void ForcedUpgradeWindow::keyPressEvent(QKeyEvent *event)
{
    // A plain QWidget, unlike QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ForcedUpgradeWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_quitting)
        return;
    // Set before the worker is stopped, so a result already queued is ignored when it arrives. It
    // also keeps a second close event from running the quit hook again.
    m_quitting = true;
    stopWorker();
    m_trayIcon->hide();
    m_hooks.quit();
}

ForcedUpgradeWindow *StartClientUpgrade()
{
    // The runner may be hidden in the tray: the end of a message box must
    // not end the program, only 退出系统 does.
    QApplication::setQuitOnLastWindowClosed(false);
    auto *runner = new ForcedUpgradeWindow(UpgradeConfig::FromDataModule(sharedResources()));
    // The runner deletes itself after closing, so the returned pointer must not be used or deleted
    // once it has closed.
    runner->setAttribute(Qt::WA_DeleteOnClose);
    runner->startUpgrade();
    return runner;
}
