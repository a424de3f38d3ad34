#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVector>

namespace rpc {

// Type codes of the table object's column metadata.
enum FieldType : int {
    ftAnsiString = 1,
    ftDate = 2,
    ftBlob = 3,
    ftBoolean = 4,
    ftInt16 = 5,
    ftInt32 = 6,
    ftDouble = 7,
    ftBcd = 8,
    ftTime = 10,
    ftInt64 = 18,
    ftTimestamp = 24,
    ftCurrency = 25,
    ftWideString = 26,
    ftBinaryBlob = 33,
};

struct Column {
    QString name;
    int type = ftWideString;
    int subType = 0;
    int scale = 0;
    int size = 0;
    int precision = 0;
    bool nullable = true;
    bool hidden = false;
};

// A read-only row set as the server answers it: ordered columns with their
// type codes and rows of values. Column names may repeat (access by position
// stays exact); lookup by name finds the first match, ignoring case, as the
// original datasets did. A cursor serves the forward-only reading style of the
// callers (first, next, eof); random access is there too.
class DataSet
{
public:
    DataSet() = default;
    DataSet(QVector<Column> columns, QVector<QVector<QVariant>> rows);

    const QVector<Column> &columns() const { return m_columns; }
    const QVector<QVector<QVariant>> &rows() const { return m_rows; }
    int fieldCount() const { return int(m_columns.size()); }
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    int indexOf(const QString &name) const;   // -1 when there is no such column
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const;

    void appendColumn(Column column);
    void appendRow(QVector<QVariant> row);

    // Cursor.
    void first() { m_cursor = 0; }
    void next() { if (m_cursor < recordCount()) ++m_cursor; }
    bool eof() const { return m_cursor >= recordCount(); }
    int recNo() const { return m_cursor; }
    void setRecNo(int row) { m_cursor = row; }

    // Values of the current row. A missing column raises rpc::RpcError with
    // "Field '<name>' not found", as field access by name did.
    QVariant field(const QString &name) const;
    QVariant field(int column) const;
    QString text(const QString &name) const;      // null gives ""
    int integer(const QString &name) const;       // text read strictly; bad or null gives 0
    double number(const QString &name) const;
    bool boolean(const QString &name) const;

    // The text form a value has when a window shows it: numbers in their
    // shortest form, booleans "True"/"False", dates "yyyy-mm-dd".
    static QString displayText(const QVariant &value);

private:
    QVector<Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_cursor = 0;
};

// The table object of the wire (see the remote-call conventions): metadata in
// "table", then one member per column. Names that repeat get "_1", "_2"...
QJsonObject encodeTable(const DataSet &data);
// The same table object as compact JSON text, byte for byte what
// QJsonDocument writes for encodeTable's object, without building that
// object first: large replies are written straight from the rows.
QByteArray encodeTableJson(const DataSet &data);
// Throws rpc::RpcError when the object is not a well-formed table.
DataSet decodeTable(const QJsonObject &table);

} // namespace rpc
