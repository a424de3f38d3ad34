// The advanced query dialog, the failed-records dialog, printing from the
// bill query and the 单据查询 command.

#include "../../core/OperatorSession.h"
#include "core/TShareDM1.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/TForm_main.h"
#include "queries/BillQuery.h"
#include "queries/ui/QueryCommands.h"
#include "queries/ui/ServerListView.h"
#include "queries/ui/TForm_AA_OperatorLog.h"
#include "queries/ui/TForm_AA_ShowBillInfo.h"
#include "queries/ui/TForm_SS_GroupCondition.h"
#include "queries/ui/TForm_SS_History.h"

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
    explicit WhenModal(Script script) : m_script(script)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            seen = true;
            m_script(*dialog);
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
    return std::make_unique<WhenModal<D, Script>>(script);
}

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
        CreateShareDM1(op.home.path());
    }
    void TearDown() override { DestroyShareDM1(); }

    OperatorSession op;
};

TEST_F(QueryDialogs, AdvancedQueryStartsFromTheDefaultsAndComposesOnConfirm)
{
    {
        TForm_SS_GroupCondition dialog;
        EXPECT_EQ(dialog.windowTitle(), "高级查询");
        EXPECT_EQ(dialog.size(), QSize(556, 387));
        EXPECT_TRUE(dialog.rangeBoxes[RangeBillDate]->isChecked());
        EXPECT_FALSE(dialog.rangeBoxes[RangeAuditDate]->isChecked());
        EXPECT_TRUE(dialog.StateBox->isChecked());
        EXPECT_EQ(dialog.ComboBox1->currentText(), "全部业务");
        EXPECT_EQ(dialog.toPickers[RangeVoidDate]->date(), QDate::currentDate());
        EXPECT_EQ(dialog.fromPickers[RangeAuditDate]->date().day(), 1);
        EXPECT_TRUE(dialog.ResultWhere.isEmpty());
        dialog.BitBtn2->click();
        EXPECT_EQ(dialog.ResultWhere, " 1=1 " + MonthRange() + " and a.saleid>0");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        // Ticked with typed texts: a quote doubled, an empty text left out.
        TForm_SS_GroupCondition dialog;
        dialog.textBoxes[CondCompanyName]->setChecked(true);
        dialog.combo(CondCompanyName)->setEditText("O'Neil");
        dialog.textBoxes[CondBillCode]->setChecked(true);
        dialog.ComboBox1->setCurrentIndex(3);
        dialog.Confirm();
        EXPECT_EQ(dialog.ResultWhere, " 1=1 " + MonthRange() + " and (a.companyname like '%O''Neil%') and a.billstate=2");
    }
    {
        // Cancelled after ticking: nothing.
        TForm_SS_GroupCondition dialog;
        dialog.textBoxes[CondPayee]->setChecked(true);
        dialog.CancelButton->click();
        EXPECT_TRUE(dialog.ResultWhere.isEmpty());
    }
}

TEST_F(QueryDialogs, DropDownListsAreReadOnTheirFirstDropDownAndAgainAfterAFailure)
{
    TForm_SS_GroupCondition dialog;
    dialog.show();
    QComboBox *payee = dialog.combo(CondPayee);
    ASSERT_TRUE(payee);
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
    EXPECT_EQ(payee->count(), count);

    // A failed read leaves the list empty; the next drop-down tries again.
    auto proxy = std::move(Session().Proxy);
    QComboBox *department = dialog.combo(CondDepartment);
    department->showPopup();
    department->hidePopup();
    EXPECT_EQ(department->count(), 0);
    Session().Proxy = std::move(proxy);
    department->showPopup();
    department->hidePopup();
    EXPECT_GT(department->count(), 0);
    EXPECT_FALSE(dialog.combo(CondBillCode));
}

TEST_F(QueryDialogs, FailedRecordsShowAllTheirLinesInAFixedDialog)
{
    QString lines;
    for (int i = 1; i <= 40; ++i)
        lines += QStringLiteral("SF%1：单据已审核，不能删除！\r\n").arg(i);
    QString shown;
    auto watcher = whenModal<TForm_AA_ShowBillInfo>([&](TForm_AA_ShowBillInfo &d) {
        shown = d.Memo1->toPlainText();
        EXPECT_EQ(d.windowTitle(), "提示");
        EXPECT_EQ(d.size(), QSize(444, 288));
        EXPECT_TRUE(d.Memo1->isReadOnly());
        EXPECT_GT(d.Memo1->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(d.focusWidget(), d.ExitButton);
        d.ExitButton->click();
    });
    TForm_AA_ShowBillInfo::ShowFailures(nullptr, lines);
    EXPECT_TRUE(watcher->seen);
    EXPECT_EQ(shown.split('\n').size(), 40);
    EXPECT_TRUE(shown.startsWith("SF1：单据已审核，不能删除！\nSF2："));

    // No line, no dialog.
    auto none = whenModal<TForm_AA_ShowBillInfo>([](TForm_AA_ShowBillInfo &) {});
    TForm_AA_ShowBillInfo::ShowFailures(nullptr, QString());
    EXPECT_FALSE(none->seen);
}

TEST_F(QueryDialogs, PrintingOffersTheStylesAndPrintsTheActingBills)
{
    // Today's bills 1..5 with bill 2 audited.
    op.writeServerData("ss_sale", "billdate=getdate(),billstate=0,printqty=0", "saleid<=5");
    op.writeServerData("ss_sale", "billstate=1", "saleid=2");
    op.writeServerData("ss_sale", "billdate='2000-01-01'", "saleid>5");
    TForm_SS_History window;
    QStringList infos;
    QList<int> printed, sms;
    QList<QVector<int>> combined;
    window.info = [&](const QString &t) { infos << t; };
    window.printBill = [&](int saleId, int) { return printed << saleId, true; };
    window.printCombined = [&](const QVector<int> &ids, int) { return combined << ids, true; };
    window.sendBillSms = [&](int saleId) { sms << saleId; };
    window.show();
    ASSERT_EQ(window.List->ListView1->topLevelItemCount(), 5);

    // The menu of the type-0 print styles.
    const localdb::LocalRows styles =
        ShareDM1().ConfigQuery3.query("select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc");
    window.BitBtn1->click();
    ASSERT_TRUE(window.PM_Print);
    const QList<QAction *> items = window.PM_Print->actions();
    ASSERT_EQ(items.size(), int(styles.size()));
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0]->text(), styles[0].text("stylename"));
    EXPECT_EQ(items[0]->objectName(), "MyItemName" + styles[0].text("RecID"));
    window.PM_Print->hide();

    // Checked bills one by one, with the SMS after printing.
    Session().PrintFixed = false;
    Session().SmsSendType = 2;
    window.List->SelectAll();
    items[0]->trigger();
    EXPECT_EQ(printed, (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(sms, printed);
    QTreeWidgetItem *audited = window.List->ListView1->topLevelItem(3);
    ASSERT_EQ(window.Hidden(audited, HiddenSaleId), "2");
    EXPECT_EQ(TForm_SS_History::RowImage(audited), 1);
    EXPECT_EQ(TForm_SS_History::RowImage(window.List->ListView1->topLevelItem(0)), 0);

    // One combined job with printfixed.
    Session().PrintFixed = true;
    window.PrintBills(styles[0].value("RecID").toInt());
    ASSERT_EQ(combined.size(), 1);
    EXPECT_EQ(combined[0], (QVector<int>{5, 4, 3, 2, 1}));

    // Without the print right: the refusal and nothing printed.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702";
    printed.clear();
    window.PrintBills(1);
    EXPECT_EQ(infos, QStringList{BillActionRefusal("打印")});
    EXPECT_TRUE(printed.isEmpty());
    Session().PrintFixed = false;
    Session().SmsSendType = 0;
}

TEST_F(QueryDialogs, TheOperationLogListsABillsLinesOldestFirst)
{
    // A bill with a second line after the first.
    op.writeServerData("ss_sale", "billstate=0,empname=null", "saleid=1");
    ASSERT_EQ(SendBillStateChange(BillActionAudit(), 1), "");
    qputenv("LANLI_NO_OPEN", "1");
    Session().OperatorRole = "收款人";
    Session().OperatorRights.clear();
    TForm_AA_OperatorLog log;
    log.LogBillId = 1;
    log.LogFlag = 1;
    log.show();
    EXPECT_EQ(log.windowTitle(), "操作日志");
    QTreeWidget *tree = log.List->ListView1;
    ASSERT_GE(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->headerItem()->text(1), "操作时间");
    EXPECT_EQ(tree->topLevelItem(0)->text(2), "新增单据");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    const QString first = tree->topLevelItem(0)->text(1);
    EXPECT_EQ(first.size(), 19) << first.toStdString();   // yyyy-mm-dd hh:mm:ss
    // The first click on 操作时间 puts the latest line on top.
    log.List->ColumnClick(1);
    EXPECT_GT(tree->topLevelItem(0)->text(1), first);
    // 导出 needs no right.
    log.ExportButton->click();
    EXPECT_EQ(QDir(op.path("Export")).entryList(QDir::Files).size(), 1);

    // A bill without lines: an empty window.
    TForm_AA_OperatorLog none;
    none.LogBillId = 999999;
    none.LogFlag = 1;
    none.show();
    EXPECT_EQ(none.List->ListView1->topLevelItemCount(), 0);

    // The bill query opens it for the selected bill.
    TForm_SS_History window;
    QList<int> opened;
    window.openOperationLog = [&](int saleId) { opened << saleId; };
    window.show();
    window.List->NewQuery("saleid=1");
    window.N7->trigger();
    EXPECT_EQ(opened, QList<int>{1});
}

TEST_F(QueryDialogs, TheMenuCommandOpensOneBillQueryWithItsTabAndPopup)
{
    TForm_main main;
    new MainSessionCommands(&main);
    auto *commands = new MainMenuCommands(&main);
    QStringList infos;
    commands->info = [&](const QString &t) { infos << t; };
    ConnectQueryCommands(*commands);
    main.show();
    infos.clear();   // the bill entry of the first show is not attached here
    commands->run("N20");
    commands->run("N20");
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto *window = qobject_cast<TForm_SS_History *>(main.mdiArea()->subWindowList().first()->widget());
    ASSERT_TRUE(window);
    EXPECT_EQ(main.tabBar()->count(), 1);
    EXPECT_TRUE(main.tabBar()->tabText(0).startsWith("单据查询"));
    EXPECT_GE(window->width(), 835);
    EXPECT_GE(window->height(), 500);
    EXPECT_TRUE(infos.isEmpty());

    QStringList texts;
    for (QAction *a : window->AutoResfreshPop1->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"刷新", "全选", "全清", "反选", "-", "审核", "反审核", "-", "作废", "反作废", "-", "单条短信",
                                  "批量短信", "-", "修改单据", "操作日志", "-", "导出Excel", "-", "表格列配置"}));
    EXPECT_EQ(window->List->RefreshAction->shortcut(), QKeySequence(Qt::Key_F5));

    // Without the browse right the command refuses.
    main.CloseAllChildren();
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "";
    commands->run("N20");
    EXPECT_EQ(infos, QStringList{MainMenuCommands::RightRefusal("单据查询")});
    EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
    main.UpgradeStarted = true;
}

} // namespace
