#include "core/SessionState.h"
#include "core/Startup.h"
#include "core/TServerMethods1Client.h"
#include "core/TShareDM1.h"
#include "core/ui/DialogAutoClose.h"
#include "core/ui/MessageBoxes.h"
#include "platform/system/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// What reaches the top of start-up is shown like the application's
// exception display did: one box with the error text, as plain text.
void ShowStartupError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, startup::ApplicationTitle(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lanli-client"));
    QGuiApplication::setApplicationDisplayName(startup::ApplicationTitle());
    InstallDialogAutoClose();

    SessionState &session = Session();
    startup::InitSessionState(session);

    // Held until the process ends; a second copy leaves without a word.
    sys::SingleInstance instance(startup::ApplicationTitle());
    if (!instance.acquired())
        return startup::kExitOk;

    int exitCode = startup::kExitFailed;
    try {
        const startup::Outcome outcome = startup::Run(session);
        ShowInfo(outcome.message);
        exitCode = outcome.exitCode();
    } catch (const std::exception &e) {
        ShowStartupError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStartupError(QString());
    }

    // The proxy talks through the data module's connection: it goes first.
    session.Proxy.reset();
    DestroyShareDM1();
    return exitCode;
}
