/*
 * Keeps the rows of a server answer as field values and shows them through separately configured
 * columns, matched to the fields by name. Checks, keys and images lie in arrays parallel to the
 * rows, so these must grow and shrink together. Keys, images and sort values are worked out on
 * first request and kept, which is why a change to a row's values has to drop them. An optional
 * totals row follows the data rows and consists of text alone. The proxy sorts by the model's
 * stored sort values instead of asking data() for each comparison.
 */
#include "ServerListModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Means that the image has not been asked for yet; -1 cannot serve, as it is the answer for a row
// without an image.
constexpr int kImageUnknown = INT_MIN;

// sortText returns a reference, so its empty answer needs a string that outlives the call.
const QString &EmptyText()
{
    static const QString empty;
    return empty;
}

} // namespace

ServerListModel::ServerListModel(QObject *parent) : QAbstractTableModel(parent) {}

void ServerListModel::setColumns(const std::vector<ListColumnInfo> &columns)
{
    beginResetModel();
    m_columns = columns;
    mapFields();
    // The sort values are held per column and indexed by it, so they must be resized whenever the
    // columns change.
    forgetSortValues();
    endResetModel();
}

void ServerListModel::setColumnFormat(int column, std::function<QString(const QVariant &)> format)
{
    if (column < 0)
        return;
    // Formats may be set before the columns exist. Setting column 3 first makes four entries, and
    // text skips the three empty ones. They belong to positions and outlast setColumns.
    if (m_formats.size() <= size_t(column))
        m_formats.resize(size_t(column) + 1);
    m_formats[size_t(column)] = std::move(format);
    forgetSortValues();
    if (rowCount() > 0 && column < columnCount())
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

void ServerListModel::setCheckable(bool checkable)
{
    m_checkable = checkable;
}

// Ignores case and returns the first match, or -1, which callers take as "no such field".
int ServerListModel::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Must run after each change to the fields or the columns. A column whose field is missing gets
// -1: it shows empty text unless it has a format, and sorts as 0.
void ServerListModel::mapFields()
{
    m_fieldOfColumn.clear();
    for (const ListColumnInfo &c : m_columns)
        m_fieldOfColumn.push_back(fieldIndex(c.colname));
}

// An empty inner list is the mark for "not worked out yet"; sortNumber and sortText fill it for
// the whole column at once.
void ServerListModel::forgetSortValues() const
{
    m_numbers.assign(m_columns.size(), {});
    m_texts.assign(m_columns.size(), {});
}

// Replaces the data and drops what hung on the old rows: checks, keys, images, the totals row and
// sort values. Columns and formats stay.
void ServerListModel::setRows(const rpc::DataSet &rows)
{
    beginResetModel();
    m_fields = rows.columns();
    m_values = rows.rows();
    const size_t n = size_t(m_values.size());
    m_checked.assign(n, 0);
    const int oldCount = m_checkedCount;
    m_checkedCount = 0;
    m_keys.assign(n, {});
    m_images.assign(n, kImageUnknown);
    m_hasTotals = false;
    m_totals.clear();
    mapFields();
    forgetSortValues();
    endResetModel();
    // Sent after the reset has ended, so that receivers find the model in its new state.
    if (oldCount != 0)
        emit checkedCountChanged(0);
}

void ServerListModel::clear()
{
    setRows(rpc::DataSet());
}

// Key and image are dropped for this row alone, but the sort values for all rows, because they are
// kept by whole column.
void ServerListModel::forgetRow(int row)
{
    m_keys[size_t(row)].clear();
    m_images[size_t(row)] = kImageUnknown;
    forgetSortValues();
}

void ServerListModel::emitRowChanged(int row)
{
    // With no columns the right end would be -1; the lower limit of 0 prevents that.
    emit dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
}

// Takes the current record of the answer and copies it field by field by name, so the answer may
// have another field order. Fields it lacks keep their old value, and unknown ones are added.
void ServerListModel::rewriteRow(int row, const rpc::DataSet &read)
{
    if (row < 0 || row >= dataRowCount() || read.eof())
        return;
    for (int f = 0; f < read.fieldCount(); ++f)
        setValue(row, read.columns()[f].name, read.field(f));
    forgetRow(row);
    emitRowChanged(row);
}

// The new row goes behind the data rows but ahead of the totals: with 5 data rows it becomes row 5
// and the totals move to row 6. It is inserted empty and filled afterwards, since setValue accepts
// only rows that exist.
int ServerListModel::appendRow(const rpc::DataSet &read)
{
    const int row = dataRowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_values.append(QVector<QVariant>(m_fields.size()));
    m_checked.push_back(0);
    m_keys.emplace_back();
    m_images.push_back(kImageUnknown);
    endInsertRows();
    if (!read.eof())
        rewriteRow(row, read);
    return row;
}

void ServerListModel::setValue(int row, const QString &field, const QVariant &value)
{
    if (row < 0 || row >= dataRowCount())
        return;
    int f = fieldIndex(field);
    if (f < 0) {
        rpc::Column column;
        column.name = field;
        // An unknown field is added to the field list and to each row, because every row must be
        // as long as that list. With 8 fields the new one gets index 8, and the columns are
        // matched again in case one was waiting for this name.
        m_fields.append(column);
        for (QVector<QVariant> &values : m_values)
            values.append(QVariant());
        f = int(m_fields.size()) - 1;
        mapFields();
    }
    m_values[row][f] = value;
    forgetRow(row);
    emitRowChanged(row);
}

void ServerListModel::removeDataRows(QList<int> rows)
{
    // Working from the highest row down keeps the remaining numbers valid, and dropping duplicates
    // stops a neighbour from being removed in place of a row already gone: 2, 5, 2 becomes 5, 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int oldCount = m_checkedCount;
    for (int row : rows) {
        if (row < 0 || row >= dataRowCount())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        // The marks are 0 or 1, so the mark itself is the amount to take off; it must be read
        // before it is erased.
        m_checkedCount -= m_checked[size_t(row)];
        m_values.removeAt(row);
        m_checked.erase(m_checked.begin() + row);
        m_keys.erase(m_keys.begin() + row);
        m_images.erase(m_images.begin() + row);
        endRemoveRows();
    }
    forgetSortValues();
    if (oldCount != m_checkedCount)
        emit checkedCountChanged(m_checkedCount);
}

// The first call inserts a row, later ones only replace its texts. Cells go by column position,
// and missing ones show empty. setRows takes the row away again.
void ServerListModel::setTotals(const QStringList &cells)
{
    if (m_hasTotals) {
        m_totals = cells;
        emitRowChanged(dataRowCount());
        return;
    }
    beginInsertRows(QModelIndex(), dataRowCount(), dataRowCount());
    m_hasTotals = true;
    m_totals = cells;
    endInsertRows();
}

QVariant ServerListModel::value(int row, const QString &field) const
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= dataRowCount() || f < 0)
        return {};
    return m_values[row][f];
}

QString ServerListModel::text(int row, int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return {};
    if (isTotals(row))
        return m_totals.value(column);
    if (row < 0 || row >= dataRowCount())
        return {};
    // From here on the row is a data row. A format also runs for a column without a field and then
    // receives an invalid QVariant, so it has to cope with one.
    const int f = m_fieldOfColumn[size_t(column)];
    const QVariant value = f < 0 ? QVariant() : m_values[row][f];
    if (size_t(column) < m_formats.size() && m_formats[size_t(column)])
        return m_formats[size_t(column)](value);
    return f < 0 ? QString() : rpc::DataSet::displayText(value);
}

// Wraps one row as a data set with all its fields, the shape keyReader takes. A row out of range
// gives the fields without any record.
rpc::DataSet ServerListModel::rowSet(int row) const
{
    if (row < 0 || row >= dataRowCount())
        return rpc::DataSet(m_fields, {});
    return rpc::DataSet(m_fields, {m_values[row]});
}

// Reads all keys of the row on the first request and keeps them until the row changes. A key
// number beyond the list gives an empty string.
QString ServerListModel::key(int row, int n) const
{
    if (row < 0 || row >= dataRowCount() || n < 0)
        return {};
    QStringList &keys = m_keys[size_t(row)];
    if (keys.isEmpty() && keyReader) {
        try {
            keys = keyReader(rowSet(row));
        } catch (const std::exception &) {
            // Rows without a key field (an answer of another shape) have
            // empty keys; a painted list must never throw.
            keys.clear();
        }
        if (keys.isEmpty())
            keys << QString();   // read, and without keys
    }
    return keys.value(n);
}

void ServerListModel::setKey(int row, int n, const QString &value)
{
    if (row < 0 || row >= dataRowCount() || n < 0)
        return;
    // Called for its side effect: it loads the keys read from the row. Without it, setting key 2
    // on an unread row would leave keys 0 and 1 empty for good, since a filled list is not read
    // again.
    key(row, n);
    QStringList &keys = m_keys[size_t(row)];
    while (keys.size() <= n)
        keys << QString();
    keys[n] = value;
    // The image may depend on the key, so it is asked for again. The key set here lasts until
    // forgetRow, which the next setValue on this row calls.
    m_images[size_t(row)] = kImageUnknown;
    emitRowChanged(row);
}

// Searches from the top and returns the first match as a row of this model, not of a sorted view.
// Unread keys are read on the way.
int ServerListModel::findKey(int n, const QString &value) const
{
    for (int row = 0; row < dataRowCount(); ++row)
        if (key(row, n) == value)
            return row;
    return -1;
}

int ServerListModel::image(int row) const
{
    if (row < 0 || row >= dataRowCount())
        return -1;
    // The reference stays in use while rowImage runs, so that callback must not add or remove
    // rows.
    int &image = m_images[size_t(row)];
    if (image == kImageUnknown)
        image = rowImage ? rowImage(*this, row) : -1;
    return image;
}

void ServerListModel::setImage(int row, int image)
{
    if (row < 0 || row >= dataRowCount())
        return;
    // Overrides what rowImage would answer, until a new value or key for the row drops it.
    m_images[size_t(row)] = image;
    emit dataChanged(index(row, 0), index(row, 0));
}

bool ServerListModel::isChecked(int row) const
{
    return row >= 0 && row < dataRowCount() && m_checked[size_t(row)];
}

// Serves the bulk changes with one repaint signal for the whole check column. The count is
// announced only if it differs: inverting 2 checks among 4 rows repaints but leaves the count at
// 2.
void ServerListModel::emitChecksChanged(int oldCount)
{
    if (dataRowCount() > 0)
        emit dataChanged(index(0, 0), index(dataRowCount() - 1, 0), {Qt::CheckStateRole});
    if (oldCount != m_checkedCount)
        emit checkedCountChanged(m_checkedCount);
}

void ServerListModel::setChecked(int row, bool checked)
{
    // Leaving early when nothing changes keeps the count right, as it moves by one per call, and
    // spares receivers empty signals.
    if (!m_checkable || row < 0 || row >= dataRowCount() || bool(m_checked[size_t(row)]) == checked)
        return;
    m_checked[size_t(row)] = checked ? 1 : 0;
    m_checkedCount += checked ? 1 : -1;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    emit checkedCountChanged(m_checkedCount);
}

void ServerListModel::setCheckStates(const std::vector<bool> &states)
{
    if (!m_checkable)
        return;
    const int oldCount = m_checkedCount;
    m_checkedCount = 0;
    // Rows beyond the end of the given states keep their mark, and surplus states are ignored. The
    // count is added up anew from all marks, so it fits in both cases.
    for (size_t i = 0; i < m_checked.size(); ++i) {
        if (i < states.size())
            m_checked[i] = states[i] ? 1 : 0;
        m_checkedCount += m_checked[i];
    }
    emitChecksChanged(oldCount);
}

std::vector<bool> ServerListModel::checkStates() const
{
    return std::vector<bool>(m_checked.begin(), m_checked.end());
}

void ServerListModel::setAllChecked(bool checked)
{
    if (!m_checkable)
        return;
    const int oldCount = m_checkedCount;
    std::fill(m_checked.begin(), m_checked.end(), checked ? 1 : 0);
    m_checkedCount = checked ? dataRowCount() : 0;
    emitChecksChanged(oldCount);
}

void ServerListModel::invertChecks()
{
    if (!m_checkable)
        return;
    const int oldCount = m_checkedCount;
    for (char &c : m_checked)
        c = c ? 0 : 1;
    // What was unchecked is now checked: 3 of 10 becomes 7.
    m_checkedCount = dataRowCount() - oldCount;
    emitChecksChanged(oldCount);
}

// The first request turns the whole column into numbers; the many comparisons of a sort then only
// look them up. Column formats play no part here, unlike in sortText.
double ServerListModel::sortNumber(int row, int column) const
{
    if (isTotals(row))
        return ListCellNumber(m_totals.value(column));
    if (column < 0 || column >= int(m_columns.size()) || row < 0 || row >= dataRowCount())
        return 0.0;
    std::vector<double> &numbers = m_numbers[size_t(column)];
    if (numbers.empty()) {
        numbers.resize(size_t(dataRowCount()));
        const int f = m_fieldOfColumn[size_t(column)];
        for (int r = 0; r < dataRowCount(); ++r) {
            if (f < 0) {
                numbers[size_t(r)] = 0.0;
                continue;
            }
            const QVariant &v = m_values[r][f];
            // Numbers as the server sent them need no parsing; the rest is
            // read from the text the list shows.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double: {
                const double d = v.toDouble();
                // NaN and infinity become 0, because NaN compares false with everything and would
                // upset the sort order.
                numbers[size_t(r)] = std::isfinite(d) ? d : 0.0;
                break;
            }
            default:
                numbers[size_t(r)] = ListCellNumber(rpc::DataSet::displayText(v));
            }
        }
    }
    return numbers[size_t(row)];
}

// Works like sortNumber but keeps the text as displayed, formats included. The reference holds
// only until the sort values are next dropped.
const QString &ServerListModel::sortText(int row, int column) const
{
    if (isTotals(row) && column >= 0 && column < m_totals.size())
        return m_totals[column];
    if (column < 0 || column >= int(m_columns.size()) || row < 0 || row >= dataRowCount())
        return EmptyText();
    std::vector<QString> &texts = m_texts[size_t(column)];
    if (texts.empty()) {
        texts.resize(size_t(dataRowCount()));
        for (int r = 0; r < dataRowCount(); ++r)
            texts[size_t(r)] = text(r, column);
    }
    return texts[size_t(row)];
}

int ServerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : dataRowCount() + (m_hasTotals ? 1 : 0);
}

int ServerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ServerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(row, column);
    case Qt::TextAlignmentRole:
        if (column < int(m_columns.size()))
            return int((m_columns[size_t(column)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return {};
    case Qt::CheckStateRole:
        if (m_checkable && column == 0 && !isTotals(row))
            return isChecked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (rowColour && !isTotals(row)) {
            const QColor colour = rowColour(*this, row);
            // An invalid colour is not passed on, so the view falls back to its palette.
            if (colour.isValid())
                return colour;
        }
        return {};
    case Qt::DecorationRole:
        if (column == 0 && imageIcon && !isTotals(row))
            return imageIcon(image(row));
        return {};
    case ImageRole:
        return image(row);
    case TotalsRole:
        // Besides the real totals row, totalsLook can give a data row the same appearance; such a
        // row still has checks and keys.
        return isTotals(row) || (totalsLook && row < dataRowCount() && totalsLook(*this, row));
    default:
        // Roles from KeyRole upwards carry the key number: KeyRole + 2 asks for key 2. A new role
        // numbered in that range needs its own case above and would hide a key.
        if (role >= KeyRole)
            return key(row, role - KeyRole);
        return {};
    }
}

QVariant ServerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[size_t(section)].colcaption;
    if (role == Qt::TextAlignmentRole)
        return int((m_columns[size_t(section)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ServerListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The totals row can be selected like the others but has no check box.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkable && !isTotals(index.row()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Only the check state can be edited through the view, and setChecked does the work and the
// signals. True is returned even if the mark was already as wanted.
bool ServerListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !m_checkable || isTotals(index.row()))
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

ServerListSortProxy::ServerListSortProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Rows do not jump while their values are being changed; the order is renewed when sortBy is
    // called.
    setDynamicSortFilter(false);
}

// Use this instead of setSourceModel alone: lessThan needs the typed pointer for the sort values
// and otherwise falls back to Qt's own comparison.
void ServerListSortProxy::setListModel(ServerListModel *model)
{
    m_model = model;
    setSourceModel(model);
}

// Qt is always told to sort ascending, and the wanted direction is kept in m_order. With Qt's
// descending order the result of lessThan would be turned round as a whole, and the totals row
// would end up on top.
void ServerListSortProxy::sortBy(int column, bool asText, SortOrder order)
{
    m_asText = asText;
    m_order = order;
    // With the same column only m_asText or m_order may have changed, which Qt cannot see, so the
    // sorting is forced.
    if (sortColumn() == column && sortOrder() == Qt::AscendingOrder)
        invalidate();
    else
        sort(column, Qt::AscendingOrder);
}

bool ServerListSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!m_model)
        return QSortFilterProxyModel::lessThan(left, right);
    const int a = left.row();
    const int b = right.row();
    // The totals row stays under the rows it sums.
    if (m_totalsLast && (m_model->isTotals(a) || m_model->isTotals(b)))
        return m_model->isTotals(b) && !m_model->isTotals(a);
    // From here r below 0 means that the left row comes first.
    const int column = left.column();
    int r = 0;
    if (m_asText) {
        // The sign is turned, so unreversed text order runs against the result of CompareListText,
        // while numbers run upwards.
        r = -CompareListText(m_model->sortText(a, column), m_model->sortText(b, column));
    } else {
        const double d = m_model->sortNumber(a, column) - m_model->sortNumber(b, column);
        // Differences under 0.0001 count as equal, which absorbs rounding: 2.00001 and 2.00002
        // tie, 2.00 and 2.01 do not.
        r = std::fabs(d) < 0.0001 ? 0 : (d < 0 ? -1 : 1);
    }
    // A tie stays 0 in both directions, and Qt's stable sort then keeps such rows in the model's
    // order.
    if (m_order == SortOrder::Reversed)
        r = -r;
    return r < 0;
}
