// 交费提醒 and 客户目录 behind the main window's commands, against the
// stand-in with the demo account set (customers due in the past, within and
// beyond the look-ahead days, and without a next date).

#include "../../core/OperatorSession.h"
#include "basedata/CustomerFilters.h"
#include "basedata/ui/BaseDataCommands.h"
#include "basedata/ui/CustomerListWindow.h"
#include "basedata/ui/CustomerRows.h"
#include "basedata/ui/PaymentRemindersWindow.h"
#include "billing/ui/BillEntryForm.h"
#include "billing/ui/BillHeaderPanel.h"
#include "billing/ui/CustomerPopup.h"
#include "billing/ui/BillEntryWindow.h"
#include "billing/ui/BillingCommands.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"
#include "core/ui/ServerListView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs the main window's commands on a real MainWindow, wired to the billing and base data
// commands, and checks the reminder windows, the customer list and the bill entry they lead to.
// SetUp logs in first, because the shared resources take their path from the login, and builds the
// window last; TearDown goes the other way round. Windows opened by a command are found again as
// children of main. The expected row count comes from the menu caption, so menu and list are held
// against each other.
class PaymentRemindersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.login(1);
        // The look-ahead days of the demo account set.
        Session().ReminderDaysAhead = 7;
        createSharedResources(op.home.path());
        main = std::make_unique<MainWindow>();
        new MainSessionCommands(main.get());
        commands = new MainMenuCommands(main.get());
        commands->prompts.info = [this](const QString &t) { infos << t; };
        ConnectBillingCommands(*commands);
        ConnectBaseDataCommands(*commands);
        main->show();
    }
    void TearDown() override
    {
        // The reminder windows go while main still stands, as they are looked up through it. The
        // list is a copy, so a delete does not disturb the loop.
        for (PaymentRemindersWindow *w : reminders())
            delete w;
        main->UpgradeStarted = true;
        main.reset();
        destroySharedResources();
    }

    QList<PaymentRemindersWindow *> reminders() const { return main->findChildren<PaymentRemindersWindow *>(); }
    BillEntryWindow *entry() const { return dynamic_cast<BillEntryWindow *>(main->billEntryChild.data()); }
    // Takes the count out of the menu caption: 交费提醒(12) gives 12. A caption without a number in
    // brackets fails the check and yields 0, because the empty capture converts to 0.
    int counter() const
    {
        const QString caption = commands->action(QStringLiteral("billing.paymentReminders"))->text();
        const auto m = QRegularExpression(QStringLiteral("^交费提醒\\((\\d+)\\)$")).match(caption);
        EXPECT_TRUE(m.hasMatch()) << caption.toStdString();
        return m.captured(1).toInt();
    }

    OperatorSession op;
    std::unique_ptr<MainWindow> main;
    MainMenuCommands *commands = nullptr;
    QStringList infos;
};

TEST_F(PaymentRemindersTest, ListsTheDueCustomersTheCounterCounts)
{
    commands->RefreshReminderCount();
    const int counted = counter();
    // With nobody due, an empty list would match the counter and the order checks below would
    // never run.
    ASSERT_GT(counted, 0);

    commands->run(QStringLiteral("billing.paymentReminders"));
    commands->run(QStringLiteral("billing.paymentReminders"));
    ASSERT_EQ(reminders().size(), 2);   // a new window at every click
    PaymentRemindersWindow *w = reminders().first();
    EXPECT_TRUE(w->isWindow());
    ServerListView *list = w->m_list;
    EXPECT_EQ(list->rowCount(), counted);
    EXPECT_EQ(w->m_list->m_fields.left(19), QStringLiteral("companyid,tablecode"));

    // Earliest due first, and every one due by the look-ahead days.
    const QDate last = QDate::currentDate().addDays(Session().ReminderDaysAhead);
    int nextColumn = -1;
    for (size_t c = 0; c < w->m_list->m_columns.size(); ++c)
        if (w->m_list->m_columns[c].colname == QLatin1String("nextdate"))
            nextColumn = int(c);
    ASSERT_GE(nextColumn, 0);
    QString prior;
    for (int i = 0; i < list->rowCount(); ++i) {
        // Ten characters keep the yyyy-MM-dd part and drop a time of day. Such texts sort like
        // their dates, 09-30 before 10-01 within a year, so comparing prior with next as strings
        // checks the order; the empty prior passes the first row.
        const QString next = list->text(list->rowAt(i), nextColumn).left(10);
        ASSERT_FALSE(next.isEmpty());
        EXPECT_LE(QDate::fromString(next, Qt::ISODate), last);
        EXPECT_LE(prior, next);
        prior = next;
    }
    // 总记录, 当前行 and 已勾选 under the list, the last following the ticks.
    EXPECT_EQ(list->panelText(0), QStringLiteral("总记录：%1").arg(counted));
    EXPECT_EQ(list->panelText(2), QStringLiteral("已勾选：0"));
    list->setChecked(list->rowAt(0), true);
    list->setChecked(list->rowAt(1), true);
    EXPECT_EQ(list->panelText(2), QStringLiteral("已勾选：2"));
    list->uncheckAll();
    EXPECT_EQ(list->panelText(2), QStringLiteral("已勾选：0"));

    // A customer newly due shows in both after a refresh.
    op.writeServerData(QStringLiteral("aa_company"), QStringLiteral("nextdate=convert(nvarchar,getdate(),23)"),
                       QStringLiteral("nextdate is null and tablecode=(select min(tablecode) from aa_company where nextdate is null)"));
    // The update gives today's date to one customer without a next date, the one with the lowest
    // tablecode. Today lies within the 7 days ahead, so the count grows by exactly one; the open
    // list is brought up to date by its own load.
    commands->RefreshReminderCount();
    EXPECT_EQ(counter(), counted + 1);
    w->m_list->load();
    EXPECT_EQ(list->rowCount(), counted + 1);
}

// A grid without a single column row, on the server or here, is told as a
// failed read is: the list would otherwise look like one without customers.
TEST_F(PaymentRemindersTest, ListsWithoutAnyColumnRowSayWhyTheyAreEmpty)
{
    // open builds a window whose messages go into the given list, and list gets the view back out
    // of it. The windows travel as QWidget so that one table holds both types; the static_cast
    // needs both functions of a case to name the same class.
    struct Case {
        const char *name;
        QString grid;
        std::function<std::unique_ptr<QWidget>(QStringList &infos)> open;
        std::function<ServerListView *(QWidget *)> list;
    };
    const std::vector<Case> cases{
        {"客户目录", QStringLiteral("客户目录查询主表"),
         [](QStringList &told) {
             auto w = std::make_unique<CustomerListWindow>();
             w->prompts.info = [&told](const QString &t) { told << t; };
             return std::unique_ptr<QWidget>(std::move(w));
         },
         [](QWidget *w) { return static_cast<CustomerListWindow *>(w)->m_list; }},
        {"交费提醒", QStringLiteral("交费提醒查询主表"),
         [](QStringList &told) {
             auto w = std::make_unique<PaymentRemindersWindow>();
             w->prompts.info = [&told](const QString &t) { told << t; };
             return std::unique_ptr<QWidget>(std::move(w));
         },
         [](QWidget *w) { return static_cast<PaymentRemindersWindow *>(w)->m_list; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        op.deleteServerData(QStringLiteral("xt_lvcfg"), QStringLiteral("gridname = '%1'").arg(c.grid));
        // The column rows are deleted on the server and in the local g_config, or the window could
        // still find columns in the one left.
        sharedResources().ConfigQuery1.exec(QStringLiteral("delete from g_config where gridname = ?"), {c.grid});
        // Declared before the window, whose info prompt refers to it, so that it outlives the
        // window.
        QStringList told;
        const std::unique_ptr<QWidget> window = c.open(told);
        window->show();
        ServerListView *list = c.list(window.get());
        EXPECT_FALSE(list->hasColumns());
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_EQ(told, QStringList{ServerListView::NoColumnsMessage(c.grid)});
        EXPECT_EQ(list->failureNote(), QStringLiteral("表格列配置中没有要显示的列"));
    }
    // The loop compares with whatever NoColumnsMessage returns and would accept another wording;
    // the text itself is pinned here.
    EXPECT_EQ(
        ServerListView::NoColumnsMessage(QStringLiteral("客户目录查询主表")),
        QStringLiteral(
            "表格列配置【客户目录查询主表】中没有要显示的列，列表无法显示！\r\n建议：请管理员在表格列配置中设置要显示的列。"));
}

TEST_F(PaymentRemindersTest, StartBillHandsTheCustomerToBillEntry)
{
    commands->run(QStringLiteral("billing.paymentReminders"));
    ASSERT_EQ(reminders().size(), 1);
    PaymentRemindersWindow *w = reminders().first();
    ASSERT_GT(w->m_list->rowCount(), 2);
    // The third row, not the first, so that a hand-over ignoring the selection would be noticed.
    // The code is read first because startBillForSelected gets rid of the window and its list.
    w->m_list->selectRow(w->m_list->rowAt(2));
    const QString code = CustomerRowKey(*w->m_list, w->m_list->rowAt(2), CustomerKey::Tablecode);
    ASSERT_FALSE(code.isEmpty());
    w->startBillForSelected();
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->form()->header().fields().customerNo->currentText(), code);
    // The window goes by a deferred delete, which would otherwise wait for an event loop. w must
    // not be used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reminders().isEmpty());
}

// Esc closes the window from wherever the focus is in it: right after it
// opens and after a click into the list.
TEST_F(PaymentRemindersTest, EscClosesTheWindowJustOpenedOrFromTheList)
{
    // The second pass finds a single window only if the first pass closed its own, so the size
    // check covers that too.
    for (const bool clickList : {false, true}) {
        SCOPED_TRACE(clickList ? "list clicked" : "just opened");
        commands->run(QStringLiteral("billing.paymentReminders"));
        ASSERT_EQ(reminders().size(), 1);
        QPointer<PaymentRemindersWindow> w = reminders().first();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        ASSERT_GT(w->m_list->rowCount(), 1);
        if (clickList) {
            QTreeView *tree = w->m_list->m_tree;
            // Indexes count from 0, so this is the second row. visualRect answers in viewport
            // coordinates, hence the click on the viewport.
            const QRect row = tree->visualRect(tree->model()->index(1, 1));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 10000));
        }
        // The key goes to the widget holding the focus, as a real key press would. The check on
        // its window makes sure that this is the reminder window, since main is open as well.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        ASSERT_EQ(focused->window(), w.data()) << focused->metaObject()->className();
        QTest::keyClick(focused, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(reminders().isEmpty());
    }
}

TEST_F(PaymentRemindersTest, BatchSmsGoesToTheAttachedSender)
{
    commands->run(QStringLiteral("billing.paymentReminders"));
    PaymentRemindersWindow *w = reminders().first();
    w->prompts.info = [this](const QString &t) { infos << t; };
    w->sendReminderSms();
    EXPECT_EQ(infos, QStringList{MainMenuCommands::NotAvailableText()});

    std::vector<qint64> sent;
    // Takes the place of a real sender and keeps the customer ids it is handed. It writes to the
    // local sent, so it is detached again before the ids are checked.
    SetCustomerBatchSms([&](QWidget *, const std::vector<qint64> &ids) { sent = ids; });
    commands->run(QStringLiteral("billing.paymentReminders"));
    PaymentRemindersWindow *second = nullptr;
    for (PaymentRemindersWindow *r : reminders())
        if (r != w)
            second = r;
    ASSERT_TRUE(second);
    second->sendReminderSms();
    SetCustomerBatchSms({});
    // No row was ticked, so the one id is that of the selected row.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], CustomerRowId(*second->m_list, second->m_list->selectedRow(), CustomerKey::CompanyId));
}

// Unlike the reminders, where two runs give two windows, a second run here must leave a single
// one.
TEST_F(PaymentRemindersTest, CustomerListIsOneChild)
{
    commands->run(QStringLiteral("basedata.customers"));
    commands->run(QStringLiteral("basedata.customers"));
    const auto lists = main->findChildren<CustomerListWindow *>();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_GT(lists.first()->m_list->rowCount(), 0);
}

} // namespace
