// 单据汇总 and 单据明细 against the stand-in server: five bills of today in
// known states and amounts, every other bill years back.

#include "../../core/OperatorSession.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "core/ui/ListExportView.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/MainWindow.h"
#include "queries/ui/QueryCommands.h"
#include "queries/BillReports.h"
#include "queries/ui/ReportConditionsPanel.h"
#include "core/ui/ServerListDelegate.h"
#include "core/ui/ServerListView.h"
#include "queries/ui/BillDetailReportWindow.h"
#include "queries/ui/BillSummaryReportWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Fixture for the two report windows. SetUp shapes five bills on the server so that every expected
// sum can be worked out by hand, the open helpers build a window and collect its messages, and
// rows() turns what the list shows into strings for comparison. The amounts 10.5, 2, 3, 100 and 7
// were chosen so that a bill wrongly let in or left out changes the total visibly: the audited
// ones give 15.5, a voided one would add 100, the pending one 7.
class BillReportWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This has to be set before a test clicks the export button. TearDown does not unset it,
        // so it stays in force for the rest of the process.
        qputenv("LANLI_NO_OPEN", "1");
        op.login(1);
        createSharedResources(op.home.path());
        // The default query runs from the first of this month to today, so this date keeps the
        // other bills out of the expected sums. They come back once the date condition is
        // unticked, which the select-and-clear test relies on.
        write("ss_sale", "billdate='2000-01-01'", "saleid>5");
        // Zeroing the other amount fields leaves amt1 as the one amount of each bill, so 水费1 and
        // 总金额 can be expected to be equal.
        write("ss_sale", "billdate=getdate(),amt2=0,amt3=0,amt4=0,amt5=0,amt6=0,q_amt1=0,q_amt2=0,kjname='李芳'", "saleid<=5");
        // 1, 2 and 3 audited; 4 voided; 5 pending.
        write("ss_sale",
              "billstate=1,companyno='T1',opname='张明',zgname='王经理',skrname='张明',departmentname='营业部',amt1=10.5,totalamt=10.5",
              "saleid=1");
        // The null zgname gives the supervisor summary a group with an empty key. Bills 1 and 2
        // share customer T1 and department 营业部 but differ in operator, which lets the rights test
        // tell a restriction by person from one by department.
        write("ss_sale",
              "billstate=1,companyno='T1',opname='李芳',zgname=null,skrname='李芳',departmentname='营业部',amt1=2,totalamt=2",
              "saleid=2");
        write("ss_sale",
              "billstate=1,companyno='T2',opname='李芳',zgname='王经理',skrname='李芳',departmentname='财务部',amt1=3,totalamt=3",
              "saleid=3");
        // Bill 4 belongs to T1 as well, so if voided bills slipped into the normal summary, T1
        // would show 112.5 instead of 12.5.
        write("ss_sale", "billstate=2,companyno='T1',amt1=100,totalamt=100", "saleid=4");
        write("ss_sale", "billstate=0,companyno='T3',amt1=7,totalamt=7", "saleid=5");
        // Two lines a bill (水费1, 水费2); bill 1's 水费2 line has no amount.
        write("ss_saledetail", "qty=1,price=2.5,amt=1.5", "saleid<=5");
        // The quantity of this line stays 1. The summary therefore still counts it (3 bills with 2
        // lines each give 6), while the detail report drops the line and its quantities add up to
        // 5.
        write("ss_saledetail", "amt=0", "saleid=1 and defaultname='水费2'");
    }
    void TearDown() override
    {
        // The windows go before the shared resources they were opened on. A test that opened just
        // one of them, or neither, is fine here, since resetting an empty pointer does nothing.
        total.reset();
        detail.reset();
        destroySharedResources();
    }

    // Bills change only through their own methods; the fixture shapes them on the server's file.
    void write(const char *table, const char *set, const char *where)
    {
        // The literals in this file are UTF-8 and contain Chinese text, so they are converted
        // explicitly.
        op.writeServerData(QString::fromUtf8(table), QString::fromUtf8(set), QString::fromUtf8(where));
    }

    void openTotal()
    {
        total = std::make_unique<BillSummaryReportWindow>();
        // The hook is in place before show(), so a message raised while the window appears lands
        // in infos and not in a real message box.
        total->prompts.info = [this](const QString &t) { infos << t; };
        total->show();
    }
    void openDetail()
    {
        detail = std::make_unique<BillDetailReportWindow>();
        detail->prompts.info = [this](const QString &t) { infos << t; };
        detail->show();
    }

    // Looks the caption up in the columns the list has now, so an index is good only until the
    // columns are rebuilt. The first match wins, and -1 means the caption is not there.
    static int column(const ServerListView *list, const QString &caption)
    {
        for (int i = 0; i < list->columnCount(); ++i)
            if (list->m_columns[size_t(i)].colcaption == caption)
                return i;
        return -1;
    }
    // Every row as "key: cell|cell|..." of the named columns.
    static QStringList rows(const ServerListView *list, const QStringList &captions)
    {
        QStringList out;
        // Walking the proxy gives the rows in the order shown, after sorting. Key and text are
        // addressed by source row, hence the mapping for each row.
        const ServerListSortProxy *proxy = list->proxy();
        for (int p = 0; p < proxy->rowCount(); ++p) {
            const int row = proxy->mapToSource(proxy->index(p, 0)).row();   // the totals row too
            QStringList cells;
            for (const QString &c : captions)
                cells << list->model()->text(row, column(list, c));
            // The totals row has an empty key, so its string starts with ": ". A group with an
            // empty key starts the same way and is told apart by its cells.
            out << list->key(row, 0) + ": " + cells.join('|');
        }
        return out;
    }
    // Counts the totals row too, so 0 means that not even this row is there, and three rows mean
    // two groups.
    static int shownRows(const ServerListView *list) { return list->model()->rowCount(); }

    // Declared first and so destroyed last: the session outlives both windows even if TearDown did
    // not reset them.
    OperatorSession op;
    std::unique_ptr<BillSummaryReportWindow> total;
    std::unique_ptr<BillDetailReportWindow> detail;
    // Messages of both windows in the order they came. Tests compare the whole list, so an
    // unexpected extra message fails them as well.
    QStringList infos;
};

const QStringList kSums{"客户户号", "单据数", "实用合计", "水费1", "总金额"};

// T1 is bills 1 and 2 (10.5 + 2 = 12.5, 2 x 2 lines of quantity 1 = 4), T2 is bill 3 (3 and 2),
// and the totals row adds them to 3 bills, 6 and 15.5.
TEST_F(BillReportWindows, SummaryOpensOnThisMonthsAuditedBillsByCustomerWithTheTotalsRow)
{
    openTotal();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(total->m_where, ReportDateClause("a.billdate", QDate(today.year(), today.month(), 1), today));
    EXPECT_EQ(total->summaryKind(), ReportKind::ByCustomer);
    ServerListView *list = total->m_list;
    EXPECT_EQ(list->columnCount(), 10);
    EXPECT_EQ(rows(list, kSums), QStringList({"T1: T1|2|4|12.5|12.5", "T2: T2|1|2|3|3", ": -|3|6|15.5|15.5"}));
    // The record count includes the totals row: two customers and the totals give 3.
    EXPECT_EQ(list->panelText(0), "总记录：3");
    EXPECT_EQ(list->panelText(1), "当前行：1");
    EXPECT_TRUE(list->isRowSelected(list->rowAt(0)));
    // The hidden key is no column of the export; the totals row is exported.
    const ListSnapshot snapshot = SnapshotOf(list->m_tree);
    EXPECT_EQ(snapshot.columns.size(), 10);
    EXPECT_EQ(snapshot.rows.size(), 3);
    // Index 9 is the last of the ten columns, and row 2 is the totals row, so this is the grand
    // total as it would be exported.
    EXPECT_EQ(snapshot.rows[2].cells.value(9), "15.5");

    // Selecting the second row.
    list->selectRow(list->rowAt(1));
    // The current row counts from 1, while rowAt() counts from 0.
    EXPECT_EQ(list->m_currentRow, 2);
    EXPECT_EQ(list->panelText(1), "当前行：2");

    // Voided bills only; the pending bill is in no summary.
    total->m_conditionsPanel->m_voidedCheck->setChecked(true);
    // The tick swaps the state asked for and does not add to it: bill 4 appears alone with 100,
    // and the audited bills are gone.
    total->refresh();
    EXPECT_EQ(rows(list, kSums), QStringList({"T1: T1|1|2|100|100", ": -|1|2|100|100"}));
}

TEST_F(BillReportWindows, SummaryConditionsSelectAndClearAll)
{
    openTotal();
    ReportConditionsPanel *p = total->m_conditionsPanel;
    // A condition that matches nothing: no totals row, both panels 0.
    p->m_textChecks[ReportConditions::BillCode]->setChecked(true);
    p->m_billCodeEdit->setText("no such bill");
    total->runQuery();
    EXPECT_EQ(shownRows(total->m_list), 0);
    EXPECT_EQ(total->m_list->panelText(0), "总记录：0");
    EXPECT_EQ(total->m_list->panelText(1), "当前行：0");

    // Unticking is enough to drop the condition. The text "no such bill" stays in the edit and has
    // no effect.
    p->m_textChecks[ReportConditions::BillCode]->setChecked(false);
    p->m_textChecks[ReportConditions::CompanyNo]->setChecked(true);
    p->m_customerNoBox->setEditText("T2");
    total->runQuery();
    EXPECT_EQ(rows(total->m_list, kSums), QStringList({"T2: T2|1|2|3|3", ": -|1|2|3|3"}));

    total->m_checkAllButton->click();   // 全选 ticks 已作废 too
    EXPECT_TRUE(p->m_voidedCheck->isChecked());
    EXPECT_TRUE(p->m_voidDateCheck->isChecked());
    for (QCheckBox *c : p->m_textChecks)
        EXPECT_TRUE(c->isChecked());
    total->m_uncheckAllButton->click();   // 全清 unticks 开单日期 too
    EXPECT_FALSE(p->m_billDateCheck->isChecked());
    EXPECT_FALSE(p->m_voidedCheck->isChecked());
    total->runQuery();
    // With the date unticked as well, no condition is left and the clause is empty, not a leading
    // "and" or a placeholder.
    EXPECT_EQ(total->m_where, "");
    // The bills dated years back now count too, so there must be more rows than the two customers
    // and the totals row of the default query.
    EXPECT_GT(shownRows(total->m_list), 3);

    // A drop-down box fills once from the server.
    p->m_chargeTypeBox->fillOnce();
    const int n = p->m_chargeTypeBox->count();
    EXPECT_GT(n, 0);
    p->m_chargeTypeBox->fillOnce();
    // An unchanged count shows that the second call did not append the same entries again.
    EXPECT_EQ(p->m_chargeTypeBox->count(), n);
}

TEST_F(BillReportWindows, SummaryKindChangeRebuildsColumnsAtRefreshAndSortsTheTotalsRowToo)
{
    openTotal();
    // Setting the kind just records the choice. The list keeps the columns and rows of the old
    // kind until the next refresh, so the two never disagree on screen.
    total->setSummaryKind(ReportKind::BySupervisor);   // 主管汇总
    EXPECT_EQ(total->m_list->m_columns[0].colname, "companyno");   // not before 刷新
    total->m_list->m_refreshAction->trigger();
    ServerListView *list = total->m_list;
    EXPECT_EQ(list->m_columns[0].colname, "zgname");
    // Bill 2 has no supervisor and forms the group with the empty key (2). Bills 1 and 3 belong to
    // 王经理 and give 10.5 + 3 = 13.5.
    EXPECT_EQ(rows(list, {"主管", "单据数", "水费1"}), QStringList({": |1|2", "王经理: 王经理|2|13.5", ": -|3|15.5"}));
    // The group with no supervisor is drawn like the totals row.
    EXPECT_TRUE(list->key(list->rowAt(0), 0).isEmpty());
    // The role follows from the empty key, not from the position in the list, which is why the
    // first row has it here.
    EXPECT_TRUE(list->model()->index(list->rowAt(0), 0).data(ServerListModel::TotalsRole).toBool());
    EXPECT_FALSE(list->model()->index(list->rowAt(1), 0).data(ServerListModel::TotalsRole).toBool());
    // These five calls fix the precedence: the last flag wins over the third, the third over the
    // striping. With no flag set, row 1 gets the stripe colour and row 0 an invalid QColor, which
    // means no background of its own.
    EXPECT_EQ(ServerListDelegate::rowBackground(0, false, false, true), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(ServerListDelegate::rowBackground(1, false, true, true), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(ServerListDelegate::rowBackground(1, false, true, false), QColor(0, 0xFF, 0xFF));
    EXPECT_EQ(ServerListDelegate::rowBackground(1, false, false, false), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(ServerListDelegate::rowBackground(0, false, false, false), QColor());

    const int amt1 = column(list, "水费1");
    // The first click sorts upwards and by number: as text, "2" would come after "15.5". The
    // totals row takes part in the sort and ends up last merely because its sum is the largest.
    list->sortByColumn(amt1);
    EXPECT_EQ(list->m_sortOrder, SortOrder::Plain);
    EXPECT_EQ(rows(list, {"水费1"}), QStringList({": 2", "王经理: 13.5", ": 15.5"}));
    list->sortByColumn(amt1);
    // The second click reverses the order, which moves the totals row to the top.
    EXPECT_EQ(rows(list, {"水费1"}), QStringList({": 15.5", "王经理: 13.5", ": 2"}));

    // 表格列配置 edits the grid of the kind chosen now.
    QStringList grids;
    // Stands in for the column dialog and records the grid name and title it is given. Returning 0
    // means nothing was saved, so the window must not reload.
    total->runGridConfig = [&grids](const QString &g, const QString &t) {
        grids << g + "/" + t;
        return 0;
    };
    total->setSummaryKind(ReportKind::ByPayee);
    total->m_list->m_configureColumnsAction->trigger();
    // The grid name carries the number of the kind (3 for ByPayee), so each kind has its own
    // column set. The title does not carry it.
    EXPECT_EQ(grids, QStringList({"单据汇总3/单据汇总"}));
    EXPECT_EQ(list->m_columns[0].colname, "zgname");   // nothing saved, nothing reloaded
    // A result of 1 means columns were saved. The window then reloads columns and rows, and with
    // them the kind chosen earlier takes effect without a separate refresh.
    total->runGridConfig = [](const QString &, const QString &) { return 1; };
    total->configureColumns();
    EXPECT_EQ(list->m_columns[0].colname, "skrname");
    // The totals row is last again, so the downward sort by 水费1 did not survive the rebuild of the
    // columns.
    EXPECT_EQ(rows(list, {"收款人", "单据数"}), QStringList({"张明: 张明|1", "李芳: 李芳|2", ": -|3"}));
}

TEST_F(BillReportWindows, RestrictionsOfOperatorsWhoAreNoAdministrators)
{
    // A reference to the live session: the changes below count from the next read on, even for a
    // window that is already open.
    SessionState &s = Session();
    s.OperatorRole = "收款人";
    s.OperatorName = "张明";
    s.OperatorDepartment = "营业部";
    s.OperatorRights = "0100802,0100902,0101202";
    openTotal();
    // With these rights 张明 sees bill 1, which carries his name, and not bill 2 of the same
    // customer and department.
    EXPECT_EQ(rows(total->m_list, kSums), QStringList({"T1: T1|1|2|10.5|10.5", ": -|1|2|10.5|10.5"}));
    s.OperatorRights = "0100802,0101402";
    total->refresh();
    // The other set of rights widens the view to the department: bills 1 and 2 of 营业部 give 12.5,
    // and bill 3 of 财务部 stays out.
    EXPECT_EQ(rows(total->m_list, kSums), QStringList({"T1: T1|2|4|12.5|12.5", ": -|2|4|12.5|12.5"}));

    // The detail report restricts the bill b, not the line a.
    s.OperatorDepartment = "财务部";
    openDetail();
    EXPECT_EQ(rows(detail->m_list, {"收费项目", "金额"}).size(), 3);   // bill 3's two lines and the totals row
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(detail->m_list->key(detail->m_list->rowAt(i), 0), "3");

    // Neither may export nor configure columns.
    bool exported = false;
    // Replaces the export itself, so the flag shows whether the click got past the check of the
    // rights.
    total->exportList = [&exported] { exported = true; };
    total->m_exportButton->click();
    detail->m_exportButton->click();
    total->configureColumns();
    EXPECT_FALSE(exported);
    // The order matters here: one refusal for each export button, each naming its own report, then
    // the one for the column settings.
    EXPECT_EQ(infos, QStringList({ReportExportRefusal("单据汇总"), ReportExportRefusal("单据明细"),
                                  GridColumnsDialog::NotAdministratorMessage()}));
}

TEST_F(BillReportWindows, ExportWritesEveryRowAndAFailedReadEmptiesTheListAndSaysSo)
{
    openTotal();
    // The session has the rights it logged in with, so this click goes through the real export and
    // leaves one file in the Export folder under the test's home.
    total->m_exportButton->click();
    const QStringList files = QDir(QDir(op.home.path()).filePath("Export")).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(',').toStdString();
    EXPECT_TRUE(infos.isEmpty());

    // From here on requests go unanswered. The refresh must clear the old rows, since sums left
    // standing would look current.
    op.server.stop();
    total->refresh();
    EXPECT_EQ(shownRows(total->m_list), 0);
    EXPECT_EQ(total->m_list->panelText(0), "总记录：0");
    // The columns are read first: their read is the one that fails, and says so once.
    ASSERT_EQ(infos.size(), 1);
    // The message names the grid whose columns could not be read, here the one of ByCustomer, kind
    // 0.
    EXPECT_TRUE(infos[0].startsWith("读取表格列配置【单据汇总0】失败")) << infos[0].toStdString();
    EXPECT_FALSE(total->m_list->failureNote().isEmpty());
}

// 刷新 (F5) after a read that left a report without its columns reads the
// columns and the rows again.
TEST_F(BillReportWindows, RefreshAfterAFailedColumnReadShowsTheReportAgain)
{
    openTotal();
    openDetail();
    ServerListView *list = total->m_list;
    const int columns = list->columnCount();
    // Taking the proxy out of the session cuts the connection while the server keeps running, so
    // putting the same object back restores it.
    std::unique_ptr<ServerProxy> proxy = std::move(Session().Proxy);
    list->m_refreshAction->trigger();
    EXPECT_EQ(list->columnCount(), 0);
    // A saved column change that the server then does not answer.
    detail->runGridConfig = [](const QString &, const QString &) { return 1; };
    detail->configureColumns();
    EXPECT_EQ(detail->m_list->columnCount(), 0);
    // One message from each window: a failed column read is not followed by a second message about
    // the rows.
    EXPECT_EQ(infos.size(), 2);

    // The proxy has to be back before either refresh, or both would fail again.
    Session().Proxy = std::move(proxy);
    infos.clear();
    list->m_refreshAction->trigger();
    EXPECT_EQ(list->columnCount(), columns);
    EXPECT_EQ(rows(list, kSums), QStringList({"T1: T1|2|4|12.5|12.5", "T2: T2|1|2|3|3", ": -|3|6|15.5|15.5"}));
    // A detail window normally keeps its columns on refresh. It reads them again here because the
    // failed read left it with none.
    detail->m_list->m_refreshAction->trigger();
    EXPECT_EQ(rows(detail->m_list, {"金额"}).size(), 6);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(BillReportWindows, DetailListsLinesOfAmountByFeeItemWithTotals)
{
    openDetail();
    for (int i = 0; i < detail->m_feeItemList->count(); ++i)
        EXPECT_EQ(detail->m_feeItemList->item(i)->checkState(), Qt::Checked);
    // All items ticked means no restriction, so the filter is empty and does not list every item.
    EXPECT_EQ(detail->m_feeFilter, "");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(detail->m_where, ReportDateClause("b.billdate", QDate(today.year(), today.month(), 1), today));
    ServerListView *list = detail->m_list;
    // Bill 1's line without amount is left out; price is not summed.
    const QStringList all{"1: 1|2.5|1.5", "2: 1|2.5|1.5", "2: 1|2.5|1.5", "3: 1|2.5|1.5", "3: 1|2.5|1.5", ": 5|-|7.5"};
    // Three audited bills with two lines each, less the zero line of bill 1, leave 5 lines, and 5
    // x 1.5 = 7.5. The "-" marks a column without a sum.
    EXPECT_EQ(rows(list, {"实用", "单价", "金额"}), all);
    EXPECT_EQ(list->panelText(0), "总记录：6");
    EXPECT_EQ(rows(list, {"单据编号"}).last(), ": -");

    // 刷新 takes the new fee choice and 已作废, but the m_where of the last 查询.
    detail->m_conditionsPanel->m_textChecks[ReportConditions::BillCode]->setChecked(true);
    detail->m_conditionsPanel->m_billCodeEdit->setText("no such bill");
    detail->m_uncheckAllFeesButton->click();
    detail->m_feeItemList->item(0)->setCheckState(Qt::Checked);   // 水费1
    detail->refresh();
    EXPECT_EQ(detail->m_feeFilter, " and (defaultname='水费1')");
    // One 水费1 line for each audited bill, 3 x 1.5 = 4.5. Had refresh taken up the ticked bill
    // code, the list would be empty.
    EXPECT_EQ(rows(list, {"金额"}), QStringList({"1: 1.5", "2: 1.5", "3: 1.5", ": 4.5"}));
    detail->m_conditionsPanel->m_voidedCheck->setChecked(true);
    detail->refresh();
    // Of the voided bill 4 just the 水费1 line shows, as the fee filter still applies.
    EXPECT_EQ(rows(list, {"金额"}), QStringList({"4: 1.5", ": 1.5"}));
    detail->m_queryButton->click();
    // The query button does rebuild m_where from the panel, so the bill code that matches nothing
    // takes effect now.
    EXPECT_EQ(shownRows(list), 0);

    // None ticked is no filter either.
    detail->m_uncheckAllFeesButton->click();
    detail->m_conditionsPanel->m_voidedCheck->setChecked(false);
    detail->m_conditionsPanel->m_billCodeEdit->clear();
    // The bill code is still ticked, but its text is empty, and an empty text adds no condition.
    detail->runQuery();
    EXPECT_EQ(detail->m_feeFilter, "");
    EXPECT_EQ(rows(list, {"金额"}).size(), 6);

    QStringList grids;
    detail->runGridConfig = [&grids](const QString &g, const QString &t) {
        grids << g + "/" + t;
        return 1;
    };
    detail->configureColumns();
    // This report has a single column set, so the grid name has no kind number and equals the
    // title.
    EXPECT_EQ(grids, QStringList({"单据明细/单据明细"}));
    EXPECT_EQ(rows(list, {"金额"}).size(), 6);
}

} // namespace

namespace {

TEST_F(BillReportWindows, TheMenuCommandsOpenOneReportEachWithItsTabAfterTheRight)
{
    MainWindow main;
    // Both command objects are children of the main window, which deletes them. Nothing else here
    // owns them.
    new MainSessionCommands(&main);
    auto *commands = new MainMenuCommands(&main);
    commands->prompts.info = [this](const QString &t) { infos << t; };
    ConnectQueryCommands(*commands);
    main.show();
    // Whatever the first show reported is not the subject of this test, so the list starts empty
    // before the commands run.
    infos.clear();
    // Each command runs twice. The second run must find the open window and not create another, so
    // two windows and two tabs are expected from four runs.
    for (const char *item : {"queries.billSummary", "queries.billSummary", "queries.billDetail", "queries.billDetail"})
        commands->run(item);
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(qobject_cast<BillSummaryReportWindow *>(main.mdiArea()->subWindowList()[0]->widget()));
    EXPECT_TRUE(qobject_cast<BillDetailReportWindow *>(main.mdiArea()->subWindowList()[1]->widget()));
    ASSERT_EQ(main.tabBar()->count(), 2);
    EXPECT_TRUE(main.tabBar()->tabText(0).startsWith("单据汇总"));
    EXPECT_TRUE(main.tabBar()->tabText(1).startsWith("单据明细"));
    EXPECT_TRUE(infos.isEmpty());

    main.CloseAllChildren();
    Session().OperatorRole = "收款人";
    // This right opens the detail report and not the summary, so one refusal and one window must
    // come out of the two commands.
    Session().OperatorRights = "0100902";
    commands->run("queries.billSummary");
    commands->run("queries.billDetail");
    EXPECT_EQ(infos, QStringList{MainMenuCommands::RightRefusal("单据汇总")});
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    main.UpgradeStarted = true;
}

} // namespace

namespace {

TEST_F(BillReportWindows, TheServersColumnsReplaceTheLocalOnesAndAFieldTheReportLacksShowsNoRowsAndSaysSo)
{
    // Adds one column definition to a grid on the server, with the current and default values
    // equal. An empty first element in the reply means it was stored. The assertion leaves just
    // the lambda when it fails, not the test.
    const auto insert = [](const char *colname, const char *caption, int alignment, int colno,
                           const char *grid = "单据汇总0") {
        GridColumnRow row;
        row.gridname = grid;
        row.colname = colname;
        row.colcaption = row.defaultcaption = caption;
        row.colwidth = row.defaultwidth = 80;
        row.alignment = alignment;
        row.colno = row.defaultcolno = colno;
        const QJsonArray reply = Session().Proxy->AA_Insert1(GridInsertRequest(row)).value();
        ASSERT_EQ(reply.at(0).toString(), "");
    };
    // This row is stored like the others but does not become a column of the list: three rows are
    // inserted and two columns are expected.
    insert("colno", "序号", 1, 0);
    insert("companyno", "户号", 0, 1);
    insert("totalamt", "金额", 1, 2);
    openTotal();
    ASSERT_EQ(total->m_list->columnCount(), 2);
    EXPECT_EQ(rows(total->m_list, {"户号", "金额"}), QStringList({"T1: T1|12.5", "T2: T2|3", ": -|15.5"}));

    insert("nosuchfield", "无此字段", 1, 3);
    // The summary reads its columns anew on each refresh, so the column just added is picked up
    // without reopening the window.
    total->refresh();
    EXPECT_EQ(total->m_list->columnCount(), 3);
    // The unknown field makes the whole read fail. The three columns stay, but no row is shown,
    // not even the totals, and the message names the field.
    EXPECT_EQ(shownRows(total->m_list), 0);
    EXPECT_EQ(total->m_list->panelText(0), "总记录：0");
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].contains("nosuchfield")) << infos[0].toStdString();
    EXPECT_FALSE(total->m_list->failureNote().isEmpty());

    // The detail report keeps the columns it was made with until its own
    // column change is saved.
    openDetail();
    const int detailColumns = detail->m_list->columnCount();
    // More than two local columns are needed here, or the count of 2 expected after the change
    // could not be told from the old one.
    ASSERT_GT(detailColumns, 2);
    insert("billcode", "单据编号", 0, 1, "单据明细");
    insert("amt", "金额", 1, 2, "单据明细");
    detail->refresh();
    EXPECT_EQ(detail->m_list->columnCount(), detailColumns);
    detail->runGridConfig = [](const QString &, const QString &) { return 1; };
    detail->configureColumns();
    ASSERT_EQ(detail->m_list->columnCount(), 2);
    // The new columns come with freshly read rows: the total is again 5 x 1.5.
    EXPECT_EQ(rows(detail->m_list, {"金额"}).last(), ": 7.5");
}

} // namespace
