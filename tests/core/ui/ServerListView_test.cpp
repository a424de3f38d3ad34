// The shared server list: the fixed, unpaged variant against the stand-in
// server (here the staff), and the model, sort and painting rules on rows
// made here.

#include "../OperatorSession.h"
#include "core/SharedResources.h"
#include "core/ui/ServerListDelegate.h"
#include "core/ui/ServerListView.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Rows as the server sends them: name, amount (a number), date (text).
rpc::DataSet MadeRows(const QList<QVariantList> &values)
{
    QVector<rpc::Column> columns;
    for (const char *name : {"name", "amount", "billdate", "state"}) {
        rpc::Column c;
        c.name = QString::fromLatin1(name);
        columns << c;
    }
    QVector<QVector<QVariant>> rows;
    for (const QVariantList &v : values)
        rows << QVector<QVariant>(v.begin(), v.end());
    rpc::DataSet set(columns, rows);
    set.first();
    return set;
}

const std::vector<ListColumnInfo> kMadeColumns = {
    {"name", "户名", 120, 0}, {"amount", "金额", 80, 1}, {"billdate", "开单日期", 150, 0}};

ServerListOptions MadeOptions(bool checkBoxes)
{
    ServerListOptions options;
    options.checkBoxes = checkBoxes;
    options.multiSelect = checkBoxes;
    options.statusBar = ListStatusBar::Paged;
    return options;
}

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

ServerListOptions StaffOptions()
{
    ServerListOptions options;
    options.statusBar = ListStatusBar::TotalAndRow;
    options.from = "aa_staff";
    options.baseFields = "*";
    options.order = "staffid asc";
    return options;
}

TEST_F(ListVariants, FixedColumnsAllRowsTwoPanelsAndTheFirstClickSortsZToA)
{
    ServerListView list(StaffOptions());
    QStringList infos;
    list.info = [&](const QString &t) { infos << t; };
    list.model()->keyReader = [](const rpc::DataSet &row) { return QStringList{row.text("staffid")}; };
    list.setFixedColumns({{"tablecode", "编号", 80, 0}, {"name", "姓名", 100, 0}, {"idlemin", "锁定", 60, 1}});
    list.buildPopup({});
    list.show();
    EXPECT_EQ(list.m_fields, "*");
    ASSERT_TRUE(list.load());
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.panelText(0), "总记录：3");
    EXPECT_EQ(list.panelText(1), "当前行：1");
    EXPECT_FALSE(list.panel(2));
    EXPECT_EQ(list.m_pageButtons[PageFirst], nullptr);
    EXPECT_EQ(list.key(list.rowAt(0), 0), "1");
    EXPECT_EQ(list.model()->data(list.model()->index(0, 0), ServerListModel::KeyRole + 0).toString(), "1");
    EXPECT_EQ(list.model()->columnCount(), 3);
    // No check boxes: ticking does nothing, the selected row acts.
    list.checkAll();
    EXPECT_EQ(list.checkedCount(), 0);
    list.selectRow(list.rowAt(2));
    EXPECT_EQ(list.panelText(1), "当前行：3");
    EXPECT_EQ(list.actingRows(), QList<int>{list.rowAt(2)});

    // The order starts reversed: the first click sorts text Z to A, numbers ascending.
    list.sortByColumn(1);
    EXPECT_EQ(list.m_sortOrder, SortOrder::Plain);
    EXPECT_EQ(list.text(list.rowAt(0), 1), "李芳");   // U+674E after U+5F20
    EXPECT_EQ(list.text(list.rowAt(1), 1), "张明");
    EXPECT_EQ(list.text(list.rowAt(2), 1), "admin");
    list.sortByColumn(2);
    EXPECT_EQ(list.text(list.rowAt(0), 2), "30");
    list.sortByColumn(2);
    EXPECT_EQ(list.text(list.rowAt(0), 2), "0");
    // A row keeps its keys wherever the sort puts it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.key(list.rowAt(i), 0), list.model()->value(list.rowAt(i), "staffid").toString());

    // No export right asked: every operator exports, in the order shown; no column configuration.
    Session().OperatorRole = "收款人";
    Session().OperatorRights.clear();
    list.m_exportAction->trigger();
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_EQ(QDir(op.path("Export")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(list.popup()->actions().contains(list.m_configureColumnsAction));
    EXPECT_TRUE(list.failureNote().isEmpty());

    // A failed read empties the list and says so under it; the next good read clears the note.
    auto proxy = std::move(Session().Proxy);
    EXPECT_FALSE(list.load());
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.panelText(0), "总记录：0");
    EXPECT_EQ(list.panelText(1), "当前行：0");
    EXPECT_TRUE(list.failureNote().startsWith("读取数据失败，列表已清空")) << list.failureNote().toStdString();
    EXPECT_TRUE(infos.isEmpty());
    Session().Proxy = std::move(proxy);
    EXPECT_TRUE(list.load());
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_TRUE(list.failureNote().isEmpty());
}

TEST_F(ListVariants, AConfiguredListWithoutItsColumnsSaysSoAndLoadsNothing)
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
    QStringList infos;
    list.info = [&](const QString &t) { infos << t; };
    auto proxy = std::move(Session().Proxy);
    EXPECT_FALSE(list.readColumns());
    EXPECT_FALSE(list.hasColumns());
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith("读取表格列配置【单据查询主表】失败")) << infos[0].toStdString();
    EXPECT_FALSE(list.failureNote().isEmpty());
    Session().Proxy = std::move(proxy);
    EXPECT_FALSE(list.runQuery("saleid>0"));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(list.readColumns());
    EXPECT_TRUE(list.runQuery("saleid>0"));
    EXPECT_GT(list.rowCount(), 0);
    EXPECT_EQ(infos.size(), 1);
}

// The pixels of one cell of a grabbed viewport: its background (the most
// common colour) and the text pixels (those far from it).
struct CellPixels {
    QColor background;
    int textPixels = 0;
    int contrast = 0;   // the largest difference in grey level between a text pixel and the background
};

int Grey(const QColor &c) { return (c.red() * 11 + c.green() * 16 + c.blue() * 5) / 32; }

CellPixels PixelsOf(const QImage &image, const QRect &cell)
{
    QHash<QRgb, int> counts;
    const qreal ratio = image.devicePixelRatio();
    const QRect r(int(cell.left() * ratio) + 2, int(cell.top() * ratio) + 2, int(cell.width() * ratio) - 4,
                  int(cell.height() * ratio) - 4);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    CellPixels p;
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > best)
            best = it.value(), most = it.key();
    p.background = QColor(most);
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const int d = std::abs(Grey(QColor(it.key())) - Grey(p.background));
        if (d > 60)
            p.textPixels += it.value();
        p.contrast = std::max(p.contrast, d);
    }
    return p;
}

TEST(ServerListPainting, EveryRowStateHasItsBackgroundAndReadableText)
{
    ServerListView list(MadeOptions(true));
    list.setFixedColumns(kMadeColumns);
    list.model()->rowColour = [](const ServerListModel &m, int row) {
        const int state = m.value(row, "state").toInt();
        return state == 0 ? QColor(Qt::red) : state == 2 ? QColor(Qt::blue) : QColor();
    };
    list.model()->setRows(MadeRows({{"甲户 Wang", 1, "2026-01-01", 1},
                                    {"乙户 Li", 2, "2026-01-02", 1},
                                    {"丙户 Zhao", 3, "2026-01-03", 0},
                                    {"丁户 Sun", 4, "2026-01-04", 2},
                                    {"戊户 Zhou", 5, "2026-01-05", 1}}));
    list.model()->setTotals({"合计", "15", ""});
    list.resize(500, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Row 0 selected (as every load leaves it), row 2 ticked, row 3 voided and odd.
    list.selectRow(0);
    list.setChecked(2, true);
    const QImage image = list.m_tree->viewport()->grab().toImage();
    auto cell = [&](int row, int column) {
        return list.m_tree->visualRect(list.proxy()->index(list.positionOf(row), column));
    };
    auto totalsCell = [&](int column) { return list.m_tree->visualRect(list.proxy()->index(5, column)); };

    struct Case {
        const char *what;
        QRect cell;
        QColor background;
    } cases[] = {
        {"selected", cell(0, 2), ServerListDelegate::checkedRowColour()},
        {"odd", cell(1, 2), ServerListDelegate::oddRowColour()},
        {"ticked, red", cell(2, 2), ServerListDelegate::checkedRowColour()},
        {"odd, blue", cell(3, 2), ServerListDelegate::oddRowColour()},
        {"even", cell(4, 2), list.m_tree->palette().color(QPalette::Base)},
        {"totals", totalsCell(0), ServerListDelegate::totalsRowColour()},
    };
    for (const Case &c : cases) {
        const CellPixels p = PixelsOf(image, c.cell);
        EXPECT_EQ(p.background, c.background) << c.what;
        // The text is there and stands out from its background.
        EXPECT_GT(p.textPixels, 15) << c.what;
        EXPECT_GT(p.contrast, 70) << c.what;
    }
}

// The first pixel column left of which a cell holds nothing but its background.
int TextLeft(const QImage &image, const QRect &cell, const QColor &background)
{
    const qreal ratio = image.devicePixelRatio();
    for (int x = int(cell.left() * ratio); x <= int(cell.right() * ratio); ++x)
        for (int y = int(cell.top() * ratio) + 2; y <= int(cell.bottom() * ratio) - 2; ++y)
            if (std::abs(Grey(QColor(image.pixel(x, y))) - Grey(background)) > 60)
                return int(x / ratio);
    return -1;
}

// In a list with row images (the bill states) a row without one keeps the
// image's room, so the captions of all rows start at the same place.
TEST(ServerListPainting, CaptionsLineUpWhetherOrNotTheRowHasAnImage)
{
    ServerListView list(MadeOptions(false));
    list.setFixedColumns(kMadeColumns);
    list.model()->rowImage = [](const ServerListModel &m, int row) { return m.value(row, "state").toInt() == 1 ? 0 : -1; };
    list.model()->imageIcon = [](int image) {
        QPixmap square(16, 16);
        square.fill(Qt::darkGreen);
        return image >= 0 ? QIcon(square) : QIcon();
    };
    list.model()->setRows(MadeRows({{"甲户", 1, "", 1}, {"甲户", 2, "", 0}}));
    list.resize(500, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage image = list.m_tree->viewport()->grab().toImage();
    const QColor base = list.m_tree->palette().color(QPalette::Base);
    auto cell = [&](int row) { return list.m_tree->visualRect(list.proxy()->index(list.positionOf(row), 0)); };
    const int withImage = TextLeft(image, cell(0), base);
    const int without = TextLeft(image, cell(1), ServerListDelegate::oddRowColour());
    ASSERT_GE(withImage, 0);
    // The image comes first in its row; the caption of the other row starts past its room.
    EXPECT_LT(withImage, cell(0).left() + 8);
    EXPECT_GE(without, cell(1).left() + 16);
}

TEST(ServerListChecks, TheTickedCountIsAlwaysTheNumberOfTickedRows)
{
    ServerListView list(MadeOptions(true));
    list.setFixedColumns(kMadeColumns);
    list.model()->setRows(MadeRows({{"a", 1, "", 1}, {"b", 2, "", 1}, {"c", 3, "", 1}, {"d", 4, "", 1}}));
    list.resize(500, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.selectRow(0);
    QWidget *viewport = list.m_tree->viewport();
    auto box = [&](int row) {
        return ServerListDelegate::checkBoxRect(list.m_tree->visualRect(list.proxy()->index(list.positionOf(row), 0)),
                                                list.m_tree)
            .center();
    };
    auto caption = [&](int row) { return list.m_tree->visualRect(list.proxy()->index(list.positionOf(row), 1)).center(); };
    auto ticked = [&] {
        int n = 0;
        for (int row = 0; row < list.rowCount(); ++row)
            n += list.isChecked(row);
        return n;
    };

    // A press on the caption and the release on the box.
    QTest::mousePress(viewport, Qt::LeftButton, {}, caption(1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, box(1));
    EXPECT_EQ(list.checkedCount(), ticked());
    // A press on the box and the release on the caption ticks the row.
    QTest::mousePress(viewport, Qt::LeftButton, {}, box(2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, caption(2));
    EXPECT_TRUE(list.isChecked(2));
    EXPECT_EQ(list.checkedCount(), ticked());
    EXPECT_EQ(list.panelText(4), "已勾选：" + QString::number(ticked()));
    // A click on the box, a double click, Space and the check role from outside.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box(3));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, box(0));
    list.model()->setData(list.model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(list.checkedCount(), ticked());
    list.selectRow(3);
    QTest::keyClick(list.m_tree, Qt::Key_Space);
    EXPECT_EQ(list.checkedCount(), ticked());
    EXPECT_EQ(list.panelText(4), "已勾选：" + QString::number(ticked()));
    // The action takes every ticked row, in list order.
    QList<int> expected;
    for (int row : list.rowsInOrder())
        if (list.isChecked(row))
            expected << row;
    EXPECT_EQ(list.actingRows(), expected);
    // Removing a ticked row counts it out.
    list.removeRows({2});
    EXPECT_EQ(list.checkedCount(), ticked());

    // A tick repaints the whole row, whose colour follows it: every column changes.
    QSignalSpy changes(list.model(), &QAbstractItemModel::dataChanged);
    list.setChecked(0, !list.isChecked(0));
    list.invertChecks();
    ASSERT_EQ(changes.size(), 2);
    for (const QList<QVariant> &change : changes)
        EXPECT_EQ(change.at(1).toModelIndex().column(), list.model()->columnCount() - 1);
}

TEST(ServerListSort, NumbersAndDatesSortByValueBothWays)
{
    // Each case: the rows of one column, the column's alignment, the order
    // after the first click (the list starting reversed) and after the second.
    struct Case {
        const char *what;
        QVariantList values;
        int column;
        QList<int> firstClick, secondClick;
    } cases[] = {
        {"integers by value, not text", {10, 9, 100, -5}, 1, {3, 1, 0, 2}, {2, 0, 1, 3}},
        {"numbers closer than 0.0001 are equal", {3.00001, 3.00005, 1000000, -500000}, 1, {3, 0, 1, 2}, {2, 0, 1, 3}},
        {"numbers as text, empty and no number as 0", {"12.5", "", "abc", "-1"}, 1, {3, 1, 2, 0}, {0, 1, 2, 3}},
        {"dates as text, latest first on the first click",
         {"2026-01-02 08:00:00", "2025-12-31 23:59:59", "2026-01-02 07:59:59", "2026-11-01 00:00:00"},
         2, {3, 0, 2, 1}, {1, 2, 0, 3}},
    };
    for (const Case &c : cases) {
        QList<QVariantList> rows;
        for (int i = 0; i < c.values.size(); ++i)
            rows << QVariantList{QString("r%1").arg(i), c.column == 1 ? c.values[i] : QVariant(0),
                                 c.column == 2 ? c.values[i] : QVariant(""), 1};
        ServerListView list(MadeOptions(false));
        list.setFixedColumns(kMadeColumns);
        list.model()->setRows(MadeRows(rows));
        list.model()->setTotals({"合计", "1", ""});
        list.sortByColumn(c.column);
        QList<int> order = list.rowsInOrder();
        // Equal values keep no defined order among themselves.
        if (QString(c.what).contains("equal") && order.indexOf(0) > order.indexOf(1))
            order.swapItemsAt(order.indexOf(0), order.indexOf(1));
        EXPECT_EQ(order, c.firstClick) << c.what;
        list.sortByColumn(c.column);
        order = list.rowsInOrder();
        if (QString(c.what).contains("equal") && order.indexOf(0) > order.indexOf(1))
            order.swapItemsAt(order.indexOf(0), order.indexOf(1));
        EXPECT_EQ(order, c.secondClick) << c.what;
        // The totals row stays last.
        EXPECT_TRUE(list.proxy()->index(list.proxy()->rowCount() - 1, 0).data(ServerListModel::TotalsRole).toBool())
            << c.what;
    }
}

TEST(ServerListModelRows, RewrittenAndAddedRowsShowTheirNewValuesAndKeys)
{
    ServerListModel model;
    model.setColumns(kMadeColumns);
    model.setCheckable(true);
    int reads = 0;
    model.keyReader = [&](const rpc::DataSet &row) {
        ++reads;
        return QStringList{row.text("name"), row.text("state")};
    };
    model.setRows(MadeRows({{"a", 1, "2026-01-01", 0}, {"b", 2, "2026-01-02", 1}}));
    EXPECT_EQ(reads, 0);   // nothing is read before it is asked for
    EXPECT_EQ(model.key(1, 1), "1");
    EXPECT_EQ(model.key(1, 0), "b");
    EXPECT_EQ(reads, 1);   // once per row
    model.setChecked(1, true);
    model.rewriteRow(1, MadeRows({{"b2", 20, "2026-02-02", 2}}));
    EXPECT_EQ(model.text(1, 0), "b2");
    EXPECT_EQ(model.text(1, 1), "20");
    EXPECT_EQ(model.key(1, 1), "2");
    EXPECT_TRUE(model.isChecked(1));
    const int added = model.appendRow(rpc::DataSet());
    model.setValue(added, "name", "c");
    model.setValue(added, "newfield", 7);
    EXPECT_EQ(model.text(added, 0), "c");
    EXPECT_EQ(model.key(added, 0), "c");
    EXPECT_EQ(model.value(added, "newfield").toInt(), 7);
    EXPECT_EQ(model.findKey(0, "b2"), 1);
    EXPECT_EQ(model.checkedCount(), 1);
    model.setRows(MadeRows({}));
    EXPECT_EQ(model.checkedCount(), 0);
}

} // namespace
