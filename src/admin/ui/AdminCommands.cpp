/*
 * Binds menu command names to small functions that open the settings, log, help and SMS windows.
 * Child windows go through the main window's OpenChild with a caption and a factory, while the two
 * settings dialogs run modally on the stack. The bill query's SMS items are reached through static
 * hooks on its class, so ConnectAdminCommands has to run before they are used.
 */
#include "AdminCommands.h"

#include "BatchSmsDialog.h"
#include "ReleaseNotesWindow.h"
#include "SmsQueryWindow.h"
#include "SmsSendDialog.h"
#include "SmsSettingsDialog.h"
#include "SystemLogWindow.h"
#include "SystemSettingsDialog.h"
#include "TipOfTheDayWindow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "queries/ui/BillQueryWindow.h"

void ConnectAdminCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("help.tipOfTheDay"), [](MainWindow &main) {
        TipOfTheDayWindow::showFor(&main);
        return 0;
    });
    commands.setOpener(QStringLiteral("help.releaseNotes"), [](MainWindow &main) {
        main.OpenChild(ReleaseNotesWindow::Caption(), [] { return new ReleaseNotesWindow; });
        return 0;
    });
    commands.setOpener(QStringLiteral("system.log"), [](MainWindow &main) {
        main.OpenChild(SystemLogWindow::Caption(), [] { return new SystemLogWindow; });
        return 0;
    });
    commands.setOpener(QStringLiteral("system.settings"), [](MainWindow &main) {
        SystemSettingsDialog dialog(&main);
        dialog.exec();
        // Read after exec() returns, while the dialog still exists: 1 when settings were saved, 0
        // when it was closed without saving.
        return dialog.settingsSaved() ? 1 : 0;
    });
    commands.setOpener(QStringLiteral("sms.send"), [](MainWindow &main) {
        OpenSmsSend(&main, SmsSendDialog::Mode::FreeNumbers);
        return 0;
    });
    commands.setOpener(QStringLiteral("sms.query"), [](MainWindow &main) {
        main.OpenChild(SmsQueryWindow::Caption(), [] { return new SmsQueryWindow; });
        return 0;
    });
    // These hooks belong to the class, not to one window, and capture nothing, so they do not
    // depend on the lifetime of commands.
    BillQueryWindow::openBillSms = [](QWidget *owner, int saleId) {
        OpenSmsSend(owner, SmsSendDialog::Mode::OneBill, saleId);
    };
    BillQueryWindow::openBatchSms = [](QWidget *owner, std::vector<qint64> saleIds) {
        OpenBatchSms(owner, BatchSmsSource::Bills, std::move(saleIds));
    };
    commands.setOpener(QStringLiteral("sms.settings"), [](MainWindow &main) {
        SmsSettingsDialog dialog(&main);
        dialog.exec();
        return dialog.settingsSaved() ? 1 : 0;
    });
}
