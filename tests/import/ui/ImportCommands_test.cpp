// The import wizards behind 数据导入 and bill entry's 批量导入收据.

#include "../../core/OperatorSession.h"
#include "billing/ui/BillingCommands.h"
#include "billing/ui/BillEntryWindow.h"
#include "core/SharedResources.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"
#include "import/ui/ImportCommands.h"
#include "import/ui/ExcelImportWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the import commands against a real main window and checks which wizard opens, who may open
// it and whether the window's timers run meanwhile. Start builds the session, the shared
// resources, the window and its commands, in that order. The wizard is modal and blocks the call
// that opens it, so a test arms CloseWizardWhenShown first and triggers the command afterwards.
// The armed callback copies what it sees into this struct and leaves the wizard, and the test
// reads the copy once the command has returned.
struct Seen {
    bool shown = false;
    QString caption, entry;
    int kind = -1;
    QWidget *owner = nullptr;
    // Both start as true, so a test that expects stopped timers passes only if the callback really
    // ran and wrote false.
    bool mailTimer = true, lockTimer = true;
};

class ImportCommandsTest : public ::testing::Test
{
protected:
    void Start(int staffId)
    {
        op.login(staffId);
        createSharedResources(op.home.path());
        main = std::make_unique<MainWindow>();
        new MainSessionCommands(main.get());
        commands = new MainMenuCommands(main.get());
        commands->prompts.info = [this](const QString &t) { infos << t; };
        ConnectBillingCommands(*commands);
        ConnectImportCommands(*commands);
        main->show();
    }
    void TearDown() override
    {
        if (main) {
            main->UpgradeStarted = true;
            main.reset();
        }
        // The resources go after the window, the reverse of the order in Start.
        destroySharedResources();
    }

    // Looks at the modal wizard once it runs, then leaves it with 退出.
    void CloseWizardWhenShown()
    {
        // A zero timer fires in the next event loop to run, which is the wizard's own modal loop.
        // With the window as context, the callback is dropped if the window is destroyed first.
        QTimer::singleShot(0, main.get(), [this] {
            auto *w = qobject_cast<ExcelImportWizard *>(QApplication::activeModalWidget());
            // Without a modal wizard, seen keeps its defaults and shown stays false, which is what
            // the refusal test checks.
            if (!w)
                return;
            seen.shown = true;
            seen.caption = w->windowTitle();
            seen.entry = w->findChild<QComboBox *>(QStringLiteral("layoutBox"))->currentText();
            seen.kind = w->importKind();
            seen.owner = w->parentWidget();
            seen.mailTimer = main->m_heartbeatTimer->isActive();
            seen.lockTimer = main->m_idleLockTimer->isActive();
            w->findChild<QPushButton *>(QStringLiteral("exitButton"))->click();
        });
    }

    OperatorSession op;
    std::unique_ptr<MainWindow> main;
    MainMenuCommands *commands = nullptr;
    QStringList infos;
    Seen seen;
};

TEST_F(ImportCommandsTest, DataImportOpensTheCustomerWizardWithTheTimersStopped)
{
    Start(1);
    main->startTimers();
    ASSERT_TRUE(commands->hasOpener(QStringLiteral("system.dataImport")));
    CloseWizardWhenShown();
    commands->run(QStringLiteral("system.dataImport"));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("数据导入"));
    EXPECT_EQ(seen.entry, QStringLiteral("客户资料"));
    EXPECT_EQ(seen.kind, 1);
    EXPECT_EQ(seen.owner, main.get());
    EXPECT_FALSE(seen.mailTimer);
    EXPECT_FALSE(seen.lockTimer);
    // The timers run again once the command has returned, so they were stopped only while the
    // wizard was open.
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
    EXPECT_TRUE(main->m_idleLockTimer->isActive());
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(ImportCommandsTest, DataImportIsForAdministratorsOnly)
{
    Start(2);
    CloseWizardWhenShown();
    commands->run(QStringLiteral("system.dataImport"));
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(infos, QStringList{MainMenuCommands::AdministratorRefusal()});
}

TEST_F(ImportCommandsTest, BillEntrysButtonOpensTheBillWizard)
{
    Start(2);
    commands->run(QStringLiteral("billing.entry"));
    auto *entry = dynamic_cast<BillEntryWindow *>(main->billEntryChild.data());
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->m_billImportButton->isEnabled());
    main->startTimers();
    CloseWizardWhenShown();
    entry->m_billImportButton->click();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("导入收据"));
    EXPECT_EQ(seen.entry, QStringLiteral("水费收据资料1"));
    EXPECT_EQ(seen.kind, 0);
    EXPECT_EQ(seen.owner, entry);
    EXPECT_TRUE(seen.mailTimer);   // bill entry's import leaves the timers running
    EXPECT_TRUE(seen.lockTimer);
}

} // namespace
