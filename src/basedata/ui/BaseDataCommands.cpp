#include "BaseDataCommands.h"

#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "CustomerCategoriesWindow.h"
#include "DepartmentsWindow.h"
#include "DictionaryWindow.h"

void ConnectBaseDataCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("N24"), [](MainWindow &main) {
        DictionaryWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("N34"), [](MainWindow &main) {
        DepartmentsWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("N51"), [](MainWindow &main) {
        CustomerCategoriesWindow window(&main);
        window.setWindowTitle(QStringLiteral("客户分类"));
        window.m_mode = CustomerCategoriesWindow::Mode::Manage;
        window.m_table = QStringLiteral("aa_companytype");
        window.m_keyColumn = QStringLiteral("companytypeid");
        window.exec();
        return 0;
    });
}
