#include "AdminCommands.h"

#include "TForm_XT_Knows.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/TForm_main.h"

void ConnectAdminCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("N70"), [](TForm_main &main) {
        TForm_XT_Knows::ShowFor(&main);
        return 0;
    });
}
