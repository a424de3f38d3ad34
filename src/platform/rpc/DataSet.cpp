#include "DataSet.h"

#include "RpcError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QTime>
#include <cmath>

namespace rpc {

DataSet::DataSet(QVector<Column> columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
    for (auto &row : m_rows)
        row.resize(m_columns.size());
}

int DataSet::indexOf(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row][column];
}

QVariant DataSet::value(int row, const QString &name) const { return value(row, indexOf(name)); }

void DataSet::appendColumn(Column column)
{
    m_columns.append(std::move(column));
    for (auto &row : m_rows)
        row.resize(m_columns.size());
}

void DataSet::appendRow(QVector<QVariant> row)
{
    row.resize(m_columns.size());
    m_rows.append(std::move(row));
}

QVariant DataSet::field(const QString &name) const
{
    const int column = indexOf(name);
    if (column < 0)
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("Field '%1' not found").arg(name));
    return field(column);
}

QVariant DataSet::field(int column) const
{
    if (eof())
        return {};
    return value(m_cursor, column);
}

QString DataSet::text(const QString &name) const { return displayText(field(name)); }

int DataSet::integer(const QString &name) const
{
    const QVariant v = field(name);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return int(v.toLongLong());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? int(std::trunc(d)) : 0;
    }
    default: {
        bool ok = false;
        const int n = v.toString().toInt(&ok);
        return ok ? n : 0;
    }
    }
}

double DataSet::number(const QString &name) const
{
    const QVariant v = field(name);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

bool DataSet::boolean(const QString &name) const
{
    const QVariant v = field(name);
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || v.toString() == QStringLiteral("1");
    return v.toBool();
}

QString DataSet::displayText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15).toUpper().remove(QLatin1Char('+'));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        // A midnight time is left out, as the original's date-time text did.
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

namespace {

QJsonValue encodeValue(const QVariant &v, int type)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue(QJsonValue::Null);
    switch (type) {
    case ftInt16:
    case ftInt32:
    case ftInt64:
        return QJsonValue(v.toLongLong());
    case ftDouble:
    case ftCurrency:
        return QJsonValue(v.toDouble());
    case ftBcd: {
        if (v.typeId() == QMetaType::QString)
            return QJsonValue(v.toString());
        return QJsonValue(DataSet::displayText(QVariant(v.toDouble())));
    }
    case ftBoolean:
        return QJsonValue(v.toBool());
    case ftDate:
        return QJsonValue(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ftTime:
        return QJsonValue(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case ftTimestamp:
        return QJsonValue(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case ftBlob:
    case ftBinaryBlob: {
        QJsonArray bytes;
        for (unsigned char c : v.toByteArray())
            bytes.append(int(c));
        return bytes;
    }
    default:
        return QJsonValue(v.toString());
    }
}

QVariant decodeValue(const QJsonValue &j, int type)
{
    if (j.isNull() || j.isUndefined())
        return QVariant();
    switch (type) {
    case ftInt16:
    case ftInt32:
        return QVariant(int(j.toDouble()));
    case ftInt64:
        return QVariant(qlonglong(j.toDouble()));
    case ftDouble:
    case ftCurrency:
        return QVariant(j.toDouble());
    case ftBcd:
        if (j.isString()) {
            bool ok = false;
            const double d = j.toString().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return QVariant(j.toDouble());
    case ftBoolean:
        return QVariant(j.toBool());
    case ftDate:
        return QVariant(QDate::fromString(j.toString(), QStringLiteral("yyyy-MM-dd")));
    case ftTime:
        return QVariant(QTime::fromString(j.toString(), QStringLiteral("HH:mm:ss")));
    case ftTimestamp: {
        const QString s = j.toString();
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        return QVariant(dt);
    }
    case ftBlob:
    case ftBinaryBlob: {
        QByteArray bytes;
        for (const QJsonValue b : j.toArray())
            bytes.append(char(b.toInt()));
        return QVariant(bytes);
    }
    default:
        if (j.isString())
            return QVariant(j.toString());
        if (j.isDouble())
            return QVariant(j.toDouble());
        if (j.isBool())
            return QVariant(j.toBool());
        return QVariant();
    }
}

} // namespace

QJsonObject encodeTable(const DataSet &data)
{
    QJsonObject out;
    QJsonArray meta;
    QHash<QString, int> seen;
    QStringList wireNames;
    for (int i = 0; i < data.fieldCount(); ++i) {
        const Column &c = data.columns()[i];
        const QString key = c.name.toLower();
        QString wire = c.name;
        const int n = seen.value(key, 0);
        if (n > 0)
            wire = c.name + QLatin1Char('_') + QString::number(n);
        seen[key] = n + 1;
        wireNames << wire;
        meta.append(QJsonArray{wire, c.type, i, c.subType, c.scale, c.size, c.precision, 0, c.nullable,
                               c.hidden, 0, false, false});
    }
    out.insert(QStringLiteral("table"), meta);
    for (int i = 0; i < data.fieldCount(); ++i) {
        QJsonArray values;
        const int type = data.columns()[i].type;
        for (const auto &row : data.rows())
            values.append(encodeValue(row[i], type));
        out.insert(wireNames[i], values);
    }
    return out;
}

DataSet decodeTable(const QJsonObject &table)
{
    const QJsonValue metaValue = table.value(QStringLiteral("table"));
    if (!metaValue.isArray())
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The reply holds no table."));
    QVector<Column> columns;
    QVector<QJsonArray> values;
    int rowCount = -1;
    for (const QJsonValue m : metaValue.toArray()) {
        const QJsonArray entry = m.toArray();
        if (entry.size() < 2 || !entry[0].isString())
            throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The reply's table metadata is malformed."));
        Column c;
        c.name = entry[0].toString();
        c.type = entry[1].toInt();
        c.subType = entry.size() > 3 ? entry[3].toInt() : 0;
        c.scale = entry.size() > 4 ? entry[4].toInt() : 0;
        c.size = entry.size() > 5 ? entry[5].toInt() : 0;
        c.precision = entry.size() > 6 ? entry[6].toInt() : 0;
        c.nullable = entry.size() > 8 ? entry[8].toBool(true) : true;
        c.hidden = entry.size() > 9 ? entry[9].toBool() : false;
        const QJsonValue column = table.value(c.name);
        if (!column.isArray())
            throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The reply's table lacks column %1.").arg(c.name));
        const QJsonArray colValues = column.toArray();
        if (rowCount < 0)
            rowCount = int(colValues.size());
        else if (rowCount != colValues.size())
            throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The reply's table columns differ in length."));
        columns.append(c);
        values.append(colValues);
    }
    QVector<QVector<QVariant>> rows(qMax(rowCount, 0));
    for (int r = 0; r < rows.size(); ++r) {
        rows[r].resize(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            rows[r][c] = decodeValue(values[c][r], columns[c].type);
    }
    return DataSet(std::move(columns), std::move(rows));
}

} // namespace rpc
