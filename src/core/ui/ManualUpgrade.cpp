/*
 * Leads the operator through one upgrade: check, question, download, installer start. The flow
 * stays on the calling thread while WithProgress moves the network calls to a worker and brings
 * back their result or exception. An upgrade error ends the run as Failed, and the window overload
 * only fills the hooks for the shared flow.
 */
#include "ManualUpgrade.h"

#include "MessageBoxes.h"
#include "MainWindow.h"
#include "core/SharedResources.h"
#include "platform/upgrade/UpgradeError.h"

#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <exception>
#include <optional>

namespace {

// Runs work on a worker thread while a modal progress window is up; the
// window's 取消 stops the transfer at its next progress call. Rethrows what
// the work threw.
template<typename Result>
Result WithProgress(QWidget *parent, const QString &label,
                    const std::function<Result(const upgrade::ProgressCallback &)> &work)
{
    // The range 0 to 0 shows a busy bar until a progress call brings a known total.
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 0, parent);
    dialog.setWindowTitle(QStringLiteral("在线升级"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);

    std::atomic_bool cancelled = false;
    std::optional<Result> result;
    std::exception_ptr failure;
    QPointer<QProgressDialog> guard(&dialog);
    // Runs on the worker thread, so the bar is updated through a queued call to the dialog's
    // thread; returning false asks the work to stop.
    const upgrade::ProgressCallback progress = [&](qint64 received, qint64 total) {
        QMetaObject::invokeMethod(&dialog, [guard, received, total] {
            if (!guard || total <= 0)
                return;
            // Kilobytes keep large packages inside the bar's int range.
            guard->setMaximum(int(total / 1024) + 1);
            // Scaled like the maximum: 10,485,760 bytes give a maximum of 10241 and a last value
            // of 10240.
            guard->setValue(int(received / 1024));
        }, Qt::QueuedConnection);
        return !cancelled.load();
    };
    QThread *worker = QThread::create([&] {
        try {
            result = work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Queued across threads, so work that ends before exec() still closes the dialog once its loop
    // runs.
    QObject::connect(worker, &QThread::finished, &dialog, &QDialog::accept);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancelled = true; });
    worker->start();
    dialog.exec();
    // Cancelling ends exec() while the work may still run; the wait is needed because the worker
    // uses these locals by reference.
    cancelled = true;
    worker->wait();
    delete worker;
    if (failure)
        std::rethrow_exception(failure);
    return *result;
}

} // namespace

ManualUpgradeResult RunOnlineUpgrade(const UpgradeConfig &config, const ManualUpgradeHooks &hooks)
{
    const auto ask = hooks.ask ? hooks.ask : std::function<bool(const QString &)>(ConfirmBox);
    const auto tell = hooks.tell ? hooks.tell : std::function<void(const QString &)>(ShowInfo);
    const OnlineUpgrade steps(config, hooks.starter);

    // Also the result of a cancelled transfer, which differs from an error only in showing no
    // message.
    ManualUpgradeResult outcome = ManualUpgradeResult::Failed;
    try {
        const auto found = WithProgress<upgrade::UpgradeChecker::Result>(
            hooks.parent, QStringLiteral("正在检查新版本……"),
            [&](const upgrade::ProgressCallback &keepGoing) { return steps.check(keepGoing); });
        if (!found.updateAvailable) {
            tell(NoUpdateText());
            outcome = ManualUpgradeResult::NoUpdate;
        } else if (!ask(UpgradeQuestion(found.info))) {
            outcome = ManualUpgradeResult::Declined;
        } else {
            const auto package = WithProgress<upgrade::VerifiedPackage>(
                hooks.parent, QStringLiteral("正在下载新版本 %1……").arg(found.info.version),
                [&](const upgrade::ProgressCallback &progress) { return steps.fetch(found.info, progress); });
            steps.start(package);
            outcome = ManualUpgradeResult::InstallerStarted;
        }
    } catch (const upgrade::UpgradeError &e) {
        if (e.kind() != upgrade::UpgradeError::Kind::Cancelled)
            tell(e.text());
    }
    // Comes before endClient, because closing the main window must find the flag already set.
    if (hooks.markUpgradeStarted)
        hooks.markUpgradeStarted();
    if (outcome == ManualUpgradeResult::InstallerStarted) {
        tell(InstallerStartedText());
        if (hooks.endClient)
            hooks.endClient();
    }
    return outcome;
}

ManualUpgradeResult RunOnlineUpgrade(MainWindow &main)
{
    ManualUpgradeHooks hooks;
    // The modal windows run event loops, so the window may be gone when a hook is called; the hook
    // then does nothing.
    QPointer<MainWindow> window(&main);
    hooks.markUpgradeStarted = [window] {
        if (window)
            window->UpgradeStarted = true;
    };
    hooks.endClient = [window] {
        if (window)
            window->close();
    };
    hooks.parent = &main;
    return RunOnlineUpgrade(UpgradeConfig::FromDataModule(sharedResources()), hooks);
}
