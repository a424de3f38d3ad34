// The base-data windows behind the main window's commands, against the stand-in.

#include "../../core/OperatorSession.h"
#include "basedata/ui/BaseDataCommands.h"
#include "basedata/ui/DictionaryWindow.h"
#include "basedata/ui/DepartmentsWindow.h"
#include "basedata/ui/CustomerCategoriesWindow.h"
#include "core/SharedResources.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"
#include "core/ui/ServerListView.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs menu commands against a real MainWindow and records what they open. start() logs a staff
// member in, builds the window and connects the commands; runAndClose() then triggers one command
// and copies the modal window's title, owner and row count into the fixture before closing it.
// Notices go to infos, so a test can tell a refusal from an opened window.
class BaseDataCommandsTest : public ::testing::Test
{
protected:
    void start(int staff)
    {
        op.login(staff);
        createSharedResources(op.home.path());
        main = std::make_unique<MainWindow>();
        new MainSessionCommands(main.get());
        commands = new MainMenuCommands(main.get());
        commands->info = [this](const QString &t) { infos << t; };
        ConnectBaseDataCommands(*commands);
        main->show();
        // What the main window says on its own show is not these commands' business.
        infos.clear();
    }
    void TearDown() override
    {
        // main is null if start() never built it. The window goes before the shared resources that
        // were created ahead of it.
        if (main) {
            main->UpgradeStarted = true;
            main.reset();
            destroySharedResources();
        }
    }

    // Runs the command; the modal window it opens is looked at and closed.
    void runAndClose(const QString &item)
    {
        // Queued before run(), because run() does not return while the modal window is open; that
        // window's event loop fires the timer, and closing the window lets run() return.
        QTimer::singleShot(0, main.get(), [this] {
            QWidget *shown = QApplication::activeModalWidget();
            // Leaves opened untouched, so a test sees that no modal window was up.
            if (!shown)
                return;
            opened = shown;
            title = shown->windowTitle();
            owner = shown->parentWidget();
            if (auto *dictionary = qobject_cast<DictionaryWindow *>(shown))
                rows = dictionary->listView()->rowCount();
            else if (auto *departments = qobject_cast<DepartmentsWindow *>(shown))
                rows = departments->m_listView->rowCount();
            else if (auto *tree = qobject_cast<CustomerCategoriesWindow *>(shown))
                rows = tree->m_tree->topLevelItemCount();
            shown->close();
        });
        commands->run(item);
    }

    OperatorSession op;
    std::unique_ptr<MainWindow> main;
    MainMenuCommands *commands = nullptr;
    QStringList infos;
    QWidget *opened = nullptr;
    QWidget *owner = nullptr;
    QString title;
    // No real count is -1, so a window of an unexpected type differs from an empty list.
    int rows = -1;
};

TEST_F(BaseDataCommandsTest, EachCommandOpensItsModalWindowOverTheMainWindow)
{
    start(1);
    struct Case {
        const char *item, *title;
        int rows;
    } cases[] = {{"basedata.dictionary", "系统字典", 4}, {"basedata.departments", "部门目录", 5}, {"basedata.customerCategories", "客户分类", 3}};
    for (const Case &c : cases) {
        ASSERT_TRUE(commands->hasOpener(c.item)) << c.item;
        // Reset each round, or the previous command's results could satisfy the checks.
        opened = owner = nullptr;
        rows = -1;
        runAndClose(c.item);
        ASSERT_NE(opened, nullptr) << c.item;
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(owner, main.get());
        EXPECT_EQ(rows, c.rows) << c.item;
    }
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
}

TEST_F(BaseDataCommandsTest, TheMenuRefusesBeforeAnyWindowOpens)
{
    start(2);   // 张明 may browse the dictionary only
    runAndClose("basedata.departments");
    EXPECT_EQ(opened, nullptr);
    // One notice, naming the refused window.
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].contains("部门目录")) << infos[0].toStdString();
    // The same login still opens the dictionary, so the refusal depends on the command.
    runAndClose("basedata.dictionary");
    EXPECT_NE(opened, nullptr);
}

} // namespace
