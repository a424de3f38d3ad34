#include "BaseDataCommands.h"

#include "DictionaryWindow.h"
#include "DepartmentsWindow.h"
#include "CustomerCategoriesWindow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainWindow.h"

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
        window.PickMode = 0;
        window.TreeTable = QStringLiteral("aa_companytype");
        window.TreeKey = QStringLiteral("companytypeid");
        window.exec();
        return 0;
    });
}
