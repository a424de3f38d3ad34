#include "AdminCommands.h"

#include "TForm_SM_Config.h"
#include "TForm_XT_Config.h"
#include "TForm_XT_Knows.h"
#include "TForm_XT_SysLog.h"
#include "TForm_XT_UpdateLog.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/TForm_main.h"

void ConnectAdminCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("N70"), [](TForm_main &main) {
        TForm_XT_Knows::ShowFor(&main);
        return 0;
    });
    commands.setOpener(QStringLiteral("N35"), [](TForm_main &main) {
        main.OpenChild(TForm_XT_UpdateLog::Caption(), [] { return new TForm_XT_UpdateLog; });
        return 0;
    });
    commands.setOpener(QStringLiteral("N8"), [](TForm_main &main) {
        main.OpenChild(TForm_XT_SysLog::Caption(), [] { return new TForm_XT_SysLog; });
        return 0;
    });
    commands.setOpener(QStringLiteral("N3"), [](TForm_main &main) {
        TForm_XT_Config dialog(&main);
        dialog.exec();
        return dialog.SettingsSaved;
    });
    commands.setOpener(QStringLiteral("N4"), [](TForm_main &main) {
        TForm_SM_Config dialog(&main);
        dialog.exec();
        return dialog.SettingsSaved;
    });
}
