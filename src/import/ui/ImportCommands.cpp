#include "ImportCommands.h"

#include "BillImportWizard.h"
#include "CustomerImportWizard.h"
#include "billing/ui/BillingCommands.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"

void ConnectImportCommands(MainMenuCommands &commands)
{
    // 数据导入: the menu has checked the administrator and holds the timers.
    commands.setOpener(QStringLiteral("system.dataImport"), [](MainWindow &main) {
        CustomerImportWizard wizard(&main);
        wizard.setImportKind(ImportKind::Customers);
        wizard.exec();
        return 0;
    });
    // 批量导入收据 of bill entry: no right of its own, the timers keep running.
    SetBillImportOpener([](QWidget *owner) {
        BillImportWizard wizard(owner);
        wizard.setImportKind(ImportKind::Bills);
        wizard.exec();
    });
}
