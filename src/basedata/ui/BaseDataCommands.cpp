#include "BaseDataCommands.h"

#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"
#include "CustomerCategoriesWindow.h"
#include "DepartmentsWindow.h"
#include "DictionaryWindow.h"
#include "StaffListWindow.h"

void ConnectBaseDataCommands(MainMenuCommands &commands)
{
    commands.setOpener(QStringLiteral("basedata.dictionary"), [](MainWindow &main) {
        DictionaryWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.departments"), [](MainWindow &main) {
        DepartmentsWindow window(&main);
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.customerCategories"), [](MainWindow &main) {
        CustomerCategoriesWindow window(&main);
        window.setWindowTitle(QStringLiteral("客户分类"));
        window.m_mode = CustomerCategoriesWindow::Mode::Manage;
        window.m_table = QStringLiteral("aa_companytype");
        window.m_keyColumn = QStringLiteral("companytypeid");
        window.exec();
        return 0;
    });
    commands.setOpener(QStringLiteral("basedata.staff"), [](MainWindow &main) {
        main.OpenChild(StaffListWindow::Caption(), []() -> QWidget * { return new StaffListWindow; });
        return 0;
    });
}
