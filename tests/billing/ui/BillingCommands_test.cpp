// The bill windows behind the main window's commands, against the stand-in.

#include "../../core/OperatorSession.h"
#include "billing/ui/BillingCommands.h"
#include "billing/ui/BillEntryWindow.h"
#include "billing/ui/BillEntryForm.h"
#include "billing/ui/BillHeaderPanel.h"
#include "billing/ui/CustomerPopup.h"
#include "billing/ui/FeeGrid.h"
#include "core/DataFetch.h"
#include "core/LoginRules.h"
#include "core/SharedResources.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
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
        commands->prompts.info = [this](const QString &t) { infos << t; };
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

    // Bill entry open, its boxes answered by the test, a customer's bill
    // typed in up to 户名.
    BillEntryForm *openBillEntryWithABill()
    {
        commands->run(QStringLiteral("billing.entry"));
        BillEntryForm *f = entry() ? entry()->form() : nullptr;
        if (!f)
            return nullptr;
        f->info = [this](const QString &t) { infos << t; };
        f->confirm = [](const QString &) { return true; };
        f->focusCustomer();
        QLineEdit *customer = f->header().fields().customerNo->lineEdit();
        QTest::keyClicks(customer, QStringLiteral("KH0012"));
        QTest::keyClick(customer, Qt::Key_Return);
        return f;
    }

    static rpc::DataSet StoredBill(int saleId)
    {
        auto fetched = FetchDataSet(0, "ss_sale", "*", "saleid asc", 1, QStringLiteral("saleid=%1").arg(saleId));
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        return fetched ? std::move(fetched).value() : rpc::DataSet();
    }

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
    auto fetched = FetchDataSet(0, "ss_sale", "saleid,companyno", "saleid asc", 1, "saleid=1");
    ASSERT_TRUE(fetched);
    const QString code = fetched->text("companyno");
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

// 单据录入 never closes by itself: the MDI close button (and Ctrl+F4, which
// close the same way) and 关闭当前窗体 leave it open with its bill, without
// a question; only the main window closing its children takes it away.
TEST_F(BillingCommandsTest, BillEntryClosesOnlyWithTheMainWindowsChildren)
{
    BillEntryForm *f = openBillEntryWithABill();
    ASSERT_TRUE(f);
    const QString customer = f->header().fields().customerName->text();
    ASSERT_FALSE(customer.isEmpty());
    QMdiSubWindow *frame = main->mdiArea()->subWindowList().value(0);
    ASSERT_TRUE(frame);

    EXPECT_FALSE(frame->close());
    main->CloseActiveChild();
    QApplication::processEvents();
    ASSERT_TRUE(entry());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(main->tabBar()->count(), 1);
    EXPECT_EQ(f->header().fields().customerName->text(), customer);
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();

    main->CloseAllChildren();
    QApplication::processEvents();
    EXPECT_FALSE(entry());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(main->tabBar()->count(), 0);
}

// Alt and a command's letter run that command of the frame while the
// operator is in bill entry, although the menu 系统(&S) has the letter S:
// no menu opens and the command runs at the first press, for every command
// of the frame.
TEST_F(BillingCommandsTest, TheFramesAcceleratorsWinOverTheMenusWhileBillEntryIsActive)
{
    BillEntryForm *f = openBillEntryWithABill();
    ASSERT_TRUE(f);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    int previewed = 0;
    f->printPreview = [&](int saleId, int) { previewed = saleId; };
    const BillEntryCommands &c = f->commands();
    struct Case {
        Qt::Key key;
        QPushButton *command;
    };
    for (const Case &k : {Case{Qt::Key_S, c.save}, Case{Qt::Key_O, c.preview}, Case{Qt::Key_N, c.newBill}}) {
        SCOPED_TRACE(k.command->text().toStdString());
        QSignalSpy clicked(k.command, &QPushButton::clicked);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && f->isAncestorOf(focus));
        QTest::keyClick(focus, k.key, Qt::AltModifier);
        // A button's own accelerator clicks it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }, 60000));
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (k.command == c.save) {
            EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
            EXPECT_GT(f->saleId(), 0);
        }
    }
    EXPECT_GT(previewed, 0);
    EXPECT_EQ(f->saleId(), 0);   // 新单 started the next bill
    EXPECT_EQ(f->header().fields().customerNo->currentText(), QString());
}

// After 更换操作员 the bill in the making shows the operator its save
// records: 开单人, the default 收款人 and 业务部门 become the new operator's,
// whose rights then govern the fields, and the stored bill says the same.
TEST_F(BillingCommandsTest, AfterAChangeOfOperatorTheBillShowsTheOperatorItRecords)
{
    BillEntryForm *f = openBillEntryWithABill();
    ASSERT_TRUE(f);
    const BillHeaderFields &h = f->header().fields();
    ASSERT_EQ(h.issuer->text(), QStringLiteral("admin"));
    ASSERT_EQ(h.payee->currentText(), QStringLiteral("admin"));
    ASSERT_TRUE(h.payee->isEnabled());

    MainSessionCommands *session = MainSessionCommands::of(main.get());
    ASSERT_TRUE(session);
    session->runLogin = [](LoginMode mode) {
        SessionState &s = Session();
        const LoginReply reply =
            ReadLoginReply(s.Proxy->XT_LoginUser(LoginRequest(mode, 2, QStringLiteral("demo123"), s)).value());
        EXPECT_TRUE(reply.accepted) << reply.message.toStdString();
        s.OperatorId = 2;
        s.OperatorName = QStringLiteral("张明");
        s.OperatorRole = reply.role;
        s.OperatorRights = reply.rights;
        s.OperatorDepartment = reply.department;
        s.LoggedIn = reply.accepted;
        return reply.accepted;
    };
    session->changeOperator();
    EXPECT_EQ(h.issuer->text(), QStringLiteral("张明"));
    EXPECT_EQ(h.payee->currentText(), QStringLiteral("张明"));
    EXPECT_FALSE(h.payee->isEnabled());   // 张明 may not choose another payee
    EXPECT_FALSE(h.department->isEnabled());
    EXPECT_EQ(h.department->currentText(), Session().OperatorDepartment);
    EXPECT_FALSE(Session().OperatorDepartment.isEmpty());

    f->commands().printAfterSave->setChecked(false);
    f->commands().save->click();
    ASSERT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
    ASSERT_GT(f->saleId(), 0);
    const rpc::DataSet bill = StoredBill(f->saleId());
    EXPECT_EQ(bill.text("opname"), h.issuer->text());
    EXPECT_EQ(bill.text("skrname"), QStringLiteral("张明"));
    EXPECT_EQ(bill.text("departmentname"), Session().OperatorDepartment);
}

} // namespace
