// 单据查询 against the stand-in server: seven bills of today in known states,
// three rows per page.

#include "../../core/OperatorSession.h"
#include "core/DataFetch.h"
#include "core/TShareDM1.h"
#include "core/ui/ListExportView.h"
#include "queries/BillQuery.h"
#include "queries/ui/ServerListView.h"
#include "queries/ui/TForm_SS_History.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class BillQueryWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("LANLI_NO_OPEN", "1");
        op.login(1);
        CreateShareDM1(op.home.path());
        // Three rows a page, on the server and in the client.
        write("xt_accountset", "cfgvalues='3'", "cfgkey='pagesize'");
        Session().PageSize = 3;
        // Bills 1..7 are today's: 1, 5, 6, 7 pending, 2 audited and printed,
        // 3 audited and not printed, 4 voided; 1..4 张明's, 5..7 李芳's.
        write("ss_sale", "billdate=getdate()", "saleid<=7");
        write("ss_sale", "billstate=0,printqty=0,empname=null,empdate=null,zfname=null,zfdate=null", "saleid in (1,5,6,7)");
        write("ss_sale", "billstate=1,printqty=1,empname='李芳',empdate=getdate(),zfname=null", "saleid=2");
        write("ss_sale", "billstate=1,printqty=0,empname='李芳',empdate=getdate(),zfname=null", "saleid=3");
        write("ss_sale", "billstate=2,printqty=0,empname=null,zfname='admin',zfdate=getdate()", "saleid=4");
        write("ss_sale", "opname='张明',skrname='张明'", "saleid<=4");
        write("ss_sale", "opname='李芳',skrname='李芳'", "saleid>=5 and saleid<=7");
        write("ss_sale", "billdate='2000-01-01'", "saleid>7 and convert(nvarchar,billdate,23)=convert(nvarchar,getdate(),23)");
    }
    void TearDown() override
    {
        window.reset();
        DestroyShareDM1();
    }

    // Bills change only through their own methods; the fixture shapes them on the server's file.
    void write(const char *table, const char *set, const char *where)
    {
        if (QByteArray(table) == "xt_accountset") {
            const QJsonArray reply = Session().Proxy->AA_Update1(QJsonArray{table, set, where, "", ""});
            ASSERT_EQ(reply.at(0).toString(), "") << set;
            return;
        }
        op.writeServerData(QString::fromUtf8(table), QString::fromUtf8(set), QString::fromUtf8(where));
    }

    // The window as it is after its first show.
    void open()
    {
        window = std::make_unique<TForm_SS_History>();
        window->info = [this](const QString &t) { infos << t; };
        window->confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        window->showFailures = [this](const QString &lines) { failureLines << lines; };
        window->show();
    }

    ServerListView *list() const { return window->List; }
    QTreeWidget *tree() const { return window->List->ListView1; }
    QTreeWidgetItem *row(int i) const { return tree()->topLevelItem(i); }

    QList<int> saleIds() const
    {
        QList<int> ids;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            ids << window->Hidden(row(i), HiddenSaleId).toInt();
        return ids;
    }
    QTreeWidgetItem *rowOf(int saleId) const
    {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            if (window->Hidden(row(i), HiddenSaleId).toInt() == saleId)
                return row(i);
        return nullptr;
    }
    int column(const QString &caption) const
    {
        for (int i = 0; i < list()->columnCount(); ++i)
            if (list()->ListColumnInfo[size_t(i)].colcaption == caption)
                return i;
        return -1;
    }
    std::string buttons() const
    {
        std::string s;
        for (QToolButton *b : list()->pageButtons)
            s += b->isEnabled() ? '1' : '0';
        return s;
    }
    QStringList panels() const
    {
        QStringList p;
        for (int i = 0; i < 5; ++i)
            p << list()->panelText(i);
        return p;
    }
    void showAll()
    {
        window->ComboBox2->setCurrentIndex(5);   // 全部业务 ...
        list()->NewQuery(QueryScopeClause(0, false));   // ... but only today's bills
        list()->AllRows();
    }
    // A click on the row's check box, where the style draws it.
    void clickCheckBox(QTreeWidgetItem *item)
    {
        const QRect r = tree()->visualItemRect(item);
        for (int x = r.left(); x < r.left() + 40; ++x) {
            const QPoint p(x, r.center().y());
            if (static_cast<ServerListTree *>(tree())->onCheckBox(p)) {
                QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, p);
                return;
            }
        }
        ADD_FAILURE() << "no check box found";
    }
    QString dbValue(int saleId, const char *field)
    {
        EXPECT_TRUE(FetchDataSet(0, "ss_sale", field, "saleid asc", 1, QStringLiteral("saleid=%1").arg(saleId)));
        return Session().LastDataSet.recordCount() ? Session().LastDataSet.text(field) : QStringLiteral("<gone>");
    }

    OperatorSession op;
    std::unique_ptr<TForm_SS_History> window;
    QStringList infos, questions, failureLines;
    bool answer = true;
};

TEST_F(BillQueryWindow, TodaysBillsNewestFirstPageByPage)
{
    open();
    EXPECT_EQ(window->windowTitle(), "单据查询");
    EXPECT_EQ(list()->WhereText, TodayBillsWhere());
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    EXPECT_EQ(window->SelectedSaleId, 7);
    EXPECT_EQ(panels(), (QStringList{"总记录：7", "总页数：3", "当前页：1", "当前行：1", "已勾选：0"}));
    EXPECT_EQ(buttons(), "00111");
    EXPECT_EQ(window->ComboBox1->count(), 15);

    list()->pageButtons[PageNext]->click();
    EXPECT_EQ(saleIds(), (QList<int>{4, 3, 2}));
    EXPECT_EQ(panels().mid(2), (QStringList{"当前页：2", "当前行：4", "已勾选：0"}));
    EXPECT_EQ(buttons(), "11111");
    // 下一页 on the page before the last.
    list()->pageButtons[PageNext]->click();
    EXPECT_EQ(saleIds(), QList<int>{1});
    EXPECT_EQ(buttons(), "11001");
    list()->PriorPage();
    list()->PriorPage();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    EXPECT_EQ(buttons(), "00111");
    list()->LastPage();
    EXPECT_EQ(saleIds(), QList<int>{1});
    list()->FirstPage();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));

    // 全部: every row in one request, the page buttons off, the count kept.
    list()->AllRows();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(buttons(), "00000");
    tree()->setCurrentItem(row(5));
    EXPECT_EQ(panels(), (QStringList{"总记录：7", "总页数：3", "当前页：1", "当前行：6", "已勾选：0"}));
    EXPECT_EQ(window->SelectedSaleId, 2);
    // 刷新 keeps the mode; only a new query leaves it.
    list()->RefreshAction->trigger();
    EXPECT_EQ(tree()->topLevelItemCount(), 7);
    EXPECT_EQ(buttons(), "00000");
    window->ComboBox2->setCurrentIndex(2);   // 待审核业务, every day
    EXPECT_EQ(list()->WhereText, "billstate=0");
    EXPECT_EQ(list()->PagedMode(), 1);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);

    // A query without rows.
    window->ComboBox1->setCurrentIndex(0);
    window->Edit1->setText("no such bill");
    window->SpeedButton3->click();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(window->SelectedSaleId, 0);
    EXPECT_EQ(panels(), (QStringList{"总记录：0", "总页数：0", "当前页：0", "当前行：0", "已勾选：0"}));
    EXPECT_EQ(buttons(), "00000");
}

TEST_F(BillQueryWindow, RowsCarryStateImagesColoursAndTheirHiddenKeys)
{
    open();
    showAll();
    const int n = list()->columnCount();
    ASSERT_GT(n, 0);
    EXPECT_EQ(tree()->columnCount(), n + HiddenBillColumnCount);
    for (int c = 0; c < tree()->columnCount(); ++c)
        EXPECT_EQ(tree()->isColumnHidden(c), c >= n) << c;
    EXPECT_EQ(list()->ListFields.left(BillBaseFields().size() + 1), BillBaseFields() + ",");

    struct Case {
        int saleId, image;
        QColor colour;
        const char *state, *printQty;
    } cases[] = {{1, 0, Qt::red, "0", "0"},   {2, 1, QColor(), "1", "1"}, {3, -1, QColor(), "1", "0"},
                 {4, 3, Qt::blue, "2", "0"}};
    for (const Case &c : cases) {
        QTreeWidgetItem *r = rowOf(c.saleId);
        ASSERT_TRUE(r);
        EXPECT_EQ(TForm_SS_History::RowImage(r), c.image) << c.saleId;
        EXPECT_EQ(r->foreground(0).color(), c.colour.isValid() ? c.colour : QBrush().color()) << c.saleId;
        EXPECT_EQ(r->foreground(0).style() == Qt::NoBrush, !c.colour.isValid()) << c.saleId;
        EXPECT_EQ(window->Hidden(r, HiddenBillCode), r->text(column("单据编号")));
        EXPECT_EQ(window->Hidden(r, HiddenZero), "0");
        EXPECT_EQ(window->Hidden(r, HiddenOpName), "张明");
        EXPECT_EQ(window->Hidden(r, HiddenBillState), c.state);
        EXPECT_EQ(window->Hidden(r, HiddenPrintQty), c.printQty);
        EXPECT_EQ(window->Hidden(r, HiddenBillType), "1");
    }
    // The export leaves the hidden keys out.
    const ListSnapshot snapshot = SnapshotOf(tree());
    EXPECT_EQ(snapshot.columns.size(), n);
    EXPECT_EQ(ListRowBackground(1, false, false), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(ListRowBackground(0, false, false), QColor());
    EXPECT_EQ(ListRowBackground(0, true, false), QColor(0, 0xFF, 0xFF));
    EXPECT_EQ(ListRowBackground(1, false, true), QColor(0, 0xFF, 0xFF));
}

TEST_F(BillQueryWindow, ColumnClicksSortBothWaysAndCarryTheFlagOn)
{
    write("ss_sale", "totalamt=1000000", "saleid=1");
    write("ss_sale", "totalamt=3.00001", "saleid=2");
    write("ss_sale", "totalamt=3.00005", "saleid=3");
    write("ss_sale", "totalamt=-500000", "saleid=4");
    write("ss_sale", "totalamt=1", "saleid in (5,6,7)");
    write("ss_sale", "companyname='b户'", "saleid<=3");
    write("ss_sale", "companyname='A户'", "saleid>=4 and saleid<=7");
    open();
    showAll();
    const int amount = column("总金额");
    const int name = column("户名");
    ASSERT_GE(amount, 0);
    ASSERT_GE(name, 0);
    EXPECT_EQ(list()->SortFlag, 0);

    // The first click in the bill query sorts numbers from the largest.
    tree()->header()->sectionClicked(amount);
    EXPECT_EQ(list()->SortFlag, 1);
    EXPECT_FALSE(list()->SortAsText);
    QList<int> ids = saleIds();
    EXPECT_EQ(ids.first(), 1);
    EXPECT_EQ(ids.last(), 4);
    // 3.00001 and 3.00005 are equal: side by side.
    EXPECT_EQ(std::abs(ids.indexOf(2) - ids.indexOf(3)), 1);
    list()->ColumnClick(amount);
    ids = saleIds();
    EXPECT_EQ(ids.first(), 4);
    EXPECT_EQ(ids.last(), 1);

    // Another column starts from the next flag: 1 now, so text A to Z.
    list()->ColumnClick(name);
    EXPECT_EQ(list()->SortFlag, 1);
    EXPECT_TRUE(list()->SortAsText);
    EXPECT_EQ(row(0)->text(name), "A户");
    EXPECT_EQ(row(6)->text(name), "b户");
    list()->ColumnClick(name);
    EXPECT_EQ(row(0)->text(name), "b户");
}

TEST_F(BillQueryWindow, CheckBoxesSpreadToTheSelectedRows)
{
    open();
    showAll();
    ASSERT_EQ(tree()->topLevelItemCount(), 7);
    // Three rows selected, none checked: a click on one box checks all three.
    tree()->setCurrentItem(row(1));
    row(2)->setSelected(true);
    row(3)->setSelected(true);
    clickCheckBox(row(2));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list()->isChecked(row(i)), i >= 1 && i <= 3) << i;
    EXPECT_EQ(list()->CheckedCount, 3);
    EXPECT_EQ(list()->panelText(4), "已勾选：3");
    // The selection stayed as it was.
    EXPECT_EQ(tree()->selectedItems().size(), 3);
    clickCheckBox(row(2));
    EXPECT_EQ(list()->CheckedCount, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(list()->isChecked(row(i))) << i;

    // A box of a row alone.
    tree()->setCurrentItem(row(0));
    clickCheckBox(row(5));
    EXPECT_TRUE(list()->isChecked(row(5)));
    EXPECT_EQ(list()->CheckedCount, 1);

    // Space on a selected, checked row with two others selected unchecks all three.
    list()->setChecked(row(4), true);
    list()->setChecked(row(6), true);
    list()->CheckedCount = 3;
    tree()->setCurrentItem(row(4));
    row(5)->setSelected(true);
    row(0)->setSelected(true);
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_FALSE(list()->isChecked(row(0)));
    EXPECT_FALSE(list()->isChecked(row(4)));
    EXPECT_FALSE(list()->isChecked(row(5)));
    EXPECT_TRUE(list()->isChecked(row(6)));
    EXPECT_EQ(list()->CheckedCount, 1);
    EXPECT_EQ(list()->panelText(4), "已勾选：1");

    // After a sort Space still toggles the selected row.
    list()->ClearAll();
    tree()->setCurrentItem(rowOf(7));
    list()->ColumnClick(column("单据编号"));   // bill numbers grow with saleid: the order turns round
    ASSERT_EQ(tree()->indexOfTopLevelItem(rowOf(7)), 6);
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_TRUE(list()->isChecked(rowOf(7)));
    EXPECT_EQ(list()->CheckedCount, 1);
    EXPECT_EQ(list()->ActingRows(), QList<QTreeWidgetItem *>{rowOf(7)});

    // 全选, 全清, 反选.
    list()->ClearAll();
    list()->setChecked(row(1), true);
    list()->setChecked(row(2), true);
    list()->CheckedCount = 2;
    list()->InvertAction->trigger();
    EXPECT_EQ(list()->CheckedCount, 5);
    EXPECT_EQ(list()->panelText(4), "已勾选：5");
    EXPECT_FALSE(list()->isChecked(row(1)));
    list()->SelectAllAction->trigger();
    EXPECT_EQ(list()->CheckedCount, 7);
    list()->ClearAllAction->trigger();
    EXPECT_EQ(list()->CheckedCount, 0);

    // Actions take the checked rows only, even with an unchecked row selected.
    for (int i : {1, 3, 6})
        list()->setChecked(row(i), true);
    list()->CheckedCount = 3;
    tree()->setCurrentItem(row(0));
    EXPECT_EQ(list()->ActingRows(), (QList<QTreeWidgetItem *>{row(1), row(3), row(6)}));
    list()->ClearAll();
    EXPECT_EQ(list()->ActingRows(), QList<QTreeWidgetItem *>{row(0)});
    // A load starts with nothing checked.
    list()->SelectAll();
    list()->Load();
    EXPECT_EQ(list()->CheckedCount, 0);
}

TEST_F(BillQueryWindow, QuickQueryAdvancedQueryAndRestrictions)
{
    open();
    // A keyword and the scope.
    const QString code = window->Hidden(row(1), HiddenBillCode);
    window->ComboBox2->setCurrentIndex(5);
    window->ComboBox1->setCurrentIndex(0);
    window->Edit1->setText(code);
    QTest::keyClick(window->Edit1, Qt::Key_Return);
    EXPECT_EQ(list()->WhereText, " billcode like '%" + code + "%' and saleid>0");
    EXPECT_EQ(saleIds(), QList<int>{6});

    // 按总金额查询 refuses what is no number, before any request.
    window->ComboBox1->setCurrentIndex(12);
    window->Edit1->setText("abc");
    window->SpeedButton3->click();
    EXPECT_EQ(infos, QStringList{kAmountNotNumber});
    EXPECT_EQ(saleIds(), QList<int>{6});
    // 显示全部 loads the scope alone; 查询 with a keyword then does nothing.
    window->ComboBox1->setCurrentIndex(14);
    EXPECT_EQ(list()->WhereText, "saleid>0");
    list()->WhereText = "marker";
    window->Edit1->setText("x");
    window->SpeedButton3->click();
    EXPECT_EQ(list()->WhereText, "marker");

    // The advanced query: cancelled keeps everything, confirmed replaces it.
    window->runGroupCondition = [] { return QString(); };
    window->SpeedButton4->click();
    EXPECT_EQ(list()->WhereText, "marker");
    window->runGroupCondition = [] { return QStringLiteral(" 1=1  and a.saleid<=3"); };
    list()->NextPage();
    window->SpeedButton4->click();
    EXPECT_EQ(list()->CurrentPage(), 1);
    EXPECT_EQ(saleIds(), (QList<int>{3, 2, 1}));

    // An operator restricted to his own bills sees and counts only them.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702,0101202";
    Session().OperatorName = "张明";
    window->ComboBox2->setCurrentIndex(1);
    window->ComboBox2->setCurrentIndex(0);
    EXPECT_EQ(saleIds(), (QList<int>{4, 3, 2}));
    EXPECT_EQ(list()->panelText(0), "总记录：4");
    Session().OperatorName = "O'Hara";
    list()->Load();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(list()->panelText(0), "总记录：0");
}

TEST_F(BillQueryWindow, DeleteAndStateActionsGoOnAfterAFailure)
{
    open();
    showAll();
    // Three checked bills, of which the server refuses the second (audited).
    for (int id : {5, 3, 1})
        list()->setChecked(rowOf(id), true);
    list()->CheckedCount = 3;
    const QString refused = window->Hidden(rowOf(3), HiddenBillCode);
    window->BitBtn3->click();
    EXPECT_EQ(questions, QStringList{"是否确定删除？"});
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 4, 3, 2}));
    EXPECT_EQ(list()->CheckedCount, 1);
    EXPECT_EQ(list()->panelText(4), "已勾选：1");
    EXPECT_EQ(failureLines, QStringList{refused + "：单据已审核，不能删除！\r\n"});
    EXPECT_EQ(dbValue(5, "saleid"), "<gone>");
    EXPECT_EQ(dbValue(1, "saleid"), "<gone>");

    // Nothing checked: only the selected bill, after the question; No keeps it.
    list()->ClearAll();
    failureLines.clear();
    tree()->setCurrentItem(rowOf(6));
    answer = false;
    window->BitBtn3->click();
    EXPECT_EQ(tree()->topLevelItemCount(), 5);
    answer = true;
    window->BitBtn3->click();
    EXPECT_EQ(saleIds(), (QList<int>{7, 4, 3, 2}));
    EXPECT_EQ(window->SelectedSaleId, 7);
    EXPECT_TRUE(failureLines.isEmpty());

    // Auditing two checked bills re-reads both rows.
    write("ss_sale", "printqty=1", "saleid=7");
    list()->setChecked(rowOf(7), true);
    list()->setChecked(rowOf(4), true);
    list()->CheckedCount = 2;
    questions.clear();
    window->N16->trigger();
    EXPECT_EQ(questions, QStringList{"是否确定审核？"});
    EXPECT_EQ(TForm_SS_History::RowImage(rowOf(7)), 1);
    EXPECT_EQ(rowOf(7)->foreground(0).style(), Qt::NoBrush);
    EXPECT_EQ(window->Hidden(rowOf(7), HiddenBillState), "1");
    EXPECT_EQ(window->Hidden(rowOf(7), HiddenZero), "0");
    ASSERT_EQ(failureLines.size(), 1);
    EXPECT_TRUE(failureLines[0].startsWith(window->Hidden(rowOf(4), HiddenBillCode) + "：")) << failureLines[0].toStdString();
    EXPECT_EQ(TForm_SS_History::RowImage(rowOf(4)), 3);

    // Voiding turns the row blue with image 3.
    list()->ClearAll();
    tree()->setCurrentItem(rowOf(3));
    window->N18->trigger();
    EXPECT_EQ(TForm_SS_History::RowImage(rowOf(3)), 3);
    EXPECT_EQ(rowOf(3)->foreground(0).color(), QColor(Qt::blue));
    window->N19->trigger();
    EXPECT_EQ(TForm_SS_History::RowImage(rowOf(3)), -1);
    window->N17->trigger();
    EXPECT_EQ(TForm_SS_History::RowImage(rowOf(3)), 0);
    EXPECT_EQ(rowOf(3)->foreground(0).color(), QColor(Qt::red));

    // A row whose bill is gone stays as it was.
    const QString before = rowOf(2)->text(1);
    op.deleteServerData("ss_sale", "saleid=2");
    tree()->setCurrentItem(rowOf(2));
    window->RefreshBillRows(false);
    ASSERT_TRUE(rowOf(2));
    EXPECT_EQ(rowOf(2)->text(1), before);
}

TEST_F(BillQueryWindow, RefusedRightsChangeNothing)
{
    open();
    showAll();
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702";
    Session().OperatorName = "张明";
    tree()->setCurrentItem(rowOf(1));
    window->BitBtn3->click();
    window->N16->trigger();
    window->N17->trigger();
    window->N18->trigger();
    window->N19->trigger();
    window->N6->trigger();
    list()->ExportAction->trigger();
    list()->GridConfigAction->trigger();
    EXPECT_EQ(infos, (QStringList{BillActionRefusal("删除"), BillActionRefusal("审核"), BillActionRefusal("反审核"),
                                  BillActionRefusal("作废"), BillActionRefusal("反作废"), BillActionRefusal("修改"),
                                  BillActionRefusal("导出"),
                                  "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！"}));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(dbValue(1, "billstate"), "0");
    EXPECT_EQ(tree()->topLevelItemCount(), 7);

    // Modifying only one's own bills: another operator's bill is refused.
    int edits = 0;
    window->editBill = [&](int) { return ++edits, 0; };
    Session().OperatorRights = "0100702,0100704,0101304";
    infos.clear();
    tree()->setCurrentItem(rowOf(5));   // 李芳's
    tree()->itemDoubleClicked(rowOf(5), 1);
    EXPECT_EQ(infos, QStringList{OwnBillRefusal()});
    EXPECT_EQ(edits, 0);
    // His own printed bill asks first; No stops, Yes opens the edit.
    tree()->setCurrentItem(rowOf(2));
    answer = false;
    window->N6->trigger();
    EXPECT_EQ(questions, QStringList{kModifyPrintedQuestion});
    EXPECT_EQ(edits, 0);
    answer = true;
    window->N6->trigger();
    EXPECT_EQ(edits, 1);
    // An unprinted one opens without a question.
    questions.clear();
    tree()->setCurrentItem(rowOf(1));
    window->N6->trigger();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(edits, 2);
}

TEST_F(BillQueryWindow, ModifiedBillsAreReadAgainAndCopiesGoToBillEntry)
{
    open();
    tree()->setCurrentItem(rowOf(6));
    window->editBill = [&](int saleId) {
        EXPECT_EQ(saleId, 6);
        op.writeServerData("ss_sale", "companyname='改过的户名'", "saleid=6");
        return 1;
    };
    window->N6->trigger();
    EXPECT_EQ(rowOf(6)->text(column("户名")), "改过的户名");

    int copies = 0;
    window->openBillEntryCopy = [&] { ++copies; };
    window->BitBtn2->click();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(Session().CopySaleId, 6);
    // Nothing selected: nothing copied.
    window->Edit1->setText("no such bill");
    window->SpeedButton3->click();
    window->BitBtn2->click();
    EXPECT_EQ(copies, 1);
}

TEST_F(BillQueryWindow, ColumnConfigurationRebuildsTheColumnsAndExportWritesTheList)
{
    open();
    const int before = list()->columnCount();
    int runs = 0;
    list()->runGridConfig = [&](const QString &grid, const QString &title) {
        ++runs;
        EXPECT_EQ(grid, "单据查询主表");
        EXPECT_EQ(title, "单据查询");
        ShareDM1().ConfigQuery1.exec("update g_config set colwidth=0 where gridname='单据查询主表' and colname='billcode'");
        return 1;
    };
    list()->GridConfigAction->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(list()->columnCount(), before - 1);
    EXPECT_EQ(column("单据编号"), -1);
    EXPECT_EQ(tree()->columnCount(), before - 1 + HiddenBillColumnCount);
    // The hidden keys still follow the columns directly.
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    EXPECT_EQ(window->Hidden(row(0), HiddenBillCode).left(2), "SF");

    const ExportOutcome none = ExportListViewToExcel(nullptr);
    EXPECT_EQ(none.kind, ExportOutcome::Nothing);
    list()->ExportAction->trigger();
    EXPECT_TRUE(infos.isEmpty());
    const QStringList written = QDir(op.path("Export")).entryList(QDir::Files) + QDir(op.home.path()).entryList({"*.csv"});
    EXPECT_EQ(written.size(), 1) << written.join(',').toStdString();
}

} // namespace
