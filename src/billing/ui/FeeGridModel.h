#pragma once

#include "billing/EntrySheet.h"

#include <QAbstractTableModel>
#include <functional>

// The fee lines of an EntrySheet as a table: rows 1..8 and columns 1..7 of
// the sheet are the model's cells, the sheet's row 0 (the column captions)
// and column 0 (the fee captions) its header data. The sheet stays the one
// copy of the bill's lines: the model reads it and writes the operator's
// typing into it, nothing more.
class FeeGridModel : public QAbstractTableModel
{
public:
    explicit FeeGridModel(EntrySheet &sheet, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Typing: the text goes into the sheet, then `edited` tells the owner.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Between sheet cells (col, row) and model indexes.
    QModelIndex indexOf(GridCell cell) const { return index(cell.row - 1, cell.col - 1); }
    static GridCell cellOf(const QModelIndex &index) { return {index.column() + 1, index.row() + 1}; }

    // The sheet changed behind the model (a computation, a customer, a bill
    // loaded): every cell and caption is shown again.
    void sheetChanged();

    std::function<void(GridCell)> edited;

private:
    EntrySheet &m_sheet;
};
