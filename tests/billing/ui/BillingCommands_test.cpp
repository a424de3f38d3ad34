// The bill windows behind the main window's commands, against the stand-in.

#include "../../core/OperatorSession.h"
#include "billing/ui/BillingCommands.h"
#include "billing/ui/BillEntryWindow.h"
#include "billing/ui/BillEntryForm.h"
#include "billing/ui/BillHeaderPanel.h"
#include "billing/ui/CustomerPopup.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

class BillingCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.login(1);
        createSharedResources(op.home.path());
        main = std::make_unique<MainWindow>();
        new MainSessionCommands(main.get());
        commands = new MainMenuCommands(main.get());
        commands->info = [this](const QString &t) { infos << t; };
        ConnectBillingCommands(*commands);
        main->show();
    }
    void TearDown() override
    {
        main->UpgradeStarted = true;
        main.reset();
        destroySharedResources();
    }

    BillEntryWindow *entry() const { return dynamic_cast<BillEntryWindow *>(main->billEntryChild.data()); }

    OperatorSession op;
    std::unique_ptr<MainWindow> main;
    MainMenuCommands *commands = nullptr;
    QStringList infos;
};

TEST_F(BillingCommandsTest, BillEntryIsOneChildThatTheHandOverFills)
{
    commands->run(QStringLiteral("billing.entry"));
    commands->run(QStringLiteral("billing.entry"));
    ASSERT_TRUE(entry());
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(main->tabBar()->count(), 1);
    EXPECT_EQ(main->tabBar()->tabText(0), BillEntryCaption());

    // 转入开单: a new bill for the customer handed over.
    Session().NewBillCustomerCode = QStringLiteral("KH0020");
    commands->OpenBillEntryWith(MainMenuCommands::BillEntryStart::NewBillForCustomer);
    EXPECT_EQ(entry()->form()->header().fields().customerNo->currentText(), QStringLiteral("KH0020"));

    // 复制单据 of a stored bill, with bill entry closed first: it opens again.
    ASSERT_TRUE(FetchDataSet(0, "ss_sale", "saleid,companyno", "saleid asc", 1, "saleid=1"));
    const QString code = Session().LastDataSet.text("companyno");
    main->CloseAllChildren();
    ASSERT_FALSE(entry());
    Session().CopySaleId = 1;
    commands->OpenBillEntryWith(MainMenuCommands::BillEntryStart::CopyBill);
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->form()->header().fields().customerNo->currentText(), code);
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
}

TEST_F(BillingCommandsTest, TheFeeConfigurationLinkRunsTheMainWindowsCommand)
{
    commands->run(QStringLiteral("billing.entry"));
    ASSERT_TRUE(entry() && entry()->form()->openFeeConfig);
    // Not an administrator: the command's own refusal, no dialog.
    Session().OperatorRole = QStringLiteral("收款人");
    entry()->form()->openFeeConfig();
    EXPECT_EQ(infos, QStringList{MainMenuCommands::AdministratorRefusal()});
    infos.clear();
    commands->run(QStringLiteral("tools.printStyles"));
    EXPECT_EQ(infos, QStringList{MainMenuCommands::AdministratorRefusal()});
}

} // namespace
