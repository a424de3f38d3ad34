/*
 * Holds the batch's SMS rows and presents them as a flat, read-only table. The dialog replaces,
 * removes and sorts rows through the model, which wraps each change in the signals Qt's views need
 * to stay in step. Display and sorting both read a cell through the same text function, so rows
 * are ordered by what the operator sees.
 */
#include "BatchSmsPreviewModel.h"

#include "core/ListBehaviour.h"

#include <QColor>
#include <algorithm>

namespace {
struct ColumnSpec {
    const char16_t *caption;
    int width;
};
// Entries stand in the order of the Column enum, because caption() and pixelWidth() index this
// table directly without a range check. Adding or moving a column means changing both, as well as
// cell().
constexpr ColumnSpec kColumns[] = {{u"已发送次数", 80}, {u"客户户号", 120}, {u"客户户名", 120},
                                   {u"联系人", 80},     {u"联系电话", 100}, {u"短信内容", 1500}};
const QColor kInfoBackground(0xFF, 0xFF, 0xE1);   // the alternate rows
} // namespace

BatchSmsPreviewModel::BatchSmsPreviewModel(QObject *parent) : QAbstractTableModel(parent) {}

QString BatchSmsPreviewModel::caption(int column) { return QString::fromUtf16(kColumns[column].caption); }
int BatchSmsPreviewModel::pixelWidth(int column) { return kColumns[column].width; }

void BatchSmsPreviewModel::setRows(QVector<BatchSmsRow> rows)
{
    // A reset makes the view forget its indexes, so the caller has to select a row again
    // afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void BatchSmsPreviewModel::removeRowAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // First and last are both inclusive, so the same number twice means one row. The notice must
    // come before the list changes.
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QString BatchSmsPreviewModel::cell(const BatchSmsRow &row, int column)
{
    switch (column) {
    case SentCount:
        return row.sentCount;
    case CustomerCode:
        return row.customerCode;
    case CustomerName:
        return row.customerName;
    case Linkman:
        return row.linkman;
    case Mobile:
        return row.mobile;
    case Text:
        return row.text;
    }
    return QString();
}

void BatchSmsPreviewModel::sortRows(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Descending swaps the test instead of reversing the result, so equal rows keep their order
    // both ways: A1, B, A2 with equal A texts becomes B, A1, A2. Testing with >= would break the
    // strict ordering that std::stable_sort requires.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const BatchSmsRow &a, const BatchSmsRow &b) {
        const int order = CompareListText(cell(a, column), cell(b, column));
        return descending ? order > 0 : order < 0;
    });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A valid parent is a cell, and cells of a flat table have no children.
int BatchSmsPreviewModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int BatchSmsPreviewModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BatchSmsPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return cell(m_rows[index.row()], index.column());
    // Rows count from 0, so the tint falls on the second, fourth and sixth rows on screen.
    if (role == Qt::BackgroundRole && index.row() % 2 == 1)
        return kInfoBackground;
    return {};
}

QVariant BatchSmsPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return caption(section);
    return {};
}
