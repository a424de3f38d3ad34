// The fee grid over a sheet of its own, offscreen: it shows the sheet with
// its captions as headers, every keystroke goes into the sheet and
// recomputes the row, Enter walks the shown cells with the 备注 list over
// its cell, and 清空当前行数据 empties the row the operator is in.

#include "billing/ui/FeeGrid.h"
#include "billing/ui/FeeGridModel.h"
#include "core/SessionState.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

void PrintTo(const GridCell &c, std::ostream *os) { *os << '(' << c.col << ',' << c.row << ')'; }

namespace {

class FeeGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Session().DefaultFormula = QStringLiteral("实用*单价");
        Session().AmountDecimals = 2;
        // Eight fees named 费用1 … 费用8; the third is hidden.
        std::vector<EntryConfigRow> fees;
        for (int r = 1; r < EntrySheet::kRows; ++r)
            fees.push_back({r == 3 ? -1 : 60, QStringLiteral("费用%1").arg(r), EntrySheet::keyOfRow(r)});
        sheet.fees.load(fees);
        sheet.reset();
        grid = std::make_unique<FeeGrid>(sheet, nullptr);
        grid->totalDue = [this] { ++totalsShown; };
        grid->resize(900, 320);
        grid->showColumnsAndRows();
        grid->show();
        QApplication::processEvents();
    }

    int col(const QString &key) const { return sheet.columns.GridColumnOf(key); }
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); }

    EntrySheet sheet;
    std::unique_ptr<FeeGrid> grid;
    int totalsShown = 0;
};

TEST_F(FeeGridTest, ShowsTheSheetWithItsCaptionsAsHeaders)
{
    const QAbstractItemModel *model = grid->model();
    ASSERT_EQ(model->rowCount(), 8);
    ASSERT_EQ(model->columnCount(), 7);
    for (int c = 1; c < EntrySheet::kColumns; ++c)
        EXPECT_EQ(model->headerData(c - 1, Qt::Horizontal).toString(), sheet.cell(c, 0)) << c;
    for (int r = 1; r < EntrySheet::kRows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(model->headerData(r - 1, Qt::Vertical).toString(), QStringLiteral("费用%1").arg(r));
        EXPECT_EQ(grid->feeRowHidden(r), r == 3);
        if (r != 3) {
            EXPECT_EQ(grid->rowHeight(r - 1), 22);
        }
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), EntryKey::LastQty);
    EXPECT_EQ(grid->verticalHeader()->width(), sheet.columns.width(0));

    // The sheet is the one copy: a change there shows once the grid is told.
    sheet.setAt(EntryKey::Price, 2, QStringLiteral("4.5"));
    grid->refresh();
    EXPECT_EQ(grid->shownText(col(EntryKey::Price), 2), QStringLiteral("4.5"));

    // A column configured with width -1 is hidden; the others take their widths.
    std::vector<EntryConfigRow> columns;
    for (int c = 0; c < EntrySheet::kColumns; ++c)
        columns.push_back({sheet.columns.key(c) == EntryKey::LostQty ? -1 : 50 + c, sheet.columns.key(c),
                           sheet.columns.key(c)});
    sheet.columns.load(columns);
    sheet.reset();
    grid->showColumnsAndRows();
    for (int c = 1; c < EntrySheet::kColumns; ++c) {
        SCOPED_TRACE(c);
        const bool loss = sheet.columns.key(c) == EntryKey::LostQty;
        EXPECT_EQ(grid->isColumnHidden(c - 1), loss);
        if (!loss) {
            EXPECT_EQ(grid->columnWidth(c - 1), 50 + c);
        }
    }
}

TEST_F(FeeGridTest, EveryKeystrokeRecomputesTheRowAndTheTotal)
{
    sheet.setAt(EntryKey::LastQty, 1, QStringLiteral("100"));
    sheet.setAt(EntryKey::Price, 1, QStringLiteral("2.5"));
    grid->focusCell(col(EntryKey::CurQty), 1);
    ASSERT_TRUE(editor());
    struct Step {
        char key;
        const char *typed, *qty, *amount;
    };
    const Step steps[]{{'1', "1", "-99", "-247.50"}, {'2', "12", "-88", "-220.00"}, {'5', "125", "25", "62.50"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        const int before = totalsShown;
        QTest::keyClick(editor(), s.key);
        EXPECT_EQ(sheet.at(EntryKey::CurQty, 1), s.typed);
        EXPECT_EQ(editor()->text(), s.typed);
        EXPECT_EQ(sheet.at(EntryKey::Qty, 1), s.qty);
        EXPECT_EQ(grid->shownText(col(EntryKey::Qty), 1), s.qty);
        EXPECT_EQ(grid->shownText(col(EntryKey::Amount), 1), s.amount);
        EXPECT_GT(totalsShown, before);
    }
}

TEST_F(FeeGridTest, EnterWalksTheShownCellsAndTheRemarkListWritesItsRow)
{
    const int remark = col(EntryKey::Remark);
    ASSERT_EQ(remark, 7);
    grid->focusCell(1, 2);
    std::vector<GridCell> walked;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        walked.push_back(grid->currentCell());
        if (grid->currentCell().col == remark) {
            // The list lies over the cell and has the focus; its text is the row's 备注.
            QComboBox *box = grid->remarkBox();
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
            QTest::keyClicks(box->lineEdit(), QStringLiteral("meter"));
            EXPECT_EQ(sheet.at(EntryKey::Remark, 2), QStringLiteral("meter"));
        }
    }
    // Across row 2, past the hidden row 3 to column 1 of row 4.
    const std::vector<GridCell> expected{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {1, 4}, {2, 4}};
    EXPECT_EQ(walked, expected);
    EXPECT_FALSE(grid->remarkBox()->isVisible());

    // The last shown cell of the last shown row goes nowhere.
    grid->focusCell(remark, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(grid->currentCell(), (GridCell{remark, 8}));
}

TEST_F(FeeGridTest, ClearingTheCurrentRowEmptiesItAndItsEditor)
{
    for (int row : {1, 2}) {
        sheet.setAt(EntryKey::Qty, row, QStringLiteral("2"));
        sheet.setAt(EntryKey::Price, row, QStringLiteral("3"));
        sheet.setAt(EntryKey::Remark, row, QStringLiteral("备注"));
        grid->recalcRow(col(EntryKey::Qty), row);
    }
    grid->focusCell(col(EntryKey::Price), 2);
    QLineEdit *typing = editor();
    ASSERT_TRUE(typing);
    typing->selectAll();
    QTest::keyClick(typing, '7');
    ASSERT_EQ(sheet.at(EntryKey::Amount, 2), QStringLiteral("14.00"));

    QMenu *menu = grid->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().value(0)->text(), QStringLiteral("清空当前行数据"));
    const int before = totalsShown;
    menu->actions().value(0)->trigger();
    EXPECT_GT(totalsShown, before);
    for (int c = 1; c < EntrySheet::kColumns; ++c) {
        EXPECT_EQ(sheet.cell(c, 2), QString()) << c;
        EXPECT_EQ(grid->shownText(c, 2), QString()) << c;
    }
    EXPECT_EQ(sheet.cell(0, 2), QStringLiteral("费用2"));
    EXPECT_EQ(typing->text(), QString());
    EXPECT_EQ(sheet.at(EntryKey::Amount, 1), QStringLiteral("6.00"));
    EXPECT_EQ(sheet.at(EntryKey::Remark, 1), QStringLiteral("备注"));
}

} // namespace
