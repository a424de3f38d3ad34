// The advanced query dialog, the failed-records dialog, printing from the
// bill query and the 单据查询 command.

#include "../../core/OperatorSession.h"
#include "core/SharedResources.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"
#include "queries/BillQuery.h"
#include "queries/ui/QueryCommands.h"
#include "core/ui/ServerListView.h"
#include "queries/ui/OperationLogDialog.h"
#include "queries/ui/FailedRecordsDialog.h"
#include "queries/ui/AdvancedQueryDialog.h"
#include "queries/ui/BillQueryWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the script on the dialog of type D once it is the modal window, then
// closes it; returns whether it ever appeared.
template <typename D, typename Script>
class WhenModal
{
public:
    // Polls every 5 ms for a modal dialog of type D. The modal call blocks in its own event loop,
    // where the timer still fires, so the watcher must exist before that call. The lambda holds
    // this, so the object must not move.
    explicit WhenModal(Script script) : m_script(script)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null both when nothing is modal and when another type of dialog is,
            // and in either case the timer simply tries again.
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the script runs, so a script that lets events through cannot be
            // entered a second time.
            m_timer.stop();
            seen = true;
            m_script(*dialog);
            // A script may have closed the dialog itself. If not, it is rejected here, since the
            // blocking call would otherwise never return.
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    bool seen = false;

private:
    Script m_script;
    QTimer m_timer;
};
template <typename D, typename Script>
std::unique_ptr<WhenModal<D, Script>> whenModal(Script script)
{
    // Built on the heap so that its address stays fixed for the timer's lambda. The caller names
    // the dialog type, and the script type is deduced.
    return std::make_unique<WhenModal<D, Script>>(script);
}

// The clause the dialog should produce for the default bill date, with both ends included. On the
// 17th of May it runs from 05-01 to 05-17. It starts with " and " so that it can follow " 1=1 ".
QString MonthRange()
{
    const QDate today = QDate::currentDate();
    const QString first = QDate(today.year(), today.month(), 1).toString("yyyy-MM-dd");
    const QString last = today.toString("yyyy-MM-dd");
    return " and convert(nvarchar,a.billdate,23)>='" + first + "' and convert(nvarchar,a.billdate,23)<='" + last + "'";
}

class QueryDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.login(1);
        // Dialogs and windows are locals of the tests, so they are gone before TearDown destroys
        // these resources.
        createSharedResources(op.home.path());
    }
    void TearDown() override { destroySharedResources(); }

    OperatorSession op;
};

TEST_F(QueryDialogs, AdvancedQueryStartsFromTheDefaultsAndComposesOnConfirm)
{
    {
        AdvancedQueryDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "高级查询");
        EXPECT_EQ(dialog.size(), QSize(556, 387));
        EXPECT_TRUE(dialog.m_rangeChecks[RangeBillDate]->isChecked());
        EXPECT_FALSE(dialog.m_rangeChecks[RangeAuditDate]->isChecked());
        EXPECT_TRUE(dialog.m_stateCheck->isChecked());
        EXPECT_EQ(dialog.m_stateBox->currentText(), "全部业务");
        EXPECT_EQ(dialog.m_toEdits[RangeVoidDate]->date(), QDate::currentDate());
        // The ranges that are not ticked are also preset, from the first of the month to today, so
        // ticking one gives a usable range at once.
        EXPECT_EQ(dialog.m_fromEdits[RangeAuditDate]->date().day(), 1);
        EXPECT_TRUE(dialog.m_resultWhere.isEmpty());
        dialog.m_okButton->click();
        // The clause is composed on confirm and was empty before. " 1=1 " lets each condition
        // begin with "and", and the choice of all states turns into a.saleid>0, which names no
        // state.
        EXPECT_EQ(dialog.m_resultWhere, " 1=1 " + MonthRange() + " and a.saleid>0");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        // Ticked with typed texts: a quote doubled, an empty text left out.
        AdvancedQueryDialog dialog;
        dialog.m_textChecks[CondCompanyName]->setChecked(true);
        dialog.combo(CondCompanyName)->setEditText("O'Neil");
        dialog.m_textChecks[CondBillCode]->setChecked(true);
        // The position in the box is not the state number: entry 3 stands for billstate=2.
        dialog.m_stateBox->setCurrentIndex(3);
        dialog.confirm();
        EXPECT_EQ(dialog.m_resultWhere, " 1=1 " + MonthRange() + " and (a.companyname like '%O''Neil%') and a.billstate=2");
    }
    {
        // Cancelled after ticking: nothing.
        AdvancedQueryDialog dialog;
        dialog.m_textChecks[CondPayee]->setChecked(true);
        dialog.m_cancelButton->click();
        // An empty result is how a caller can tell a cancelled dialog from a confirmed one, which
        // holds at least " 1=1 ".
        EXPECT_TRUE(dialog.m_resultWhere.isEmpty());
    }
}

TEST_F(QueryDialogs, DropDownListsAreReadOnTheirFirstDropDownAndAgainAfterAFailure)
{
    AdvancedQueryDialog dialog;
    dialog.show();
    QComboBox *payee = dialog.combo(CondPayee);
    ASSERT_TRUE(payee);
    // Nothing is read while the dialog opens. The list is filled by the first showPopup().
    EXPECT_EQ(payee->count(), 0);
    EXPECT_EQ(payee->maxVisibleItems(), 20);
    EXPECT_FALSE(payee->completer());
    payee->setEditText("张");
    payee->showPopup();
    payee->hidePopup();
    EXPECT_TRUE(payee->findText("张明") >= 0);
    EXPECT_EQ(payee->findText("李芳"), -1);
    EXPECT_EQ(payee->currentText(), "张");   // what was typed stays
    const int count = payee->count();
    payee->showPopup();
    payee->hidePopup();
    // A second drop-down must not read again, or the entries would be listed twice.
    EXPECT_EQ(payee->count(), count);

    // A failed read leaves the list empty; the next drop-down tries again.
    auto proxy = std::move(Session().Proxy);
    // A box not opened before is needed here: the payee list is already filled and would not show
    // the failed read.
    QComboBox *department = dialog.combo(CondDepartment);
    department->showPopup();
    department->hidePopup();
    EXPECT_EQ(department->count(), 0);
    Session().Proxy = std::move(proxy);
    department->showPopup();
    department->hidePopup();
    EXPECT_GT(department->count(), 0);
    // The bill code is typed into a field without a drop-down list, so combo() has no box to
    // return for it.
    EXPECT_FALSE(dialog.combo(CondBillCode));
}

TEST_F(QueryDialogs, FailedRecordsShowAllTheirLinesInAFixedDialog)
{
    QString lines;
    // Forty lines are more than the fixed size can show, which the check of the scroll bar's
    // maximum below depends on.
    for (int i = 1; i <= 40; ++i)
        lines += QStringLiteral("SF%1：单据已审核，不能删除！\r\n").arg(i);
    QString shown;
    auto watcher = whenModal<FailedRecordsDialog>([&](FailedRecordsDialog &d) {
        shown = d.m_linesEdit->toPlainText();
        EXPECT_EQ(d.windowTitle(), "提示");
        EXPECT_EQ(d.size(), QSize(444, 288));
        EXPECT_TRUE(d.m_linesEdit->isReadOnly());
        EXPECT_GT(d.m_linesEdit->verticalScrollBar()->maximum(), 0);
        // The focus is on the exit button and not on the text, so the keyboard can close the
        // dialog directly.
        EXPECT_EQ(d.focusWidget(), d.m_exitButton);
        d.m_exitButton->click();
    });
    // Blocks until the watcher's script clicks the exit button. The checks after it run once the
    // dialog is closed.
    FailedRecordsDialog::showFailures(nullptr, lines);
    EXPECT_TRUE(watcher->seen);
    // Forty lines that each end in a line break would split into 41 parts, so the last break must
    // have been dropped. The \r\n pairs arrive as plain \n.
    EXPECT_EQ(shown.split('\n').size(), 40);
    EXPECT_TRUE(shown.startsWith("SF1：单据已审核，不能删除！\nSF2："));

    // No line, no dialog.
    auto none = whenModal<FailedRecordsDialog>([](FailedRecordsDialog &) {});
    // If a dialog did open here, the watcher would reject it, so the test would fail on the flag
    // and not hang.
    FailedRecordsDialog::showFailures(nullptr, QString());
    EXPECT_FALSE(none->seen);
}

TEST_F(QueryDialogs, PrintingOffersTheStylesAndPrintsTheActingBills)
{
    // Today's bills 1..5 with bill 2 audited.
    op.writeServerData("ss_sale", "billdate=getdate(),billstate=0,printqty=0", "saleid<=5");
    // Has to follow the write above, which sets all five bills back to state 0.
    op.writeServerData("ss_sale", "billstate=1", "saleid=2");
    op.writeServerData("ss_sale", "billdate='2000-01-01'", "saleid>5");
    BillQueryWindow window;
    QStringList infos;
    QList<int> printed, sms;
    QList<QVector<int>> combined;
    window.prompts.info = [&](const QString &t) { infos << t; };
    // The comma expression records the bill and then yields true, which tells the window that
    // something was printed.
    window.printBill = [&](int saleId, int) { return printed << saleId, true; };
    window.printCombined = [&](const QVector<int> &ids, int) { return combined << ids, true; };
    window.sendBillSms = [&](int saleId) { sms << saleId; };
    window.show();
    ASSERT_EQ(window.m_list->rowCount(), 5);

    // The menu of the type-0 print styles.
    const localdb::LocalRows styles =
        sharedResources().ConfigQuery3.query("select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc");
    // The menu opens without blocking, so the test goes on and can look at its entries.
    window.m_printButton->click();
    ASSERT_TRUE(window.m_printStylesMenu);
    const QList<QAction *> items = window.m_printStylesMenu->actions();
    ASSERT_EQ(items.size(), int(styles.size()));
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0]->text(), styles[0].text("stylename"));
    // The object name ends in the RecID of the style, so an entry can be traced to its style
    // whatever its text is.
    EXPECT_EQ(items[0]->objectName(), "MyItemName" + styles[0].text("RecID"));
    window.m_printStylesMenu->hide();

    // Checked bills one by one, with the SMS after printing.
    Session().PrintFixed = false;
    Session().SmsSendType = SmsSendMode::AfterPrint;
    window.m_list->checkAll();
    items[0]->trigger();
    // The bills print in the order of the list, which has the highest id on top.
    EXPECT_EQ(printed, (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(sms, printed);
    // The list runs 5, 4, 3, 2, 1, so position 3 is bill 2, the audited one.
    const int audited = window.m_list->rowAt(3);
    ASSERT_EQ(window.hiddenValue(audited, HiddenSaleId), "2");
    EXPECT_EQ(window.rowImage(audited), 1);
    // Row 0 is bill 5, printed as well but still pending. Its image stays 0, so the printed mark
    // shows on audited bills.
    EXPECT_EQ(window.rowImage(window.m_list->rowAt(0)), 0);

    // One combined job with printfixed.
    Session().PrintFixed = true;
    window.printBills(styles[0].value("RecID").toInt());
    // All five bills go out in one call, and printBill is not used for them.
    ASSERT_EQ(combined.size(), 1);
    EXPECT_EQ(combined[0], (QVector<int>{5, 4, 3, 2, 1}));

    // Without the print right: the refusal and nothing printed.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702";
    printed.clear();
    // The rows are still ticked, so it is the missing right and not an empty choice that stops the
    // printing.
    window.printBills(1);
    EXPECT_EQ(infos, QStringList{BillActionRefusal("打印")});
    EXPECT_TRUE(printed.isEmpty());
    // The fixture's TearDown does not touch these two settings, so the test puts them back itself.
    Session().PrintFixed = false;
    Session().SmsSendType = SmsSendMode::Off;
}

TEST_F(QueryDialogs, ABillWhosePrintOutputNothingIsNeitherMarkedNorTexted)
{
    op.writeServerData("ss_sale", "billdate=getdate(),billstate=1,printqty=0", "saleid<=3");
    op.writeServerData("ss_sale", "billdate='2000-01-01'", "saleid>3");
    Session().SmsSendType = SmsSendMode::AfterPrint;
    struct Run {
        bool fixed;
        // Bill ids start at 1, so 0 matches no bill. For a combined job any value but 0 makes the
        // whole job fail, which is why -1 is used there.
        int failsAt;                 // the bill whose print outputs nothing; 0: none
        QList<int> texted;           // the SMS queued
        QList<int> markedImages;     // the images of bills 3, 2, 1 afterwards (-1: audited, unprinted)
    };
    // In the first run bill 3 prints, is texted and marked, bill 2 outputs nothing, and bill 1 is
    // not tried any more.
    const Run runs[] = {
        {false, 2, {3}, {1, -1, -1}},      // one by one: the run stops at the failure
        {false, 0, {3, 2, 1}, {1, 1, 1}},
        {true, -1, {}, {-1, -1, -1}},      // combined: the job output nothing
        {true, 0, {}, {1, 1, 1}},          // combined, printed (its SMS go out inside the print)
    };
    for (const Run &run : runs) {
        // A new window for each run reads the bills afresh. The print hooks are stubs that write
        // nothing to the server, so the marks of the second run are gone when the third expects -1
        // throughout.
        BillQueryWindow window;
        QList<int> sms;
        window.prompts.info = [](const QString &) {};
        window.printBill = [&](int saleId, int) { return saleId != run.failsAt; };
        window.printCombined = [&](const QVector<int> &, int) { return run.failsAt == 0; };
        window.sendBillSms = [&](int saleId) { sms << saleId; };
        window.show();
        ASSERT_EQ(window.m_list->rowCount(), 3);
        Session().PrintFixed = run.fixed;
        window.m_list->checkAll();
        window.printBills(1);
        // The streamed values show which of the four runs failed.
        EXPECT_EQ(sms, run.texted) << run.fixed << run.failsAt;
        QList<int> images;
        for (int i = 0; i < 3; ++i)
            images << window.rowImage(window.m_list->rowAt(i));
        EXPECT_EQ(images, run.markedImages) << run.fixed << run.failsAt;
    }
    Session().PrintFixed = false;
    Session().SmsSendType = SmsSendMode::Off;
}

TEST_F(QueryDialogs, TheOperationLogListsABillsLinesOldestFirst)
{
    // A bill with a second line after the first.
    op.writeServerData("ss_sale", "billstate=0,empname=null", "saleid=1");
    // An empty reply means the server accepted the audit. The bill was put in state 0 just before,
    // so there is something to audit.
    ASSERT_EQ(SendBillStateChange(BillActionAudit(), 1).value(), "");
    qputenv("LANLI_NO_OPEN", "1");
    Session().OperatorRole = "收款人";
    Session().OperatorRights.clear();
    OperationLogDialog log;
    // Record and kind must be set before show(), which is when the lines are expected to be read.
    log.m_recordId = 1;
    log.m_kind = OperationLogKind::Bill;
    log.show();
    EXPECT_EQ(log.windowTitle(), "操作日志");
    ServerListView *list = log.m_list;
    ASSERT_GE(list->rowCount(), 2);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "操作时间");
    EXPECT_EQ(list->text(list->rowAt(0), 2), "新增单据");
    // The first row is selected on opening, without a click.
    EXPECT_EQ(list->selectedRow(), list->rowAt(0));
    const QString first = list->text(list->rowAt(0), 1);
    EXPECT_EQ(first.size(), 19) << first.toStdString();   // yyyy-mm-dd hh:mm:ss
    // The first click on 操作时间 puts the latest line on top.
    log.m_list->sortByColumn(1);
    // Times of the fixed form yyyy-mm-dd hh:mm:ss compare correctly as plain text, so the larger
    // string is the later line.
    EXPECT_GT(list->text(list->rowAt(0), 1), first);
    // 导出 needs no right.
    log.m_exportButton->click();
    EXPECT_EQ(QDir(op.path("Export")).entryList(QDir::Files).size(), 1);

    // A bill without lines: an empty window.
    OperationLogDialog none;
    // An id that no bill has, which gives a log without lines.
    none.m_recordId = 999999;
    none.m_kind = OperationLogKind::Bill;
    none.show();
    EXPECT_EQ(none.m_list->rowCount(), 0);

    // The bill query opens it for the selected bill.
    BillQueryWindow window;
    QList<int> opened;
    window.openOperationLog = [&](int saleId) { opened << saleId; };
    window.show();
    // The query leaves bill 1 as the one row. The action then takes its id without any row being
    // ticked or clicked.
    window.m_list->runQuery("saleid=1");
    window.m_operationLogAction->trigger();
    EXPECT_EQ(opened, QList<int>{1});
}

TEST_F(QueryDialogs, TheMenuCommandOpensOneBillQueryWithItsTabAndPopup)
{
    MainWindow main;
    // The main window is the parent and deletes both command objects.
    new MainSessionCommands(&main);
    auto *commands = new MainMenuCommands(&main);
    QStringList infos;
    commands->prompts.info = [&](const QString &t) { infos << t; };
    ConnectQueryCommands(*commands);
    main.show();
    infos.clear();   // the bill entry of the first show is not attached here
    // The second run must bring up the window that is already open, so one window and one tab are
    // expected.
    commands->run("queries.billQuery");
    commands->run("queries.billQuery");
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto *window = qobject_cast<BillQueryWindow *>(main.mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(window);
    EXPECT_EQ(main.tabBar()->count(), 1);
    EXPECT_TRUE(main.tabBar()->tabText(0).startsWith("单据查询"));
    EXPECT_GE(window->width(), 835);
    EXPECT_GE(window->height(), 500);
    EXPECT_TRUE(infos.isEmpty());

    QStringList texts;
    // Separators have no useful text of their own, so they are written as "-" to check the
    // grouping along with the order.
    for (QAction *a : window->m_actionsMenu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"刷新", "全选", "全清", "反选", "-", "审核", "反审核", "-", "作废", "反作废", "-", "单条短信",
                                  "批量短信", "-", "修改单据", "操作日志", "-", "导出Excel", "-", "表格列配置"}));
    EXPECT_EQ(window->m_list->m_refreshAction->shortcut(), QKeySequence(Qt::Key_F5));

    // Without the browse right the command refuses.
    main.CloseAllChildren();
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "";
    commands->run("queries.billQuery");
    EXPECT_EQ(infos, QStringList{MainMenuCommands::RightRefusal("单据查询")});
    EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
    main.UpgradeStarted = true;
}

} // namespace
