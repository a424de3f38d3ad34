#include "ImportCommands.h"

#include "ImportWizard.h"
#include "billing/ui/BillingCommands.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"

void ConnectImportCommands(MainMenuCommands &commands)
{
    // 数据导入: the menu has checked the administrator and holds the timers.
    commands.setOpener(QStringLiteral("system.dataImport"), [](MainWindow &main) {
        TForm_AA_InToData_Excel3 wizard(&main);
        wizard.ImportKind = ImportKind::Customers;
        wizard.exec();
        return 0;
    });
    // 批量导入收据 of bill entry: no right of its own, the timers keep running.
    SetBillImportOpener([](QWidget *owner) {
        TForm_AA_InToData_Excel1 wizard(owner);
        wizard.ImportKind = ImportKind::Bills;
        wizard.exec();
    });
}
