// The list behaviour in the variant of the fixed, unpaged lists (here the
// staff), the row colours as drawn, and the bill query's keys.

#include "../../core/OperatorSession.h"
#include "core/SharedResources.h"
#include "queries/ui/ServerListView.h"
#include "queries/ui/BillQueryWindow.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The operator logs in before the shared resources are built from that home folder, and TearDown
// destroys them while op still exists, because gtest destroys the fixture and its members only
// afterwards. Keep that order when adding to either step.
class ListVariants : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("LANLI_NO_OPEN", "1");
        op.login(1);
        createSharedResources(op.home.path());
    }
    void TearDown() override { destroySharedResources(); }

    OperatorSession op;
};

// With hiddenColumns = 1 one hidden column follows the visible ones: three fixed columns take 0 to
// 2, so column 3 is the hidden one.
ServerListOptions StaffOptions()
{
    ServerListOptions options;
    options.statusBar = ListStatusBar::TotalAndRow;
    options.from = "aa_staff";
    options.baseFields = "*";
    options.order = "staffid asc";
    options.hiddenColumns = 1;
    return options;
}

TEST_F(ListVariants, FixedColumnsAllRowsTwoPanelsAndTheFirstClickSortsZToA)
{
    ServerListView list(StaffOptions());
    QStringList infos;
    list.info = [&](const QString &t) { infos << t; };
    // The staff key is kept as sub-item 2 of the row, apart from the visible columns, and is read
    // back below as "1" for the first row.
    list.decorateRow = [](QTreeWidgetItem *row, const rpc::DataSet &rows) {
        ServerListView::setSubItem(row, 2, rows.text("staffid"));
    };
    list.setFixedColumns({{"tablecode", "编号", 80, 0}, {"name", "姓名", 100, 0}, {"idlemin", "锁定", 60, 1}});
    list.buildPopup({});
    list.show();
    // Fixed columns leave the base field list as it was given, so the query still asks for every
    // field.
    EXPECT_EQ(list.m_fields, "*");
    ASSERT_TRUE(list.load());
    ASSERT_EQ(list.m_tree->topLevelItemCount(), 3);
    EXPECT_EQ(list.panelText(0), "总记录：3");
    EXPECT_EQ(list.panelText(1), "当前行：1");
    EXPECT_FALSE(list.panel(2));
    EXPECT_EQ(list.m_pageButtons[PageFirst], nullptr);
    EXPECT_EQ(ServerListView::subItem(list.m_tree->topLevelItem(0), 2), "1");
    EXPECT_TRUE(list.m_tree->isColumnHidden(3));
    // No check boxes: ticking does nothing, the selected row acts.
    list.checkAll();
    EXPECT_EQ(list.m_checkedCount, 0);
    list.m_tree->setCurrentItem(list.m_tree->topLevelItem(2));
    EXPECT_EQ(list.panelText(1), "当前行：3");
    EXPECT_EQ(list.actingRows(), QList<QTreeWidgetItem *>{list.m_tree->topLevelItem(2)});

    // The order starts reversed: the first click sorts text Z to A, numbers ascending.
    list.sortByColumn(1);
    EXPECT_EQ(list.m_sortOrder, SortOrder::Plain);
    EXPECT_EQ(list.m_tree->topLevelItem(0)->text(1), "李芳");   // U+674E after U+5F20
    EXPECT_EQ(list.m_tree->topLevelItem(1)->text(1), "张明");
    EXPECT_EQ(list.m_tree->topLevelItem(2)->text(1), "admin");
    // One order serves the whole list and flips on each click, whichever column is clicked. This
    // second click is therefore reversed and puts the largest number, 30, on top; the third is
    // plain again and puts 0 there.
    list.sortByColumn(2);
    EXPECT_EQ(list.m_tree->topLevelItem(0)->text(2), "30");
    list.sortByColumn(2);
    EXPECT_EQ(list.m_tree->topLevelItem(0)->text(2), "0");

    // No export right asked: every operator exports; no column configuration.
    Session().OperatorRole = "收款人";
    Session().OperatorRights.clear();
    list.m_exportAction->trigger();
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_EQ(QDir(op.path("Export")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(list.popup()->actions().contains(list.m_configureColumnsAction));

    // A failed read keeps the rows, silently.
    Session().Proxy.reset();
    // The proxy is gone from here on, so checks that need the server must stand above this point.
    EXPECT_FALSE(list.load());
    EXPECT_EQ(list.m_tree->topLevelItemCount(), 3);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(ListVariants, AConfiguredListWithoutItsColumnsLoadsNothing)
{
    ServerListOptions options;
    options.paged = true;
    options.statusBar = ListStatusBar::Paged;
    options.gridName = "单据查询主表";
    options.from = "v_ss_sale a";
    options.baseFields = "saleid";
    options.order = "saleid desc";
    options.countOrder = "saleid asc";
    ServerListView list(options);
    // Holding the proxy aside makes readColumns fail while the login stays intact, and the same
    // object can be put back below.
    auto proxy = std::move(Session().Proxy);
    EXPECT_FALSE(list.readColumns());
    EXPECT_FALSE(list.hasColumns());
    Session().Proxy = std::move(proxy);
    // The connection is back, yet the query is refused because no columns have been read. A later
    // readColumns on the same list is enough to recover.
    EXPECT_FALSE(list.runQuery("saleid>0"));
    EXPECT_EQ(list.m_tree->topLevelItemCount(), 0);
    EXPECT_TRUE(list.readColumns());
    EXPECT_TRUE(list.runQuery("saleid>0"));
    EXPECT_GT(list.m_tree->topLevelItemCount(), 0);
}

TEST_F(ListVariants, RowsAreDrawnInTheirColours)
{
    ServerListOptions options = StaffOptions();
    options.checkBoxes = true;
    ServerListView list(options);
    list.setFixedColumns({{"tablecode", "编号", 80, 0}, {"name", "姓名", 200, 0}});
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(list.load());
    list.setChecked(list.m_tree->topLevelItem(2), true);
    // A selected row would be painted in the highlight colour and hide the colour under test.
    list.m_tree->clearSelection();
    const QImage image = list.m_tree->viewport()->grab().toImage();
    auto colourOf = [&](int row) {
        const QRect r = list.m_tree->visualItemRect(list.m_tree->topLevelItem(row));
        const qreal ratio = image.devicePixelRatio();
        // The grabbed image counts device pixels and visualItemRect logical ones, hence the ratio:
        // at 2, x = 260 becomes 520. The point 260 lies in the name column, which spans 80 to 280,
        // well right of the short names, so it hits background and not text.
        return image.pixelColor(int((r.left() + 260) * ratio), int(r.center().y() * ratio));
    };
    // The second row carries the pale stripe and the first does not; the third is cyan because it
    // is ticked.
    EXPECT_EQ(colourOf(1), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(colourOf(2), QColor(0x00, 0xFF, 0xFF));
    EXPECT_NE(colourOf(0), QColor(0xFF, 0xFF, 0xE1));
}

TEST_F(ListVariants, BillQueryKeys)
{
    BillQueryWindow window;
    window.info = [](const QString &) {};
    window.show();
    window.activateWindow();
    // Focus can only settle in an active window, so the key checks wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Enter walks from the scope to the field to the keyword.
    window.m_scopeBox->setFocus();
    QTest::keyClick(window.m_scopeBox, Qt::Key_Return);
    EXPECT_EQ(window.focusWidget(), window.m_fieldBox);
    QTest::keyClick(window.m_fieldBox, Qt::Key_Return);
    EXPECT_EQ(window.focusWidget(), window.m_keywordEdit);
    // F5 loads again with the same conditions.
    window.m_list->m_where = "saleid=3";
    window.m_list->m_tree->setFocus();
    QTest::keyClick(window.m_list->m_tree, Qt::Key_F5);
    ASSERT_EQ(window.m_list->m_tree->topLevelItemCount(), 1);
    // The reload also selects the row it finds, without a click.
    EXPECT_EQ(window.m_selectedSaleId, 3);
    // Esc closes.
    QTest::keyClick(window.m_list->m_tree, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
