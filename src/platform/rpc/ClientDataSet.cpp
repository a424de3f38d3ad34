/*
 * Keeps a table of rows in memory together with a log of what was changed since it was opened or
 * last merged. Each row holds its current and original values, an inserted flag and a sequence
 * number, where 0 means no logged change; deleted rows move to m_removed. Editing goes from Browse
 * to Edit or Insert and back through post or cancel. changes() turns the log into an ordered list,
 * mergeChangeLog makes the current rows the new starting point, and cancelUpdates returns to
 * m_baseline, the rows at the last such point.
 */
#include "ClientDataSet.h"

#include "Connection.h"
#include "RpcError.h"

#include <QJsonObject>
#include <algorithm>

namespace rpc {

namespace {

RpcError stateError(const char *text) { return RpcError(RpcError::Kind::Protocol, QString::fromLatin1(text)); }

} // namespace

QVector<int> ClientDataSet::Change::changedColumns() const
{
    QVector<int> out;
    // Nulls are compared separately, since a typed null can equal that type's default value. An
    // insertion or deletion has one empty side, so the loop finds no columns for it.
    for (int i = 0; i < newValues.size() && i < oldValues.size(); ++i)
        if (newValues[i] != oldValues[i] || newValues[i].isNull() != oldValues[i].isNull())
            out.append(i);
    return out;
}

void ClientDataSet::open(Connection &connection)
{
    // Closing first means that a failed call leaves the set closed rather than showing the old
    // rows.
    close();
    const QJsonValue reply = connection.call(QStringLiteral("AS_GetRecords"), QJsonArray{m_provider});
    if (!reply.isObject())
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The provider %1 answered no rows.").arg(m_provider));
    reset(decodeTable(reply.toObject()));
}

void ClientDataSet::open(const DataSet &data)
{
    close();
    reset(data);
}

void ClientDataSet::reset(const DataSet &data)
{
    m_columns = data.columns();
    m_rows.clear();
    m_rows.reserve(data.recordCount());
    for (const auto &values : data.rows())
        m_rows.append(Row{values, values, false, 0});
    m_baseline = m_rows;
    m_removed.clear();
    m_seq = 0;
    m_cursor = 0;
    m_state = State::Browse;
}

void ClientDataSet::close()
{
    m_columns.clear();
    m_rows.clear();
    m_removed.clear();
    m_baseline.clear();
    m_cursor = 0;
    m_seq = 0;
    m_state = State::Inactive;
}

int ClientDataSet::indexOf(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ClientDataSet::field(const QString &name) const
{
    const int column = indexOf(name);
    if (column < 0)
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("Field '%1' not found").arg(name));
    return field(column);
}

QVariant ClientDataSet::field(int column) const { return value(m_cursor, column); }

// A position outside the rows or columns gives an invalid QVariant instead of an error, so reading
// by index past the last row is allowed; only an unknown field name throws.
QVariant ClientDataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row].values[column];
}

void ClientDataSet::requireActive() const
{
    if (!active())
        throw stateError("Cannot perform this operation on a closed dataset");
}

void ClientDataSet::requireRow() const
{
    requireActive();
    if (eof())
        throw stateError("Cannot perform this operation on an empty dataset");
}

void ClientDataSet::append()
{
    requireActive();
    if (m_state != State::Browse)
        post();
    Row row;
    row.values.resize(m_columns.size());
    row.inserted = true;
    // Taken after the pending row is posted, so that cancel() can return to the row that was
    // current.
    m_cursorBeforeInsert = m_cursor;
    m_rows.append(row);
    m_cursor = recordCount() - 1;
    m_state = State::Insert;
}

void ClientDataSet::insert()
{
    requireActive();
    if (m_state != State::Browse)
        post();
    Row row;
    row.values.resize(m_columns.size());
    row.inserted = true;
    // A cursor past the last row puts the new row at the end, and an empty set gives position 0.
    const int at = qBound(0, m_cursor, recordCount());
    m_cursorBeforeInsert = at;
    m_rows.insert(at, row);
    m_cursor = at;
    m_state = State::Insert;
}

void ClientDataSet::edit()
{
    requireRow();
    // A second call must not replace the backup, or cancel() would return to half-edited values.
    if (m_state != State::Browse)
        return;
    m_editBackup = m_rows[m_cursor];
    m_state = State::Edit;
}

void ClientDataSet::setValue(const QString &name, const QVariant &value)
{
    const int column = indexOf(name);
    if (column < 0)
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("Field '%1' not found").arg(name));
    setValue(column, value);
}

void ClientDataSet::setValue(int column, const QVariant &value)
{
    // Writing while browsing starts an edit by itself; a closed set skips this and is refused by
    // requireRow().
    if (m_state == State::Browse)
        edit();
    requireRow();
    if (column < 0 || column >= m_columns.size())
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("Field index %1 out of range").arg(column));
    m_rows[m_cursor].values[column] = value;
}

void ClientDataSet::post()
{
    requireActive();
    if (m_state == State::Insert) {
        touch(m_rows[m_cursor]);
    } else if (m_state == State::Edit) {
        Row &row = m_rows[m_cursor];
        if (row.inserted) {
            // An inserted row stays one insertion, with its latest values.
        } else if (row.values != row.original) {
            touch(row);
        } else {
            // With 0 the row drops out of the log: changing A to B and later back to A leaves
            // nothing to report.
            row.changeSeq = 0;   // edited back to what it was
        }
    }
    m_state = State::Browse;
}

void ClientDataSet::cancel()
{
    requireActive();
    if (m_state == State::Insert) {
        // Back to the row that was current before the insertion.
        m_rows.remove(m_cursor);
        m_cursor = qBound(0, m_cursorBeforeInsert, recordCount());
    } else if (m_state == State::Edit) {
        m_rows[m_cursor] = m_editBackup;
    }
    m_state = State::Browse;
}

void ClientDataSet::remove()
{
    requireRow();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Unposted values are given up first, so the row is removed as it was last posted.
    if (m_state == State::Edit)
        cancel();
    const Row row = m_rows[m_cursor];
    // An inserted row leaves no entry, since its insertion and removal cancel out. Other rows are
    // logged with their original values and keep an existing number: a row changed as number 1 and
    // deleted after change 2 is still reported first.
    if (!row.inserted)
        m_removed.append(Removed{row.original, row.changeSeq ? row.changeSeq : ++m_seq});
    m_rows.remove(m_cursor);
    // Removing the last of 3 rows moves the cursor from 2 to 1. When no row is left it stays at 0
    // instead of becoming -1.
    if (m_cursor > 0 && m_cursor >= recordCount())
        m_cursor = recordCount() - 1;
}

// Does not post a pending edit, so callers call post() first. Rows come out in sequence order,
// whatever their place in the table.
QVector<ClientDataSet::Change> ClientDataSet::changes() const
{
    QVector<std::pair<int, Change>> log;
    for (const Row &row : m_rows) {
        if (row.changeSeq == 0)
            continue;
        if (row.inserted)
            log.append({row.changeSeq, Change{Change::Inserted, {}, row.values}});
        else if (row.values != row.original)
            log.append({row.changeSeq, Change{Change::Modified, row.original, row.values}});
    }
    for (const Removed &r : m_removed)
        log.append({r.changeSeq, Change{Change::Deleted, r.original, {}}});
    std::stable_sort(log.begin(), log.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<Change> out;
    out.reserve(log.size());
    for (auto &entry : log)
        out.append(std::move(entry.second));
    return out;
}

void ClientDataSet::mergeChangeLog()
{
    requireActive();
    if (m_state != State::Browse)
        post();
    for (Row &row : m_rows) {
        row.original = row.values;
        row.inserted = false;
        row.changeSeq = 0;
    }
    m_removed.clear();
    // Copied only after the loop, so that the baseline holds rows without change marks.
    m_baseline = m_rows;
    m_seq = 0;
}

void ClientDataSet::cancelUpdates()
{
    requireActive();
    m_rows = m_baseline;
    m_removed.clear();
    m_seq = 0;
    m_state = State::Browse;
    // The cursor may end up one past the last row: with 3 baseline rows and 2 appended ones,
    // cursor 4 becomes 3.
    m_cursor = qMin(m_cursor, recordCount());
}

// Values of an edit not yet posted are included, because they are written straight into the row.
DataSet ClientDataSet::toDataSet() const
{
    QVector<QVector<QVariant>> rows;
    rows.reserve(m_rows.size());
    for (const Row &row : m_rows)
        rows.append(row.values);
    return DataSet(m_columns, std::move(rows));
}

} // namespace rpc
