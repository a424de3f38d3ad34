#include "AdminCommands.h"

#include "ReleaseNotesWindow.h"
#include "SmsSettingsDialog.h"
#include "SystemLogWindow.h"
#include "SystemSettingsDialog.h"
#include "TipOfTheDayWindow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"

void ConnectAdminCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("N70"), [](MainWindow &main) {
        TipOfTheDayWindow::showFor(&main);
        return 0;
    });
    commands.setOpener(QStringLiteral("N35"), [](MainWindow &main) {
        main.OpenChild(ReleaseNotesWindow::Caption(), [] { return new ReleaseNotesWindow; });
        return 0;
    });
    commands.setOpener(QStringLiteral("N8"), [](MainWindow &main) {
        main.OpenChild(SystemLogWindow::Caption(), [] { return new SystemLogWindow; });
        return 0;
    });
    commands.setOpener(QStringLiteral("N3"), [](MainWindow &main) {
        SystemSettingsDialog dialog(&main);
        dialog.exec();
        return dialog.m_settingsSaved ? 1 : 0;
    });
    commands.setOpener(QStringLiteral("N4"), [](MainWindow &main) {
        SmsSettingsDialog dialog(&main);
        dialog.exec();
        return dialog.m_settingsSaved ? 1 : 0;
    });
}
