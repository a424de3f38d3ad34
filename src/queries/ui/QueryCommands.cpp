#include "QueryCommands.h"

#include "TForm_SS_Detail1.h"
#include "TForm_SS_History.h"
#include "TForm_SS_Total1.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/TForm_main.h"

#include <QPointer>

void ConnectQueryCommands(MainMenuCommands &commands)
{
    QPointer<MainMenuCommands> menu(&commands);
    commands.setOpener(QStringLiteral("N20"), [menu](TForm_main &main) {
        main.OpenChild(TForm_SS_History::Caption(), [menu]() -> QWidget * {
            auto *window = new TForm_SS_History;
            window->openBillEntryCopy = [menu] {
                if (menu)
                    menu->OpenBillEntryWith(0);
            };
            return window;
        });
        return 0;
    });
    commands.setOpener(QStringLiteral("N22"), [](TForm_main &main) {
        main.OpenChild(TForm_SS_Total1::Caption(), []() -> QWidget * { return new TForm_SS_Total1; });
        return 0;
    });
    commands.setOpener(QStringLiteral("N23"), [](TForm_main &main) {
        main.OpenChild(TForm_SS_Detail1::Caption(), []() -> QWidget * { return new TForm_SS_Detail1; });
        return 0;
    });
}
