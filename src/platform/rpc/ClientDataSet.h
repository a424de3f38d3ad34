#pragma once

#include "DataSet.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace rpc {

class Connection;

// A client dataset: rows fetched whole from a server provider ("MyDSP" by
// default, filled after a preparing call such as AA_GetPackData) or given
// locally, editable in memory. Every edit is kept in a change log that reports
// inserted rows, modified rows with their old and new values and deleted rows,
// from which callers build their change requests.
//
// Editing follows the dataset style: append()/insert()/edit() start editing
// the current row, setValue() changes a field of it (starting an edit when
// none is in progress), post() keeps the edit, cancel() drops it.
class ClientDataSet
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct Change {
        enum Kind { Inserted, Modified, Deleted };
        Kind kind = Inserted;
        QVector<QVariant> oldValues;   // empty for an inserted row
        QVector<QVariant> newValues;   // empty for a deleted row
        // Column positions whose value differs between old and new (modified rows).
        QVector<int> changedColumns() const;
    };

    ClientDataSet() = default;

    void setProviderName(const QString &name) { m_provider = name; }
    const QString &providerName() const { return m_provider; }

    // Fetches the provider's rows over the connection (AS_GetRecords) and
    // starts a fresh change log. Raises RpcError when the call fails; the
    // dataset stays closed then.
    void open(Connection &connection);
    // Opens on rows at hand, as a dataset without a provider does.
    void open(const DataSet &data);
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    const QVector<Column> &columns() const { return m_columns; }
    int fieldCount() const { return int(m_columns.size()); }
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int indexOf(const QString &name) const;   // first match ignoring case; -1 when missing

    // Cursor.
    void first() { m_cursor = 0; }
    void last() { m_cursor = qMax(0, recordCount() - 1); }
    void next() { if (m_cursor < recordCount()) ++m_cursor; }
    void prior() { if (m_cursor > 0) --m_cursor; }
    bool eof() const { return m_cursor >= recordCount(); }
    int recNo() const { return m_cursor; }
    void setRecNo(int row) { m_cursor = qBound(0, row, recordCount()); }

    // Values of the current row; a missing column raises RpcError
    // "Field '<name>' not found".
    QVariant field(const QString &name) const;
    QVariant field(int column) const;
    QString text(const QString &name) const { return DataSet::displayText(field(name)); }
    QVariant value(int row, int column) const;

    // Editing. Each raises RpcError when the dataset is closed or, for
    // edit()/setValue()/remove(), when there is no current row.
    void append();
    void insert();
    void edit();
    void setValue(const QString &name, const QVariant &value);
    void setValue(int column, const QVariant &value);
    void post();
    void cancel();
    void remove();   // deletes the current row (after posting a pending edit)

    // The change log, in the order the rows were first changed.
    QVector<Change> changes() const;
    int changeCount() const { return int(changes().size()); }
    // Accepts every change: the rows as they are become the original rows.
    void mergeChangeLog();
    // Drops every change: the original rows come back.
    void cancelUpdates();

    // The current rows as a read-only dataset.
    DataSet toDataSet() const;

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;   // as fetched; unused for inserted rows
        bool inserted = false;
        int changeSeq = 0;            // 0 while unchanged
    };
    struct Removed {
        QVector<QVariant> original;
        int changeSeq = 0;
    };

    void requireActive() const;
    void requireRow() const;
    void reset(const DataSet &data);
    void touch(Row &row) { if (row.changeSeq == 0) row.changeSeq = ++m_seq; }

    QString m_provider = QStringLiteral("MyDSP");
    QVector<Column> m_columns;
    QVector<Row> m_rows;
    QVector<Removed> m_removed;
    QVector<Row> m_baseline;           // the rows as fetched, for cancelUpdates()
    Row m_editBackup;                  // the row before the edit in progress
    State m_state = State::Inactive;
    int m_cursor = 0;
    int m_cursorBeforeInsert = 0;
    int m_seq = 0;
};

} // namespace rpc
