#include "core/SessionState.h"
#include "core/Startup.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "core/ProgramQuit.h"
#include "core/ui/ApplicationSetup.h"
#include "core/ui/DialogAutoClose.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/ForcedUpgradeWindow.h"
#include "core/ui/SharedIcons.h"
#include "core/ui/LoginDialog.h"
#include "core/ui/MainWindow.h"
#include "admin/ui/AdminCommands.h"
#include "admin/ui/BatchSmsDialog.h"
#include "admin/ui/SmsSendDialog.h"
#include "basedata/ui/CustomerPickerDialog.h"
#include "basedata/ui/BaseDataCommands.h"
#include "billing/ui/BillingCommands.h"
#include "queries/ui/QueryCommands.h"
#include "import/ui/ImportCommands.h"
#include "platform/system/SingleInstance.h"

#if __has_include("core/ui/ServerConfigDialog.h")
#include "core/ui/ServerConfigDialog.h"
#endif

#include <QApplication>
#include <QMessageBox>

namespace {

// The SMS windows and the customer windows belong to subsystems that do not
// link each other; the program joins them here.
void JoinSmsAndCustomerWindows()
{
    SmsSendDialog::customerPicker = [](QWidget *owner) {
        std::vector<std::pair<QString, QString>> receivers;
        CustomerPickerDialog picker(owner);
        picker.exec();
        if (picker.confirmed())
            for (const PickedCustomer &c : picker.pickedCustomers())
                receivers.emplace_back(c.phone, c.linkman);
        return receivers;
    };
    SetCustomerBatchSms(
        [](QWidget *owner, const std::vector<qint64> &ids) { OpenBatchSms(owner, BatchSmsSource::Reminders, ids); });
}

// What reaches the top of start-up is shown like the application's
// exception display did: one box with the error text, as plain text.
void ShowStartupError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, startup::ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The server configuration of a failed start, where there is one; true
// when it connected.
bool ConfigureServer()
{
#if __has_include("core/ui/ServerConfigDialog.h")
    ServerConfigDialog dialog;
    dialog.setMode(ServerConfigDialog::Mode::StartUp);
    dialog.exec();
    return Session().Connected && !dialog.quitRequested();
#else
    return false;
#endif
}

// After equal builds: the login, then the windows that live for the whole
// run, and the message loop. Without a login the program ends at once.
int LoginAndRun(QApplication &app)
{
    {
        LoginDialog login(LoginMode::StartUp);
        login.exec();
    }
    if (!Session().LoggedIn || ProgramQuitting())
        return startup::kExitOk;

    auto *mainWindow = new MainWindow;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    new MainSessionCommands(mainWindow);
    auto *commands = new MainMenuCommands(mainWindow);
    ConnectBillingCommands(*commands);
    ConnectAdminCommands(*commands);
    ConnectQueryCommands(*commands);
    ConnectImportCommands(*commands);
    ConnectBaseDataCommands(*commands);
    JoinSmsAndCustomerWindows();
    auto *hint = new BusyWindow;
    const SharedIcons icons;
    auto *progress = new ProgressWindow;
    mainWindow->showMaximized();
    const int exitCode = app.exec();
    delete progress;
    delete hint;
    return exitCode;
}

} // namespace


int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetUpApplication(app);
    InstallDialogAutoClose();

    SessionState &session = Session();
    startup::InitSessionState(session);

    // Held until the process ends; a second copy leaves without a word.
    sys::SingleInstance instance(startup::ApplicationTitle());
    if (!instance.acquired())
        return startup::kExitOk;

    int exitCode = startup::kExitFailed;
    try {
        startup::Outcome outcome = startup::Run(session);
        if (outcome.step == startup::Outcome::Step::NotConnected) {
            ShowInfo(outcome.message);
            if (ConfigureServer())
                outcome = startup::AfterConnect(session);
        }
        if (outcome.step == startup::Outcome::Step::LoginNext) {
            exitCode = LoginAndRun(app);
        } else if (outcome.step == startup::Outcome::Step::UpgradeNext) {
            // The runner is the program's only window; with self-closing
            // dialogs nobody is there to choose 退出系统 once it is done.
            ForcedUpgradeWindow *runner = StartClientUpgrade();
            if (DialogAutoCloseEnabled())
                QObject::connect(runner, &ForcedUpgradeWindow::upgradeFinished, runner,
                                 &ForcedUpgradeWindow::exitProgram, Qt::QueuedConnection);
            app.exec();
            exitCode = outcome.exitCode();
        } else {
            if (outcome.step != startup::Outcome::Step::NotConnected)
                ShowInfo(outcome.message);
            exitCode = outcome.exitCode();
        }
    } catch (const std::exception &e) {
        ShowStartupError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStartupError(QString());
    }

    // The proxy talks through the data module's connection: it goes first.
    session.Proxy.reset();
    destroySharedResources();
    return exitCode;
}
