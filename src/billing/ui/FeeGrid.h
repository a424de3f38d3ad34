#pragma once

#include "billing/EntrySheet.h"

#include <QTableView>
#include <functional>

class FeeGridModel;
class QAbstractButton;
class QComboBox;

// The fee grid of bill entry: the sheet's eight fee lines under their column
// captions, each fee's caption at the left of its row. Every keystroke in a
// cell goes into the sheet and recomputes its row; Enter walks across the
// shown columns and down the shown rows; the 备注 cell is typed into a list
// laid over it; the popup menu clears the current row.
class FeeGrid : public QTableView
{
public:
    FeeGrid(EntrySheet &sheet, QWidget *parent);

    FeeGridModel *sheetModel() const { return m_model; }
    // The list laid over the 备注 cell being edited.
    QComboBox *remarkBox() const { return m_remarkBox; }
    // The cell last selected (column, row of the sheet).
    GridCell currentCell() const { return m_current; }
    bool feeRowHidden(int row) const { return isRowHidden(row - 1); }
    // What the grid shows in a cell of the sheet.
    QString shownText(int col, int row) const;

    // The column widths, the shown rows and the captions after the two
    // configurations were read.
    void showColumnsAndRows();
    // Shows the sheet again after it changed behind the grid.
    void refresh();
    void resetCurrentCell() { m_current = {1, 1}; }

    // Makes a cell current: the 备注 list over it or the cell's editor, then
    // the row recomputed.
    void selectCell(int col, int row);
    void focusCell(int col, int row);
    void moveToNextCell();
    // Column 1 of the first shown row; false when every row is hidden.
    bool selectFirstShownRow();
    void clearCurrentRow();   // 清空当前行数据
    void recalcRow(int col, int row);
    // Every row by its 金额 column, as after a customer was applied.
    void recalcAmounts();
    void setRemarks(const QStringList &remarks);

    // Runs after every computation: the owner shows the total.
    std::function<void()> totalDue;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class CellDelegate;
    void cellBecameCurrent(GridCell cell);
    void placeRemarkBox();
    void paintCorner();

    EntrySheet &m_sheet;
    FeeGridModel *m_model = nullptr;
    QComboBox *m_remarkBox = nullptr;
    QAbstractButton *m_corner = nullptr;
    GridCell m_current{1, 1};
};
