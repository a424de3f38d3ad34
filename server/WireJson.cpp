#include "WireJson.h"

#include "WireValues.h"
#include "platform/rpc/DataSet.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace wirejson {

namespace {

void raw(TextBlocks &out, const char *p, qint64 n)
{
    out.append(p, qsizetype(n));
}

void null(TextBlocks &out)
{
    raw(out, "null", 4);
}

// Bytes that need nothing done to them between the quotes.
void quotedPlain(TextBlocks &out, const char *p, qint64 n)
{
    char *d = out.reserve(qsizetype(n) + 2);
    *d++ = '"';
    if (n > 0)
        std::memcpy(d, p, size_t(n));
    d += n;
    *d++ = '"';
    out.commit(d);
}

// Whether UTF-8 bytes are their own JSON string text: the text they read as
// (QString::fromUtf8) has no character to escape, no surrogate pair to
// write, and the same bytes when written again. Anything else (escapes,
// characters past the BMP, bytes that are no UTF-8, a leading byte-order
// mark, which the reading drops) goes the way of a QString.
bool plainUtf8(const unsigned char *p, qint64 n)
{
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    for (qint64 i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\')
                return false;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || !continuation(p[i + 1]))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || !continuation(p[i + 1]) || !continuation(p[i + 2]))
                return false;
            // Not overlong, and no surrogate.
            if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0))
                return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

void utf8(TextBlocks &out, const char *p, qint64 n)
{
    if (plainUtf8(reinterpret_cast<const unsigned char *>(p), n))
        quotedPlain(out, p, n);
    else
        writeString(out, QString::fromUtf8(p, qsizetype(n)));
}

void bytesArray(TextBlocks &out, const QByteArray &b)
{
    out.append('[');
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (i > 0)
            out.append(',');
        writeInteger(out, uchar(b[i]));
    }
    out.append(']');
}

// A whole number a double holds exactly (up to 2^53) is written as an
// integer, other finite numbers in their shortest form; JSON has no
// infinities.
void number(TextBlocks &out, double d)
{
    if (!std::isfinite(d))
        return null(out);
    if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
        return writeInteger(out, qint64(d));
    const QByteArray s = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    raw(out, s.constData(), s.size());
}

void quotedAscii(TextBlocks &out, const QByteArray &s)
{
    quotedPlain(out, s.constData(), s.size());
}

// A wire value as the table's text writer writes it for a column of the type.
void variant(TextBlocks &out, const QVariant &v, int type)
{
    if (v.isNull() || !v.isValid())
        return null(out);
    switch (type) {
    case rpc::ftInt16:
    case rpc::ftInt32:
    case rpc::ftInt64:
        return writeInteger(out, v.toLongLong());
    case rpc::ftDouble:
    case rpc::ftCurrency:
        return number(out, v.toDouble());
    case rpc::ftBcd:
        return writeString(out, v.typeId() == QMetaType::QString ? v.toString()
                                                                 : rpc::DataSet::displayText(QVariant(v.toDouble())));
    case rpc::ftBoolean:
        return writeBoolean(out, v.toBool());
    case rpc::ftDate:
        return writeString(out, v.typeId() == QMetaType::QString ? v.toString()
                                                                 : v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case rpc::ftTime:
        return writeString(out, v.typeId() == QMetaType::QString ? v.toString()
                                                                 : v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case rpc::ftTimestamp:
        return writeString(out, v.typeId() == QMetaType::QString
                                    ? v.toString()
                                    : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case rpc::ftBlob:
    case rpc::ftBinaryBlob:
        return bytesArray(out, v.toByteArray());
    default:
        return writeString(out, v.toString());
    }
}

QVariant storedVariant(const Stored &v)
{
    switch (v.storage) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(v.integer));
    case SQLITE_FLOAT:
        return QVariant(v.real);
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(v.bytes, qsizetype(v.size)));
    case SQLITE_BLOB:
        return QVariant(v.bytes ? QByteArray(v.bytes, qsizetype(v.size)) : QByteArray());
    default:
        return {};
    }
}

bool ascii(const char *p, qint64 n)
{
    for (qint64 i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

bool digitsAt(const char *s, qint64 n, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (i >= n || s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int numberAt(const char *s, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// wirevalues::wireDate of an ASCII text: whether it is a date (its first ten bytes).
bool asciiDate(const char *s, qint64 n)
{
    if (!digitsAt(s, n, 0, 4) || n < 10 || s[4] != '-' || !digitsAt(s, n, 5, 2) || s[7] != '-' || !digitsAt(s, n, 8, 2))
        return false;
    return QDate::isValid(numberAt(s, 0, 4), numberAt(s, 5, 2), numberAt(s, 8, 2));
}

// wirevalues::wireStamp of an ASCII text, quoted; false when it is no stamp.
bool asciiStamp(TextBlocks &out, const char *s, qint64 n)
{
    if (!asciiDate(s, n))
        return false;
    char *d0 = out.reserve(25);
    char *d = d0;
    *d++ = '"';
    std::memcpy(d, s, 10);
    d += 10;
    if (n == 10) {
        std::memcpy(d, " 00:00:00.000\"", 14);
        out.commit(d + 14);
        return true;
    }
    const char sep = s[10];
    if ((sep != ' ' && sep != 'T') || !digitsAt(s, n, 11, 2) || n < 16 || s[13] != ':' || !digitsAt(s, n, 14, 2))
        return out.commit(d0), false;
    const bool seconds = n >= 19 && s[16] == ':' && digitsAt(s, n, 17, 2);
    int msDigits = -1;
    if (n > 20 && s[19] == '.') {
        msDigits = 0;
        while (20 + msDigits < n && msDigits < 3 && s[20 + msDigits] >= '0' && s[20 + msDigits] <= '9')
            ++msDigits;
    }
    if (numberAt(s, 11, 2) > 23 || numberAt(s, 14, 2) > 59 || (seconds && numberAt(s, 17, 2) > 59))
        return out.commit(d0), false;
    *d++ = ' ';
    std::memcpy(d, s + 11, 5);
    d += 5;
    std::memcpy(d, seconds ? s + 16 : ":00", 3);
    d += 3;
    *d++ = '.';
    for (int k = 0; k < 3; ++k)
        *d++ = k < msDigits ? s[20 + k] : '0';
    *d++ = '"';
    out.commit(d);
    return true;
}

// The wire's date or stamp of a stored text.
void dateOrStamp(TextBlocks &out, const Stored &v, bool stamp)
{
    if (ascii(v.bytes, v.size)) {
        if (stamp) {
            if (!asciiStamp(out, v.bytes, v.size))
                null(out);
        } else if (asciiDate(v.bytes, v.size)) {
            quotedPlain(out, v.bytes, 10);
        } else {
            null(out);
        }
        return;
    }
    const QString s = QString::fromUtf8(v.bytes, qsizetype(v.size));
    const QString wire = stamp ? wirevalues::wireStamp(s) : wirevalues::wireDate(s);
    if (wire.isEmpty())
        null(out);
    else
        writeString(out, wire);
}

// A stored number as its decimal text in quotes, a text or blob as the text
// its bytes read as.
void numberAsText(TextBlocks &out, const Stored &v)
{
    if (v.storage == SQLITE_INTEGER) {
        char *d = out.reserve(26);
        *d++ = '"';
        d = std::to_chars(d, d + 24, v.integer).ptr;
        *d++ = '"';
        return out.commit(d);
    }
    if (v.storage == SQLITE_FLOAT)
        return quotedAscii(out, decimalText(v.real));
    utf8(out, v.bytes, v.size);
}

}   // namespace

void writeInteger(TextBlocks &out, qint64 n)
{
    char *d = out.reserve(24);
    out.commit(std::to_chars(d, d + 24, n).ptr);
}

void writeBoolean(TextBlocks &out, bool b)
{
    if (b)
        raw(out, "true", 4);
    else
        raw(out, "false", 5);
}

namespace {

// The UTF-8 length of s as a JSON string, quotes included; -1 when s holds
// an escape or a surrogate, which are rare: Qt's own writer keeps their text
// exact.
qint64 plainStringLength(const QString &s)
{
    qint64 length = 2;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u'"' || u == u'\\' || (u >= 0xD800 && u <= 0xDFFF))
            return -1;
        length += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    return length;
}

// Writes s, of plainStringLength, as a JSON string at d; the end written.
char *putPlainString(char *d, const QString &s)
{
    *d++ = '"';
    for (const QChar c : s) {
        const char16_t u = c.unicode();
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
    return d;
}

// A JSON string as Qt's writer makes it, for one with escapes or surrogates.
QByteArray stringByQt(const QString &s)
{
    const QByteArray one = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return one.sliced(1, one.size() - 2);
}

// Appends v when it is a text, a boolean, null or an array of those, at any
// depth; false at anything else, with out holding part of it.
bool appendPlain(std::string &out, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: {
        const QString s = v.toString();
        const qint64 length = plainStringLength(s);
        if (length < 0) {
            const QByteArray text = stringByQt(s);
            out.append(text.constData(), size_t(text.size()));
            return true;
        }
        const size_t at = out.size();
        out.resize(at + size_t(length));
        putPlainString(out.data() + at, s);
        return true;
    }
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        return true;
    case QJsonValue::Null:
        out += "null";
        return true;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue item : v.toArray()) {
            if (!first)
                out += ',';
            first = false;
            if (!appendPlain(out, item))
                return false;
        }
        out += ']';
        return true;
    }
    default:
        return false;
    }
}

}   // namespace

void writeString(TextBlocks &out, const QString &s)
{
    const qint64 length = plainStringLength(s);
    if (length < 0) {
        const QByteArray text = stringByQt(s);
        return raw(out, text.constData(), text.size());
    }
    out.commit(putPlainString(out.reserve(qsizetype(length)), s));
}

bool appendPlainValue(std::string &out, const QJsonValue &v)
{
    const size_t before = out.size();
    if (appendPlain(out, v))
        return true;
    out.resize(before);
    return false;
}

QByteArray decimalText(double d)
{
    // A plain number whose shortest form has at most 15 digits is that form
    // ('g' with 15 digits rounds to it and drops the zeros after it); the
    // rest goes through Qt's formatting.
    const double a = std::fabs(d);
    if (std::isfinite(d) && a >= 1e-4 && a < 1e15) {
        char buf[48];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            int digits = 0, significant = 0;
            bool started = false;
            for (const char *p = buf; p != r.ptr; ++p) {
                if (*p < '0' || *p > '9')
                    continue;
                started = started || *p != '0';
                if (started) {
                    ++digits;
                    if (*p != '0')
                        significant = digits;
                }
            }
            if (significant <= 15)
                return QByteArray(buf, r.ptr - buf);
        }
    }
    return wirevalues::decimalText(d).toLatin1();
}

bool looksLikeDate(const char *p, qint64 n)
{
    // As ^\d{4}-\d{2}-\d{2}$ matches: "$" also before a last line feed.
    if (n > 0 && p[n - 1] == '\n')
        --n;
    return n == 10 && digitsAt(p, n, 0, 4) && p[4] == '-' && digitsAt(p, n, 5, 2) && p[7] == '-' &&
           digitsAt(p, n, 8, 2);
}

bool looksLikeStamp(const char *p, qint64 n)
{
    // As ^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{1,3})?$ matches.
    if (n > 0 && p[n - 1] == '\n')
        --n;
    if (n != 19 && (n < 21 || n > 23))
        return false;
    if (!looksLikeDate(p, 10) || p[10] != ' ' || !digitsAt(p, n, 11, 2) || p[13] != ':' || !digitsAt(p, n, 14, 2) ||
        p[16] != ':' || !digitsAt(p, n, 17, 2))
        return false;
    return n == 19 || (p[19] == '.' && digitsAt(p, n, 20, int(n) - 20));
}

void write(TextBlocks &out, const Stored &v, int type)
{
    if (v.storage == SQLITE_NULL)
        return null(out);
    switch (type) {
    case rpc::ftInt32:
    case rpc::ftInt64:
        if (v.storage == SQLITE_INTEGER)
            return writeInteger(out, v.integer);
        break;
    case rpc::ftBoolean:
        if (v.storage == SQLITE_INTEGER)
            return writeBoolean(out, v.integer != 0);
        break;
    case rpc::ftBcd:
        // Numbers as their decimal text, texts as they are.
        if (v.storage == SQLITE_INTEGER || v.storage == SQLITE_FLOAT || v.storage == SQLITE_TEXT)
            return numberAsText(out, v);
        break;
    case rpc::ftTimestamp:
    case rpc::ftDate:
        if (v.storage == SQLITE_TEXT)
            return dateOrStamp(out, v, type == rpc::ftTimestamp);
        break;
    case rpc::ftWideString:
        // A blob reads as the text of its bytes.
        return numberAsText(out, v);
    default:
        break;
    }
    variant(out, wirevalues::wireValue(storedVariant(v), type), type);
}

}   // namespace wirejson
