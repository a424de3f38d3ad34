// 单据查询 against the stand-in server: seven bills of today in known states,
// three rows per page.

#include "../../core/OperatorSession.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"
#include "core/ui/ListExportView.h"
#include "queries/BillQuery.h"
#include "core/ui/ServerListView.h"
#include "queries/ui/BillQueryWindow.h"

#include <QApplication>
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

// Puts the server's bills into known states before each test and drives the window through its own
// widgets and actions. The window's dialogs are replaced by recorders, so a test reads infos,
// questions and failureLines afterwards instead of facing a modal box.
class BillQueryWindowTest : public ::testing::Test
{
protected:
    // All server data is set before open(), because showing the window already loads the first
    // page.
    void SetUp() override
    {
        qputenv("LANLI_NO_OPEN", "1");
        op.login(1);
        createSharedResources(op.home.path());
        // Three rows a page, on the server and in the client.
        write("xt_accountset", "cfgvalues='3'", "cfgkey='pagesize'");
        // Seven bills at three a page make pages of 3, 3 and 1 rows, the layout the paging test
        // relies on.
        Session().PageSize = 3;
        // Bills 1..7 are today's: 1, 5, 6, 7 pending, 2 audited and printed,
        // 3 audited and not printed, 4 voided; 1..4 张明's, 5..7 李芳's.
        write("ss_sale", "billdate=getdate()", "saleid<=7");
        // Clears the auditing and voiding fields as well as the state, so nothing is left over
        // from the data the bills had before.
        write("ss_sale", "billstate=0,printqty=0,empname=null,empdate=null,zfname=null,zfdate=null", "saleid in (1,5,6,7)");
        write("ss_sale", "billstate=1,printqty=1,empname='李芳',empdate=getdate(),zfname=null", "saleid=2");
        write("ss_sale", "billstate=1,printqty=0,empname='李芳',empdate=getdate(),zfname=null", "saleid=3");
        write("ss_sale", "billstate=2,printqty=0,empname=null,zfname='admin',zfdate=getdate()", "saleid=4");
        write("ss_sale", "opname='张明',skrname='张明'", "saleid<=4");
        // The receiving name is set along with the issuer because the own-bills restriction looks
        // at both; a leftover 张明 here would let one of these bills through.
        write("ss_sale", "opname='李芳',skrname='李芳'", "saleid>=5 and saleid<=7");
        // Moves other bills of the current day into the past. Otherwise the counts of seven would
        // depend on the day the tests run.
        write("ss_sale", "billdate='2000-01-01'", "saleid>7 and convert(nvarchar,billdate,23)=convert(nvarchar,getdate(),23)");
    }
    // Fixture members are destroyed only after TearDown, so the window has to be released by hand
    // before the shared resources go.
    void TearDown() override
    {
        window.reset();
        destroySharedResources();
    }

    // Bills change only through their own methods; the fixture shapes them on the server's file.
    void write(const char *table, const char *set, const char *where)
    {
        // The account settings are changed with a client call through the session's proxy; for the
        // other tables the server's data is written directly.
        if (QByteArray(table) == "xt_accountset") {
            const QJsonArray reply = Session().Proxy->AA_Update1(QJsonArray{table, set, where, "", ""}).value();
            // The first element of the reply is the error text, empty on success. A failed
            // assertion leaves only this helper, and the test goes on.
            ASSERT_EQ(reply.at(0).toString(), "") << set;
            return;
        }
        op.writeServerData(QString::fromUtf8(table), QString::fromUtf8(set), QString::fromUtf8(where));
    }

    // The window as it is after its first show.
    void open()
    {
        // The recorders are installed between construction and show(), so even a message during
        // the first load reaches them.
        window = std::make_unique<BillQueryWindow>();
        window->prompts.info = [this](const QString &t) { infos << t; };
        window->prompts.confirm = [this](const QString &q) {
            questions << q;
            // Read at the moment of the question, so a test can switch between yes and no from one
            // click to the next.
            return answer;
        };
        window->showFailures = [this](const QString &lines) { failureLines << lines; };
        window->show();
    }

    ServerListView *list() const { return window->m_list; }
    ServerListTree *tree() const { return window->m_list->m_tree; }
    // The row at list position i.
    int row(int i) const { return list()->rowAt(i); }
    int rows() const { return list()->rowCount(); }

    // Gives the sale ids from top to bottom as shown, so it checks sorting and paging along with
    // the contents.
    QList<int> saleIds() const
    {
        QList<int> ids;
        for (int i = 0; i < rows(); ++i)
            ids << window->hiddenValue(row(i), HiddenSaleId).toInt();
        return ids;
    }
    // Searches only the rows loaded at present; a bill on another page gives -1, like one that
    // doesn't exist.
    int rowOf(int saleId) const
    {
        for (int i = 0; i < rows(); ++i)
            if (window->hiddenValue(row(i), HiddenSaleId).toInt() == saleId)
                return row(i);
        return -1;
    }
    // A row without a colour of its own yields an invalid QColor, which equals QColor() in the
    // comparisons.
    QColor colourOf(int r) const
    {
        return list()->model()->index(r, 0).data(Qt::ForegroundRole).value<QColor>();
    }
    // Returns -1 for a caption that isn't among the current columns; the configuration test uses
    // this to prove a column is gone.
    int column(const QString &caption) const
    {
        for (int i = 0; i < list()->columnCount(); ++i)
            if (list()->m_columns[size_t(i)].colcaption == caption)
                return i;
        return -1;
    }
    // One digit per page button, 1 for enabled. On the first page the first two are off ("00111"),
    // on the last page the third and fourth ("11001").
    std::string buttons() const
    {
        std::string s;
        for (QToolButton *b : list()->m_pageButtons)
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
    // The order counts: a new query puts the list back into paged mode, so showing all rows has to
    // come last.
    void showAll()
    {
        window->m_scopeBox->setCurrentIndex(5);   // 全部业务 ...
        list()->runQuery(QueryScopeClause(0, false));   // ... but only today's bills
        list()->showAllRows();
    }
    // A click on the row's check box, where the style draws it.
    void clickCheckBox(int item)
    {
        // The view displays the sorted proxy, so the item number must be turned into a position
        // before asking for its rectangle.
        const QRect r = tree()->visualRect(list()->proxy()->index(list()->positionOf(item), 0));
        // Where the box sits depends on the style, so up to 40 pixels are tried from the left edge
        // of the cell until the tree itself recognises one.
        for (int x = r.left(); x < r.left() + 40; ++x) {
            const QPoint p(x, r.center().y());
            if (tree()->onCheckBox(p)) {
                // The point is in viewport coordinates, so the click has to go to the viewport and
                // not to the tree.
                QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, p);
                return;
            }
        }
        ADD_FAILURE() << "no check box found";
    }
    // Asks the server's table rather than the list, so a test can tell a real change from one that
    // only shows in the window. "<gone>" separates a deleted bill from an empty field.
    QString dbValue(int saleId, const char *field)
    {
        auto fetched = FetchDataSet(0, "ss_sale", field, "saleid asc", 1, QStringLiteral("saleid=%1").arg(saleId));
        EXPECT_TRUE(fetched);
        return fetched->recordCount() ? fetched->text(field) : QStringLiteral("<gone>");
    }

    OperatorSession op;
    // Declared after the session, so it would be destroyed before it even without TearDown.
    std::unique_ptr<BillQueryWindow> window;
    QStringList infos, questions, failureLines;
    // Questions are answered with yes unless a test changes this.
    bool answer = true;
};

TEST_F(BillQueryWindowTest, TodaysBillsNewestFirstPageByPage)
{
    open();
    EXPECT_EQ(window->windowTitle(), "单据查询");
    EXPECT_EQ(list()->m_where, TodayBillsWhere());
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    // Loading selects the first row, and the window keeps that row's sale id.
    EXPECT_EQ(window->m_selectedSaleId, 7);
    // Seven records at three a page are rounded up to three pages.
    EXPECT_EQ(panels(), (QStringList{"总记录：7", "总页数：3", "当前页：1", "当前行：1", "已勾选：0"}));
    EXPECT_EQ(buttons(), "00111");
    EXPECT_EQ(window->m_fieldBox->count(), 15);

    list()->m_pageButtons[PageNext]->click();
    EXPECT_EQ(saleIds(), (QList<int>{4, 3, 2}));
    // The row number runs on across pages: the first row of page 2 is 3 + 1 = 4.
    EXPECT_EQ(panels().mid(2), (QStringList{"当前页：2", "当前行：4", "已勾选：0"}));
    EXPECT_EQ(buttons(), "11111");
    // 下一页 on the page before the last.
    list()->m_pageButtons[PageNext]->click();
    // Two full pages take six of the seven bills, which leaves one row here.
    EXPECT_EQ(saleIds(), QList<int>{1});
    EXPECT_EQ(buttons(), "11001");
    list()->showPriorPage();
    list()->showPriorPage();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    EXPECT_EQ(buttons(), "00111");
    list()->showLastPage();
    EXPECT_EQ(saleIds(), QList<int>{1});
    list()->showFirstPage();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));

    // 全部: every row in one request, the page buttons off, the count kept.
    list()->showAllRows();
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(buttons(), "00000");
    // Position 5 is the sixth row. The ids run down from 7, so it holds bill 2. The page count
    // still says 3, although all rows are on display.
    list()->selectRow(row(5));
    EXPECT_EQ(panels(), (QStringList{"总记录：7", "总页数：3", "当前页：1", "当前行：6", "已勾选：0"}));
    EXPECT_EQ(window->m_selectedSaleId, 2);
    // 刷新 keeps the mode; only a new query leaves it.
    list()->m_refreshAction->trigger();
    EXPECT_EQ(rows(), 7);
    EXPECT_EQ(buttons(), "00000");
    window->m_scopeBox->setCurrentIndex(2);   // 待审核业务, every day
    // Choosing a scope queries at once and drops the date: the condition is the state alone. It
    // also ends the show-all mode, so only three rows appear.
    EXPECT_EQ(list()->m_where, "billstate=0");
    EXPECT_EQ(list()->pagingMode(), PagingMode::Paged);
    EXPECT_EQ(rows(), 3);

    // A query without rows.
    window->m_fieldBox->setCurrentIndex(0);
    window->m_keywordEdit->setText("no such bill");
    window->m_queryButton->click();
    EXPECT_EQ(rows(), 0);
    // An empty result must clear the remembered bill; otherwise later actions would still refer to
    // the last one selected.
    EXPECT_EQ(window->m_selectedSaleId, 0);
    EXPECT_EQ(panels(), (QStringList{"总记录：0", "总页数：0", "当前页：0", "当前行：0", "已勾选：0"}));
    EXPECT_EQ(buttons(), "00000");
}

TEST_F(BillQueryWindowTest, RowsCarryStateImagesColoursAndTheirHiddenKeys)
{
    open();
    showAll();
    const int n = list()->columnCount();
    ASSERT_GT(n, 0);
    // The keys are roles of the rows, no columns.
    EXPECT_EQ(list()->model()->columnCount(), n);
    // The key fields come first in the request and the visible columns follow after a comma.
    // hiddenValue() relies on the keys being found whatever columns are configured.
    EXPECT_EQ(list()->m_fields.left(BillBaseFields().size() + 1), BillBaseFields() + ",");

    // Bills 1 to 4 cover the combinations that matter: pending, audited and printed, audited but
    // not printed, voided. Only pending and voided rows have a colour.
    struct Case {
        int saleId, image;
        QColor colour;
        const char *state, *printQty;
    } cases[] = {{1, 0, Qt::red, "0", "0"},   {2, 1, QColor(), "1", "1"}, {3, -1, QColor(), "1", "0"},
                 {4, 3, Qt::blue, "2", "0"}};
    for (const Case &c : cases) {
        const int r = rowOf(c.saleId);
        // Stops the test before a row of -1 is used in the checks below.
        ASSERT_GE(r, 0);
        EXPECT_EQ(window->rowImage(r), c.image) << c.saleId;
        EXPECT_EQ(colourOf(r), c.colour) << c.saleId;
        EXPECT_EQ(window->hiddenValue(r, HiddenBillCode), list()->text(r, column("单据编号")));
        EXPECT_EQ(window->hiddenValue(r, HiddenZero), "0");
        EXPECT_EQ(window->hiddenValue(r, HiddenOpName), "张明");
        EXPECT_EQ(window->hiddenValue(r, HiddenBillState), c.state);
        EXPECT_EQ(window->hiddenValue(r, HiddenPrintQty), c.printQty);
        EXPECT_EQ(window->hiddenValue(r, HiddenBillType), "1");
    }
    // The export leaves the hidden keys out.
    const ListSnapshot snapshot = SnapshotOf(tree());
    EXPECT_EQ(snapshot.columns.size(), n);
    // Odd rows have a pale yellow ground and even rows none; either of the two flags replaces both
    // with cyan.
    EXPECT_EQ(ListRowBackground(1, false, false), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(ListRowBackground(0, false, false), QColor());
    EXPECT_EQ(ListRowBackground(0, true, false), QColor(0, 0xFF, 0xFF));
    EXPECT_EQ(ListRowBackground(1, false, true), QColor(0, 0xFF, 0xFF));
}

TEST_F(BillQueryWindowTest, ColumnClicksSortBothWaysAndCarryTheFlagOn)
{
    // Chosen so that sorting as text would show: by number 1000000 is the largest, but as text it
    // comes after 3.00005 in descending order. The negative amount must end up at the very bottom.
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
    EXPECT_EQ(list()->m_sortOrder, SortOrder::Plain);

    // The first click in the bill query sorts numbers from the largest.
    tree()->header()->sectionClicked(amount);
    // The flag flips before sorting, so the first click after Plain sorts with Reversed, and for
    // numbers that means the largest first.
    EXPECT_EQ(list()->m_sortOrder, SortOrder::Reversed);
    EXPECT_FALSE(list()->m_sortAsText);
    QList<int> ids = saleIds();
    EXPECT_EQ(ids.first(), 1);
    EXPECT_EQ(ids.last(), 4);
    // 3.00001 and 3.00005 are equal: side by side.
    EXPECT_EQ(std::abs(ids.indexOf(2) - ids.indexOf(3)), 1);
    // The second call flips the flag back to Plain, which lists the same amounts from the
    // smallest.
    list()->sortByColumn(amount);
    ids = saleIds();
    EXPECT_EQ(ids.first(), 4);
    EXPECT_EQ(ids.last(), 1);

    // Another column starts from the next flag: 1 now, so text A to Z.
    list()->sortByColumn(name);
    // The flag belongs to the list, not to the column. The same Reversed that puts the largest
    // number first puts text in ascending order.
    EXPECT_EQ(list()->m_sortOrder, SortOrder::Reversed);
    EXPECT_TRUE(list()->m_sortAsText);
    EXPECT_EQ(list()->text(row(0), name), "A户");
    // Four bills are named A户 and three b户, so position 6 holds the last of the b group.
    EXPECT_EQ(list()->text(row(6), name), "b户");
    list()->sortByColumn(name);
    EXPECT_EQ(list()->text(row(0), name), "b户");
}

TEST_F(BillQueryWindowTest, CheckBoxesSpreadToTheSelectedRows)
{
    open();
    showAll();
    ASSERT_EQ(rows(), 7);
    // Three rows selected, none checked: a click on one box checks all three.
    list()->selectRow(row(1));
    list()->setRowSelected(row(2), true);
    list()->setRowSelected(row(3), true);
    // The clicked row is one of the selected, so its new state is given to the others in the
    // selection too.
    clickCheckBox(row(2));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list()->isChecked(row(i)), i >= 1 && i <= 3) << i;
    EXPECT_EQ(list()->checkedCount(), 3);
    EXPECT_EQ(list()->panelText(4), "已勾选：3");
    // The selection stayed as it was.
    EXPECT_EQ(list()->selectedRows().size(), 3);
    // The box was checked, so this click unchecks it, and the two other selected rows follow.
    clickCheckBox(row(2));
    EXPECT_EQ(list()->checkedCount(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(list()->isChecked(row(i))) << i;

    // A box of a row alone.
    list()->selectRow(row(0));
    // Row 5 lies outside the selection, so only its own box changes and selected row 0 is left
    // alone.
    clickCheckBox(row(5));
    EXPECT_TRUE(list()->isChecked(row(5)));
    EXPECT_EQ(list()->checkedCount(), 1);

    // Space on a selected, checked row with two others selected unchecks all three.
    list()->setChecked(row(4), true);
    list()->setChecked(row(6), true);
    list()->selectRow(row(4));
    list()->setRowSelected(row(5), true);
    list()->setRowSelected(row(0), true);
    // Checked before the key: 4, 5 and 6; selected: 4, 5 and 0. All selected rows take the new
    // state of row 4 instead of each being flipped, so row 0 stays unchecked. Row 6 isn't selected
    // and keeps its mark: one remains.
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_FALSE(list()->isChecked(row(0)));
    EXPECT_FALSE(list()->isChecked(row(4)));
    EXPECT_FALSE(list()->isChecked(row(5)));
    EXPECT_TRUE(list()->isChecked(row(6)));
    EXPECT_EQ(list()->checkedCount(), 1);
    EXPECT_EQ(list()->panelText(4), "已勾选：1");

    // After a sort Space still toggles the selected row.
    list()->uncheckAll();
    list()->selectRow(rowOf(7));
    list()->sortByColumn(column("单据编号"));   // bill numbers grow with saleid: the order turns round
    // Makes sure that the bill has really moved from the top to the bottom; otherwise the key
    // press would prove nothing about sorted lists.
    ASSERT_EQ(list()->positionOf(rowOf(7)), 6);
    QTest::keyClick(tree(), Qt::Key_Space);
    EXPECT_TRUE(list()->isChecked(rowOf(7)));
    EXPECT_EQ(list()->checkedCount(), 1);
    // The check stays with the bill and not with its old place, so the action still gets the item
    // of bill 7.
    EXPECT_EQ(list()->actingRows(), QList<int>{rowOf(7)});

    // 全选, 全清, 反选.
    list()->uncheckAll();
    list()->setChecked(row(1), true);
    list()->setChecked(row(2), true);
    list()->m_invertChecksAction->trigger();
    // Two of seven were checked, so inverting leaves the five others.
    EXPECT_EQ(list()->checkedCount(), 5);
    EXPECT_EQ(list()->panelText(4), "已勾选：5");
    EXPECT_FALSE(list()->isChecked(row(1)));
    list()->m_checkAllAction->trigger();
    EXPECT_EQ(list()->checkedCount(), 7);
    list()->m_uncheckAllAction->trigger();
    EXPECT_EQ(list()->checkedCount(), 0);

    // Actions take the checked rows only, even with an unchecked row selected.
    for (int i : {1, 3, 6})
        list()->setChecked(row(i), true);
    // Row 0 is selected but unchecked, and must not join the three checked rows.
    list()->selectRow(row(0));
    EXPECT_EQ(list()->actingRows(), (QList<int>{row(1), row(3), row(6)}));
    list()->uncheckAll();
    // With nothing checked the selected row is used instead.
    EXPECT_EQ(list()->actingRows(), QList<int>{row(0)});
    // A load starts with nothing checked.
    list()->checkAll();
    list()->load();
    EXPECT_EQ(list()->checkedCount(), 0);
}

TEST_F(BillQueryWindowTest, QuickQueryAdvancedQueryAndRestrictions)
{
    open();
    // A keyword and the scope.
    const QString code = window->hiddenValue(row(1), HiddenBillCode);
    window->m_scopeBox->setCurrentIndex(5);
    window->m_fieldBox->setCurrentIndex(0);
    window->m_keywordEdit->setText(code);
    // Enter in the keyword box runs the query just as the button does.
    QTest::keyClick(window->m_keywordEdit, Qt::Key_Return);
    EXPECT_EQ(list()->m_where, " billcode like '%" + code + "%' and saleid>0");
    EXPECT_EQ(saleIds(), QList<int>{6});

    // 按总金额查询 refuses what is no number, before any request.
    window->m_fieldBox->setCurrentIndex(12);
    window->m_keywordEdit->setText("abc");
    window->m_queryButton->click();
    // Exactly one message, and the list still shows the earlier result: the input is turned down
    // before anything is loaded.
    EXPECT_EQ(infos, QStringList{kAmountNotNumber});
    EXPECT_EQ(saleIds(), QList<int>{6});
    // 显示全部 loads the scope alone; 查询 with a keyword then does nothing.
    window->m_fieldBox->setCurrentIndex(14);
    EXPECT_EQ(list()->m_where, "saleid>0");
    // Any new query would overwrite this text, so finding it unchanged later proves that none was
    // started.
    list()->m_where = "marker";
    window->m_keywordEdit->setText("x");
    window->m_queryButton->click();
    EXPECT_EQ(list()->m_where, "marker");

    // The advanced query: cancelled keeps everything, confirmed replaces it.
    window->runAdvancedQueryDialog = [] { return QString(); };
    // An empty text from the dialog means cancelled.
    window->m_advancedQueryButton->click();
    EXPECT_EQ(list()->m_where, "marker");
    window->runAdvancedQueryDialog = [] { return QStringLiteral(" 1=1  and a.saleid<=3"); };
    list()->showNextPage();
    window->m_advancedQueryButton->click();
    // A confirmed query starts at the first page again.
    EXPECT_EQ(list()->currentPage(), 1);
    EXPECT_EQ(saleIds(), (QList<int>{3, 2, 1}));

    // An operator restricted to his own bills sees and counts only them.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702,0101202";
    Session().OperatorName = "张明";
    window->m_scopeBox->setCurrentIndex(1);
    window->m_scopeBox->setCurrentIndex(0);
    // Four of today's bills are his, and a page holds three, so the oldest appears only in the
    // total checked next.
    EXPECT_EQ(saleIds(), (QList<int>{4, 3, 2}));
    EXPECT_EQ(list()->panelText(0), "总记录：4");
    Session().OperatorName = "O'Hara";
    // The restriction is built from the session at each load, so a changed operator name takes
    // effect without a new query. The quote in the name must leave the statement valid.
    list()->load();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(list()->panelText(0), "总记录：0");
}

TEST_F(BillQueryWindowTest, DeleteAndStateActionsGoOnAfterAFailure)
{
    open();
    showAll();
    // Three checked bills, of which the server refuses the second (audited).
    for (int id : {5, 3, 1})
        list()->setChecked(rowOf(id), true);
    const QString refused = window->hiddenValue(rowOf(3), HiddenBillCode);
    window->m_deleteButton->click();
    // One question covers all checked bills.
    EXPECT_EQ(questions, QStringList{"是否确定删除？"});
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 4, 3, 2}));
    // Only the refused bill keeps its check mark; the marks of the deleted bills have gone with
    // their rows, and the counter follows.
    EXPECT_EQ(list()->checkedCount(), 1);
    EXPECT_EQ(list()->panelText(4), "已勾选：1");
    EXPECT_EQ(failureLines, QStringList{refused + "：单据已审核，不能删除！\r\n"});
    // Confirms on the server that the bills after and before the refused one were both deleted:
    // one refusal doesn't stop the run.
    EXPECT_EQ(dbValue(5, "saleid"), "<gone>");
    EXPECT_EQ(dbValue(1, "saleid"), "<gone>");

    // Nothing checked: only the selected bill, after the question; No keeps it.
    list()->uncheckAll();
    failureLines.clear();
    list()->selectRow(rowOf(6));
    answer = false;
    window->m_deleteButton->click();
    // The answer was no, so the five remaining rows must be untouched.
    EXPECT_EQ(rows(), 5);
    answer = true;
    window->m_deleteButton->click();
    EXPECT_EQ(saleIds(), (QList<int>{7, 4, 3, 2}));
    EXPECT_EQ(window->m_selectedSaleId, 7);
    EXPECT_TRUE(failureLines.isEmpty());

    // Auditing two checked bills re-reads both rows.
    write("ss_sale", "printqty=1", "saleid=7");
    list()->setChecked(rowOf(7), true);
    list()->setChecked(rowOf(4), true);
    questions.clear();
    window->m_auditAction->trigger();
    EXPECT_EQ(questions, QStringList{"是否确定审核？"});
    EXPECT_EQ(window->rowImage(rowOf(7)), 1);
    EXPECT_FALSE(colourOf(rowOf(7)).isValid());
    EXPECT_EQ(window->hiddenValue(rowOf(7), HiddenBillState), "1");
    EXPECT_EQ(window->hiddenValue(rowOf(7), HiddenZero), "0");
    // Bill 7 is audited, but the server refuses the voided bill 4, so there is a single failure
    // line, and it starts with that bill's number.
    ASSERT_EQ(failureLines.size(), 1);
    EXPECT_TRUE(failureLines[0].startsWith(window->hiddenValue(rowOf(4), HiddenBillCode) + "："))
        << failureLines[0].toStdString();
    EXPECT_EQ(window->rowImage(rowOf(4)), 3);

    // Voiding turns the row blue with image 3.
    list()->uncheckAll();
    list()->selectRow(rowOf(3));
    window->m_voidAction->trigger();
    EXPECT_EQ(window->rowImage(rowOf(3)), 3);
    EXPECT_EQ(colourOf(rowOf(3)), QColor(Qt::blue));
    window->m_unvoidAction->trigger();
    // Back to audited and never printed, hence image -1. The row stays selected throughout, so
    // each of these actions works on the same bill.
    EXPECT_EQ(window->rowImage(rowOf(3)), -1);
    window->m_unauditAction->trigger();
    EXPECT_EQ(window->rowImage(rowOf(3)), 0);
    EXPECT_EQ(colourOf(rowOf(3)), QColor(Qt::red));

    // A row whose bill is gone stays as it was.
    const QString before = list()->text(rowOf(2), 1);
    op.deleteServerData("ss_sale", "saleid=2");
    list()->selectRow(rowOf(2));
    // The server returns no row for this bill, so there is nothing to replace the old texts with;
    // the row must neither vanish nor go blank.
    window->refreshBillRows(false);
    ASSERT_GE(rowOf(2), 0);
    EXPECT_EQ(list()->text(rowOf(2), 1), before);
}

TEST_F(BillQueryWindowTest, RefusedRightsChangeNothing)
{
    open();
    showAll();
    // The rights are taken away after loading, so the list still contains all seven bills and only
    // the actions are tested.
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702";
    Session().OperatorName = "张明";
    list()->selectRow(rowOf(1));
    window->m_deleteButton->click();
    window->m_auditAction->trigger();
    window->m_unauditAction->trigger();
    window->m_voidAction->trigger();
    window->m_unvoidAction->trigger();
    window->m_modifyBillAction->trigger();
    list()->m_exportAction->trigger();
    list()->m_configureColumnsAction->trigger();
    // Each refused action gives one message, in the order of the clicks. Configuring columns has a
    // text of its own, which asks for administrator rights instead of a single permission.
    EXPECT_EQ(infos, (QStringList{BillActionRefusal("删除"), BillActionRefusal("审核"), BillActionRefusal("反审核"),
                                  BillActionRefusal("作废"), BillActionRefusal("反作废"), BillActionRefusal("修改"),
                                  BillActionRefusal("导出"),
                                  "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！"}));
    // The right is checked before the confirmation, so a refused operator isn't asked anything.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(dbValue(1, "billstate"), "0");
    EXPECT_EQ(rows(), 7);

    // Modifying only one's own bills: another operator's bill is refused.
    int edits = 0;
    // The comma expression counts the call and returns 0. The next test returns 1 to have the row
    // read again.
    window->editBill = [&](int) { return ++edits, 0; };
    Session().OperatorRights = "0100702,0100704,0101304";
    infos.clear();
    list()->selectRow(rowOf(5));   // 李芳's
    // A double click takes the same route as the menu item and must meet the same check. The view
    // works with proxy indexes, hence the conversion.
    emit tree()->doubleClicked(list()->proxy()->index(list()->positionOf(rowOf(5)), 1));
    EXPECT_EQ(infos, QStringList{OwnBillRefusal()});
    EXPECT_EQ(edits, 0);
    // His own printed bill asks first; No stops, Yes opens the edit.
    list()->selectRow(rowOf(2));
    answer = false;
    window->m_modifyBillAction->trigger();
    // The question depends on the print count, which is 1 for bill 2.
    EXPECT_EQ(questions, QStringList{kModifyPrintedQuestion});
    EXPECT_EQ(edits, 0);
    answer = true;
    window->m_modifyBillAction->trigger();
    EXPECT_EQ(edits, 1);
    // An unprinted one opens without a question.
    questions.clear();
    list()->selectRow(rowOf(1));
    window->m_modifyBillAction->trigger();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(edits, 2);
}

TEST_F(BillQueryWindowTest, ModifiedBillsAreReadAgainAndCopiesGoToBillEntry)
{
    open();
    list()->selectRow(rowOf(6));
    // Stands in for the edit dialog: it changes the bill on the server and returns 1, upon which
    // the window reads the row again. Without that the list would keep the old name.
    window->editBill = [&](int saleId) {
        EXPECT_EQ(saleId, 6);
        op.writeServerData("ss_sale", "companyname='改过的户名'", "saleid=6");
        return 1;
    };
    window->m_modifyBillAction->trigger();
    EXPECT_EQ(list()->text(rowOf(6), column("户名")), "改过的户名");

    int copies = 0;
    window->openBillEntryCopy = [&] { ++copies; };
    window->m_copyBillButton->click();
    EXPECT_EQ(copies, 1);
    // The bill to copy is handed over in the session, since the hook itself takes no argument.
    EXPECT_EQ(Session().CopySaleId, 6);
    // Nothing selected: nothing copied.
    window->m_keywordEdit->setText("no such bill");
    window->m_queryButton->click();
    window->m_copyBillButton->click();
    // The empty result has cleared the selection, so the button does nothing and the count stays
    // at 1.
    EXPECT_EQ(copies, 1);
}

TEST_F(BillQueryWindowTest, ColumnConfigurationRebuildsTheColumnsAndExportWritesTheList)
{
    open();
    const int before = list()->columnCount();
    int runs = 0;
    // Replaces the configuration dialog. A width of 0 in g_config takes the column out of the
    // list, and the returned 1 makes the list build its columns again.
    list()->runGridConfig = [&](const QString &grid, const QString &title) {
        ++runs;
        EXPECT_EQ(grid, "单据查询主表");
        EXPECT_EQ(title, "单据查询");
        sharedResources().ConfigQuery1.exec("update g_config set colwidth=0 where gridname='单据查询主表' and colname='billcode'");
        return 1;
    };
    list()->m_configureColumnsAction->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(list()->columnCount(), before - 1);
    EXPECT_EQ(column("单据编号"), -1);
    EXPECT_EQ(list()->model()->columnCount(), before - 1);
    // The hidden keys still follow the columns directly.
    EXPECT_EQ(saleIds(), (QList<int>{7, 6, 5}));
    // The bill number remains available as a hidden value even though its column has just been
    // removed.
    EXPECT_EQ(window->hiddenValue(row(0), HiddenBillCode).left(2), "SF");

    // Without a list there is nothing to export, and the outcome says so without failing.
    const ExportOutcome none = ExportListViewToExcel(nullptr);
    EXPECT_EQ(none.kind, ExportOutcome::Nothing);
    list()->m_exportAction->trigger();
    EXPECT_TRUE(infos.isEmpty());
    // Looks in both places a file could be written to, and together they must hold exactly one.
    const QStringList written = QDir(op.path("Export")).entryList(QDir::Files) + QDir(op.home.path()).entryList({"*.csv"});
    EXPECT_EQ(written.size(), 1) << written.join(',').toStdString();
}

TEST_F(BillQueryWindowTest, ModifyCopyAndTheLogTakeTheBillTheChecksLookedAt)
{
    open();
    showAll();
    // 张明 may modify only his own bills (1 to 4).
    Session().OperatorRole = "收款人";
    Session().OperatorRights = "0100702,0100704,0101304";
    Session().OperatorName = "张明";
    QList<int> edited, logs;
    window->editBill = [&](int saleId) { return edited << saleId, 0; };
    window->openOperationLog = [&](int saleId) { logs << saleId; };
    window->openBillEntryCopy = [] {};
    // 李芳's bill 5 selected, 张明's bill 3 added with Ctrl, bill 5 taken out again.
    list()->selectRow(rowOf(5));
    list()->setRowSelected(rowOf(3), true);
    list()->setRowSelected(rowOf(5), false);
    // After taking bill 5 out again, the one selected row must be that of bill 3, though the first
    // click was on bill 5. The rights check and the action have to agree on this row.
    ASSERT_EQ(list()->selectedRow(), rowOf(3));
    window->m_modifyBillAction->trigger();
    EXPECT_TRUE(infos.isEmpty());
    // Were the check and the edit to use different rows, the right to bill 3 would open bill 5.
    EXPECT_EQ(edited, QList<int>{3});
    window->m_copyBillButton->click();
    EXPECT_EQ(Session().CopySaleId, 3);
    window->m_operationLogAction->trigger();
    EXPECT_EQ(logs, QList<int>{3});
    // The other way round the check refuses 李芳's bill, and nothing is edited.
    list()->selectRow(rowOf(3));
    list()->setRowSelected(rowOf(5), true);
    list()->setRowSelected(rowOf(3), false);
    window->m_modifyBillAction->trigger();
    EXPECT_EQ(infos, QStringList{OwnBillRefusal()});
    // Still the single entry from before, so the refusal came ahead of the edit.
    EXPECT_EQ(edited, QList<int>{3});
}

TEST_F(BillQueryWindowTest, KeysWalkTheConditionsRefreshAndClose)
{
    open();
    window->activateWindow();
    // Keyboard focus is given only in an active window, so the focus checks below would mean
    // nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Enter walks from the scope to the field to the keyword.
    window->m_scopeBox->setFocus();
    QTest::keyClick(window->m_scopeBox, Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), window->m_fieldBox);
    QTest::keyClick(window->m_fieldBox, Qt::Key_Return);
    EXPECT_EQ(window->focusWidget(), window->m_keywordEdit);
    // F5 loads again with the same conditions.
    list()->m_where = "saleid=3";
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_F5);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(window->m_selectedSaleId, 3);
    // Esc with a drop-down list open closes the list alone; the query stays.
    for (QComboBox *box : {window->m_scopeBox, window->m_fieldBox}) {
        SCOPED_TRACE(box == window->m_scopeBox ? "查询范围" : "字段名");
        const QString chosen = box->currentText();
        QTest::mouseClick(box, Qt::LeftButton);
        // Makes sure the list is open; otherwise Esc would reach the window and the test would
        // examine the wrong case.
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        // Sent to whatever has the focus, as a real key press would be, and not to the box itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(box->currentText(), chosen);
        EXPECT_EQ(rows(), 1);
    }
    // Esc closes.
    tree()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

} // namespace

namespace {

TEST_F(BillQueryWindowTest, TheSmsItemsHandOverTheSelectedBillOrTheTickedOnesInListOrder)
{
    open();
    showAll();
    QList<int> single;
    std::vector<qint64> batch;
    // These hooks are static and shared by all windows. Here they capture local variables, so they
    // must be cleared before the test ends.
    BillQueryWindow::openBillSms = [&](QWidget *, int saleId) { single << saleId; };
    BillQueryWindow::openBatchSms = [&](QWidget *, std::vector<qint64> saleIds) { batch = std::move(saleIds); };
    list()->selectRow(rowOf(5));
    window->m_singleSmsAction->trigger();
    EXPECT_EQ(single, QList<int>{5});
    window->m_batchSmsAction->trigger();
    // With nothing ticked the batch consists of the selected bill alone.
    EXPECT_EQ(batch, std::vector<qint64>{5});
    // Ticked rows go instead of the selected one, as the list shows them.
    list()->setChecked(rowOf(2), true);
    list()->setChecked(rowOf(6), true);
    window->m_batchSmsAction->trigger();
    // Bill 2 was ticked first, but the list shows 6 above 2, and the list's order decides.
    EXPECT_EQ(batch, (std::vector<qint64>{6, 2}));
    EXPECT_EQ(single, QList<int>{5});

    BillQueryWindow::openBillSms = nullptr;
    BillQueryWindow::openBatchSms = nullptr;
    // With no hook set the action falls back to a message instead of calling an empty function.
    window->m_batchSmsAction->trigger();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("此功能在当前版本中尚未提供！"));
}

} // namespace
