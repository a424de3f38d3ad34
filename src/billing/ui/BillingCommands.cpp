/*
 * Registers the openers for bill entry and print styles with the main menu, and the hand-over that
 * copies a bill or starts one for a customer. Opening bill entry passes OpenChild a factory that
 * builds the window and connects it to the menu, the import opener and the session's operator
 * change.
 */
#include "BillingCommands.h"

#include "PrintStylesDialog.h"
#include "BillEntryWindow.h"
#include "BillEntryForm.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"

#include <QPointer>

namespace {
// A function-local static is built on first use, so the opener can be set at any point of
// start-up. It is empty until then.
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
    // The lambdas below can outlive the menu object, so they hold a QPointer, which turns null
    // when it is destroyed.
    QPointer<MainMenuCommands> menu(&commands);
    commands.setOpener(QStringLiteral("billing.entry"), [menu](MainWindow &main) {
        main.OpenChild(BillEntryCaption(), [&main, menu]() -> QWidget * {
            auto *entry = new BillEntryWindow;
            // The link under the grid runs the main window's 录入费用配置.
            entry->form()->openFeeConfig = [menu] {
                if (menu)
                    menu->run(QStringLiteral("tools.entryFees"));
            };
            // Read while the window is being built, so an opener set later does not reach a window
            // that already exists.
            if (billImportOpener())
                entry->setBillImport(billImportOpener());
            main.billEntryChild = entry;
            // A bill in the making shows the operator who will save it.
            if (MainSessionCommands *session = MainSessionCommands::of(&main))
                session->operatorChanged = [entry = QPointer<BillEntryWindow>(entry)] {
                    // The session keeps this hook after the window is gone; the QPointer makes it
                    // do nothing then.
                    if (entry)
                        entry->form()->followOperator();
                };
            return entry;
        }, true);
        return 0;
    });
    commands.setOpener(QStringLiteral("tools.printStyles"), [](MainWindow &main) {
        PrintStylesDialog dialog(sharedResources().ConfigQuery3, Session().AppDir, &main);
        dialog.exec();
        return 0;
    });
    commands.setBillEntryHandOver([](QWidget *billEntry, MainMenuCommands::BillEntryStart start) {
        auto *entry = dynamic_cast<BillEntryWindow *>(billEntry);
        // A null pointer or a widget of another type ends the hand-over without effect.
        if (!entry)
            return;
        if (start == MainMenuCommands::BillEntryStart::CopyBill)
            entry->copyBill();
        else
            entry->startBillFor(Session().NewBillCustomerCode);
    });
}
