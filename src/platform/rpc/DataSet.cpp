#include "DataSet.h"

#include "RpcError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <climits>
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
        // Clamped: a double beyond int's range has no int value.
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        return int(std::clamp(std::trunc(d), double(INT_MIN), double(INT_MAX)));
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

// What a value of a column of the given type goes out as, told to a sink
// with null(), integer(), number(), boolean(), string() and bytes(): the one
// rule behind the table object and its text.
template <typename Sink>
void emitValue(const QVariant &v, int type, Sink &sink)
{
    if (v.isNull() || !v.isValid())
        return sink.null();
    switch (type) {
    case ftInt16:
    case ftInt32:
    case ftInt64:
        return sink.integer(v.toLongLong());
    case ftDouble:
    case ftCurrency:
        return sink.number(v.toDouble());
    case ftBcd:
        return sink.string(v.typeId() == QMetaType::QString ? v.toString() : DataSet::displayText(QVariant(v.toDouble())));
    case ftBoolean:
        return sink.boolean(v.toBool());
    // A value that already is wire text (the server keeps dates as ISO text)
    // goes out as it is: formatting thousands of stamps per reply is costly.
    case ftDate:
        return sink.string(v.typeId() == QMetaType::QString ? v.toString()
                                                            : v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ftTime:
        return sink.string(v.typeId() == QMetaType::QString ? v.toString()
                                                            : v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case ftTimestamp:
        return sink.string(v.typeId() == QMetaType::QString
                               ? v.toString()
                               : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case ftBlob:
    case ftBinaryBlob:
        return sink.bytes(v.toByteArray());
    default:
        return sink.string(v.toString());
    }
}

struct JsonValueSink {
    QJsonValue value;

    void null() { value = QJsonValue(QJsonValue::Null); }
    void integer(qint64 n) { value = QJsonValue(n); }
    void number(double d) { value = QJsonValue(d); }
    void boolean(bool b) { value = QJsonValue(b); }
    void string(const QString &s) { value = QJsonValue(s); }
    void bytes(const QByteArray &b)
    {
        QJsonArray out;
        for (unsigned char c : b)
            out.append(int(c));
        value = out;
    }
};

QJsonValue encodeValue(const QVariant &v, int type)
{
    JsonValueSink sink;
    emitValue(v, type, sink);
    return sink.value;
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

// Reads the decimals the server sends ("-12.50": an optional minus, digits,
// optionally a point and digits) without the general number parser; both
// round to the nearest double. False for any other text.
bool plainDecimal(const QString &s, double *out)
{
    char buf[32];
    const qsizetype n = s.size();
    if (n == 0 || n > qsizetype(sizeof buf))
        return false;
    bool digitBefore = false, point = false, digitAfter = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c >= '0' && c <= '9') {
            (point ? digitAfter : digitBefore) = true;
        } else if (c == '.' && !point && digitBefore) {
            point = true;
        } else if (!(c == '-' && i == 0)) {
            return false;
        }
        buf[i] = char(c);
    }
    if (!digitBefore || (point && !digitAfter))
        return false;
    const auto r = std::from_chars(buf, buf + n, *out);
    return r.ec == std::errc() && r.ptr == buf + n;
}

// Building a local date-time is costly (a time-zone lookup, with a look at
// the zone file, each time), so the local offset is looked up once per hour
// of a date and the stamp is made with that fixed offset: the same instant,
// date and time of day. The offsets are kept for the thread, as lists are
// read again and again with the stamps of the same days; a changed TZ
// starts afresh.
class StampCache
{
public:
    static StampCache &forThisThread()
    {
        thread_local StampCache cache;
        const QByteArray tz = qgetenv("TZ");
        if (tz != cache.m_tz || tz.isNull() != cache.m_tz.isNull()) {
            cache.m_offsets.clear();
            cache.m_tz = tz;
        }
        return cache;
    }

    QDateTime make(const QDate &d, const QTime &t)
    {
        const qint64 key = d.toJulianDay() * 24 + t.hour();
        auto it = m_offsets.constFind(key);
        if (it == m_offsets.constEnd()) {
            const QDateTime local(d, QTime(t.hour(), 0));
            // A local hour that does not exist (a clock change) keeps the slow, exact path.
            if (!local.isValid() || local.time().hour() != t.hour())
                return QDateTime(d, t);
            if (m_offsets.size() >= kMaxHours)
                m_offsets.clear();
            it = m_offsets.insert(key, local.offsetFromUtc());
        }
        return QDateTime(d, t, Qt::OffsetFromUTC, *it);
    }

private:
    static constexpr qsizetype kMaxHours = 100000;
    QHash<qint64, int> m_offsets;
    QByteArray m_tz;
};

// An integer column's value, its fraction dropped (a value that is no number
// reads as 0). A number beyond the column's range is a broken reply, refused
// rather than read as some arbitrary integer.
double wholeNumber(const QJsonValue &j, double low, double high)
{
    const double d = std::trunc(j.toDouble());
    if (!std::isfinite(d) || d < low || d > high)
        throw RpcError(RpcError::Kind::Protocol,
                       QStringLiteral("An integer column holds %1.").arg(QString::fromUtf8(QJsonDocument(QJsonArray{j}).toJson(QJsonDocument::Compact))));
    return d;
}

QVariant decodeValue(const QJsonValue &j, int type, StampCache &stamps)
{
    if (j.isNull() || j.isUndefined())
        return QVariant();
    switch (type) {
    case ftInt16:
    case ftInt32:
        return QVariant(int(wholeNumber(j, double(INT_MIN), double(INT_MAX))));
    case ftInt64:
        // 2^63 is the first double past qint64.
        return QVariant(qlonglong(wholeNumber(j, -9223372036854775808.0, 9223372036854774784.0)));
    case ftDouble:
    case ftCurrency:
        return QVariant(j.toDouble());
    case ftBcd:
        if (j.isString()) {
            const QString s = j.toString();
            double d = 0;
            if (plainDecimal(s, &d))
                return QVariant(d);
            bool ok = false;
            d = s.toDouble(&ok);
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

// The member names of the columns: a name that repeats (ignoring case) gets
// "_1", "_2"... after its first use.
QStringList wireNames(const DataSet &data)
{
    QHash<QString, int> seen;
    QStringList out;
    for (const Column &c : data.columns()) {
        const QString key = c.name.toLower();
        const int n = seen.value(key, 0);
        out << (n > 0 ? c.name + QLatin1Char('_') + QString::number(n) : c.name);
        seen[key] = n + 1;
    }
    return out;
}

// The text writer of encodeTableJson: each value is written as
// QJsonDocument writes the JSON value encodeValue makes of it.
class JsonText
{
public:
    QByteArray out;

    void null() { out += "null"; }
    void boolean(bool b) { out += b ? "true" : "false"; }
    void integer(qint64 n)
    {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        out.append(digits, r.ptr - digits);
    }

    // A whole number a double holds exactly (up to 2^53) is written as an
    // integer, other finite numbers in their shortest form; JSON has no
    // infinities.
    void number(double d)
    {
        if (!std::isfinite(d))
            null();
        else if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
            integer(qint64(d));
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }

    void string(const QString &s)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
        const char16_t *const end = p + s.size();
        const qsizetype start = out.size();
        out.resize(start + 3 * s.size() + 2);
        char *d = out.data() + start;
        *d++ = '"';
        for (; p != end; ++p) {
            const char16_t u = *p;
            if (u < 0x20 || u == u'"' || u == u'\\' || (u >= 0xD800 && u <= 0xDFFF)) {
                // Escapes and surrogates are rare: Qt's own writer keeps their text exact.
                out.truncate(start);
                const QByteArray one = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
                out.append(one.constData() + 1, one.size() - 2);
                return;
            }
            if (u < 0x80) {
                *d++ = char(u);
            } else if (u < 0x800) {
                *d++ = char(0xC0 | (u >> 6));
                *d++ = char(0x80 | (u & 0x3F));
            } else {
                *d++ = char(0xE0 | (u >> 12));
                *d++ = char(0x80 | ((u >> 6) & 0x3F));
                *d++ = char(0x80 | (u & 0x3F));
            }
        }
        *d++ = '"';
        out.truncate(d - out.constData());
    }

    void bytes(const QByteArray &b)
    {
        out += '[';
        for (qsizetype i = 0; i < b.size(); ++i) {
            if (i > 0)
                out += ',';
            integer(uchar(b[i]));
        }
        out += ']';
    }

    void value(const QVariant &v, int type) { emitValue(v, type, *this); }
};

} // namespace

QJsonObject encodeTable(const DataSet &data)
{
    QJsonObject out;
    QJsonArray meta;
    const QStringList names = wireNames(data);
    for (int i = 0; i < data.fieldCount(); ++i) {
        const Column &c = data.columns()[i];
        meta.append(QJsonArray{names[i], c.type, i, c.subType, c.scale, c.size, c.precision, 0, c.nullable,
                               c.hidden, 0, false, false});
    }
    out.insert(QStringLiteral("table"), meta);
    for (int i = 0; i < data.fieldCount(); ++i) {
        QJsonArray values;
        const int type = data.columns()[i].type;
        for (const auto &row : data.rows())
            values.append(encodeValue(row[i], type));
        out.insert(names[i], values);
    }
    return out;
}

QByteArray encodeTableJson(const DataSet &data)
{
    const QStringList names = wireNames(data);
    // The members in a JSON object's order, each name once: -1 stands for the
    // metadata, else the column whose values the name holds (a later column
    // of the same name takes the place, as an insert into the object would).
    QJsonObject order;
    order.insert(QStringLiteral("table"), -1);
    for (int i = 0; i < names.size(); ++i)
        order.insert(names[i], i);

    JsonText w;
    w.out.reserve(64 + qsizetype(data.fieldCount()) * (64 + qsizetype(data.recordCount()) * 8));
    w.out += '{';
    for (auto it = order.constBegin(); it != order.constEnd(); ++it) {
        if (it != order.constBegin())
            w.out += ',';
        w.string(it.key());
        w.out += ":[";
        const int member = it.value().toInt();
        if (member < 0) {
            for (int i = 0; i < data.fieldCount(); ++i) {
                const Column &c = data.columns()[i];
                w.out += i > 0 ? ",[" : "[";
                w.string(names[i]);
                for (int n : {c.type, i, c.subType, c.scale, c.size, c.precision, 0}) {
                    w.out += ',';
                    w.integer(n);
                }
                w.out += ',';
                w.boolean(c.nullable);
                w.out += ',';
                w.boolean(c.hidden);
                w.out += ",0,false,false]";
            }
        } else {
            const int type = data.columns()[member].type;
            for (qsizetype r = 0; r < data.rows().size(); ++r) {
                if (r > 0)
                    w.out += ',';
                w.value(data.rows()[r][member], type);
            }
        }
        w.out += ']';
    }
    w.out += '}';
    return w.out;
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
    QVector<QVector<QVariant>> rows;
    rows.reserve(qMax(rowCount, 0));
    StampCache &stamps = StampCache::forThisThread();
    for (int r = 0; r < rowCount; ++r) {
        QVector<QVariant> row;
        row.reserve(columns.size());
        // at(), not operator[]: indexing a non-const array makes a reference
        // object per value.
        for (int c = 0; c < columns.size(); ++c)
            row.append(decodeValue(values[c].at(r), columns[c].type, stamps));
        rows.append(std::move(row));
    }
    return DataSet(std::move(columns), std::move(rows));
}

} // namespace rpc
