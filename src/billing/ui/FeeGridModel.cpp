/*
 * Presents the sheet to a table view, shifting every position by one because the sheet's row 0 and
 * column 0 are captions. Nothing is cached: reads go straight to the sheet, so after a change from
 * outside sheetChanged() only has to announce that the values differ.
 */
#include "FeeGridModel.h"

FeeGridModel::FeeGridModel(EntrySheet &sheet, QObject *parent) : QAbstractTableModel(parent), m_sheet(sheet) {}

// A cell has no children, so a valid parent gives 0, as Qt expects of a table model.
int FeeGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : EntrySheet::kRows - 1; }

int FeeGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : EntrySheet::kColumns - 1;
}

QVariant FeeGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const GridCell c = cellOf(index);
    return m_sheet.cell(c.col, c.row);
}

QVariant FeeGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Section 0 is sheet cell (1, 0) across the top and (0, 1) down the side.
    return orientation == Qt::Horizontal ? m_sheet.cell(section + 1, 0) : m_sheet.cell(0, section + 1);
}

Qt::ItemFlags FeeGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool FeeGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const GridCell c = cellOf(index);
    // The text is stored before `edited` runs, so a computation started there already sees it.
    m_sheet.setCell(c.col, c.row, value.toString());
    emit dataChanged(index, index);
    if (edited)
        edited(c);
    return true;
}

void FeeGridModel::sheetChanged()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}
