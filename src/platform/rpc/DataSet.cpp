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
    // A value that already is wire text (the server keeps dates as ISO text)
    // goes out as it is: formatting thousands of stamps per reply is costly.
    case ftDate:
        if (v.typeId() == QMetaType::QString)
            return QJsonValue(v.toString());
        return QJsonValue(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ftTime:
        if (v.typeId() == QMetaType::QString)
            return QJsonValue(v.toString());
        return QJsonValue(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case ftTimestamp:
        if (v.typeId() == QMetaType::QString)
            return QJsonValue(v.toString());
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

// Reads n decimal digits at pos; -1 when any is not a digit.
int digitsAt(const QString &s, qsizetype pos, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "yyyy-MM-dd" at the start of s (what follows is the caller's); invalid otherwise.
QDate fastDate(const QString &s)
{
    if (s.size() < 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-') || (s.size() > 10 && s[10] != QLatin1Char(' ')))
        return QDate();
    const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return QDate();
    return QDate(y, m, d);
}

// "HH:mm:ss" or "HH:mm:ss.zzz" from pos to the end of s; invalid otherwise.
QTime fastTime(const QString &s, qsizetype pos)
{
    const qsizetype rest = s.size() - pos;
    if ((rest != 8 && rest != 12) || s[pos + 2] != QLatin1Char(':') || s[pos + 5] != QLatin1Char(':'))
        return QTime();
    const int h = digitsAt(s, pos, 2), mi = digitsAt(s, pos + 3, 2), sec = digitsAt(s, pos + 6, 2);
    int ms = 0;
    if (rest == 12) {
        if (s[pos + 8] != QLatin1Char('.'))
            return QTime();
        ms = digitsAt(s, pos + 9, 3);
    }
    if (h < 0 || mi < 0 || sec < 0 || ms < 0)
        return QTime();
    return QTime(h, mi, sec, ms);
}

// Building a local date-time is costly (a time-zone lookup each time), so the
// local offset is looked up once per hour of a date in a reply and the stamp
// is made with that fixed offset: the same instant, date and time of day.
class StampCache
{
public:
    QDateTime make(const QDate &d, const QTime &t)
    {
        const qint64 key = d.toJulianDay() * 24 + t.hour();
        auto it = m_offsets.constFind(key);
        if (it == m_offsets.constEnd()) {
            const QDateTime local(d, QTime(t.hour(), 0));
            // A local hour that does not exist (a clock change) keeps the slow, exact path.
            if (!local.isValid() || local.time().hour() != t.hour())
                return QDateTime(d, t);
            it = m_offsets.insert(key, local.offsetFromUtc());
        }
        return QDateTime(d, t, Qt::OffsetFromUTC, *it);
    }

private:
    QHash<qint64, int> m_offsets;
};

QVariant decodeValue(const QJsonValue &j, int type, StampCache &stamps)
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
    case ftDate: {
        const QString s = j.toString();
        const QDate d = fastDate(s);
        return QVariant(d.isValid() ? d : QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
    }
    case ftTime: {
        const QString s = j.toString();
        const QTime t = s.size() == 8 ? fastTime(s, 0) : QTime();
        return QVariant(t.isValid() ? t : QTime::fromString(s, QStringLiteral("HH:mm:ss")));
    }
    case ftTimestamp: {
        const QString s = j.toString();
        // The wire's own forms are read by hand: the format-string parser is
        // far too slow for thousands of stamps per reply.
        if (s.size() >= 19 && s[10] == QLatin1Char(' ')) {
            const QDate d = fastDate(s);
            const QTime t = fastTime(s, 11);
            if (d.isValid() && t.isValid())
                return QVariant(stamps.make(d, t));
        }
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
    StampCache stamps;
    for (int r = 0; r < rows.size(); ++r) {
        rows[r].resize(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            rows[r][c] = decodeValue(values[c][r], columns[c].type, stamps);
    }
    return DataSet(std::move(columns), std::move(rows));
}

} // namespace rpc
