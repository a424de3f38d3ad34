#include "BaseDataCommands.h"

#include "TForm_AA_BaseInfo.h"
#include "TForm_AA_Department.h"
#include "TForm_AA_Tree.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/TForm_main.h"

void ConnectBaseDataCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("N24"), [](TForm_main &main) {
        TForm_AA_BaseInfo window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("N34"), [](TForm_main &main) {
        TForm_AA_Department window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("N51"), [](TForm_main &main) {
        TForm_AA_Tree window(&main);
        window.setWindowTitle(QStringLiteral("客户分类"));
        window.PickMode = 0;
        window.TreeTable = QStringLiteral("aa_companytype");
        window.TreeKey = QStringLiteral("companytypeid");
        window.exec();
        return 0;
    });
}
