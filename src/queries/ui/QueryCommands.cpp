#include "QueryCommands.h"

#include "TForm_SS_History.h"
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
}
