#include "BillingCommands.h"

#include "TForm_PR_PrintConfig.h"
#include "TForm_SS_Sale.h"
#include "TFrame_SS_Sale_HideDetail1.h"
#include "core/SessionState.h"
#include "core/TShareDM1.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/TForm_main.h"

#include <QPointer>

namespace {
std::function<void(QWidget *)> &billImportOpener()
{
    static std::function<void(QWidget *)> open;
    return open;
}
} // namespace

void SetBillImportOpener(std::function<void(QWidget *owner)> open)
{
    billImportOpener() = std::move(open);
}

void ConnectBillingCommands(MainMenuCommands &commands)
{
    QPointer<MainMenuCommands> menu(&commands);
    commands.setOpener(QStringLiteral("N19"), [menu](TForm_main &main) {
        main.OpenChild(BillEntryCaption(), [&main, menu]() -> QWidget * {
            auto *entry = new TForm_SS_Sale;
            // The link under the grid runs the main window's 录入费用配置.
            entry->frame()->openFeeConfig = [menu] {
                if (menu)
                    menu->run(QStringLiteral("N29"));
            };
            if (billImportOpener())
                entry->setBillImport(billImportOpener());
            main.BillEntryForm = entry;
            return entry;
        }, true);
        return 0;
    });
    commands.setOpener(QStringLiteral("N160"), [](TForm_main &main) {
        TForm_PR_PrintConfig dialog(ShareDM1().ConfigQuery3, Session().AppDir, &main);
        dialog.exec();
        return 0;
    });
    commands.setBillEntryHandOver([](QWidget *billEntry, int action) {
        auto *entry = dynamic_cast<TForm_SS_Sale *>(billEntry);
        if (!entry)
            return;
        if (action == 0)
            entry->copyBill();
        else
            entry->startBillFor(Session().NewBillCustomerCode);
    });
}
