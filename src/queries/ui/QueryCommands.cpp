/*
 * Registers openers that show the bill query, bill summary and bill detail windows as children of
 * the main window, each under its own caption.
 */
#include "QueryCommands.h"

#include "BillDetailReportWindow.h"
#include "BillQueryWindow.h"
#include "BillSummaryReportWindow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"

#include <QPointer>

void ConnectQueryCommands(MainMenuCommands &commands)
{
    // The bill query window keeps this pointer in its callback and could outlive the commands
    // object; QPointer then turns null and the copy request does nothing.
    QPointer<MainMenuCommands> menu(&commands);
    commands.setOpener(QStringLiteral("queries.billQuery"), [menu](MainWindow &main) {
        main.OpenChild(BillQueryWindow::Caption(), [menu]() -> QWidget * {
            auto *window = new BillQueryWindow;
            window->openBillEntryCopy = [menu] {
                if (menu)
                    menu->OpenBillEntryWith(MainMenuCommands::BillEntryStart::CopyBill);
            };
            return window;
        });
        return 0;
    });
    commands.setOpener(QStringLiteral("queries.billSummary"), [](MainWindow &main) {
        main.OpenChild(BillSummaryReportWindow::Caption(), []() -> QWidget * { return new BillSummaryReportWindow; });
        return 0;
    });
    commands.setOpener(QStringLiteral("queries.billDetail"), [](MainWindow &main) {
        main.OpenChild(BillDetailReportWindow::Caption(), []() -> QWidget * { return new BillDetailReportWindow; });
        return 0;
    });
}
