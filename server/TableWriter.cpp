#include "TableWriter.h"

#include "ReplyAllowance.h"
#include "ServerLimits.h"
#include "SqlGuard.h"
#include "SqliteDb.h"
#include "WireJson.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstring>
#include <sqlite3.h>

namespace {

using wirejson::Stored;

// The text takes from the allowance in steps of this.
constexpr qint64 kStep = 64 * 1024;

Stored storedAt(sqlite3_stmt *st, int i)
{
    Stored v;
    v.storage = sqlite3_column_type(st, i);
    switch (v.storage) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(st, i);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(st, i);
        break;
    case SQLITE_TEXT:
        v.bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        v.size = sqlite3_column_bytes(st, i);
        break;
    case SQLITE_BLOB:
        v.bytes = static_cast<const char *>(sqlite3_column_blob(st, i));
        v.size = sqlite3_column_bytes(st, i);
        break;
    default:
        break;
    }
    return v;
}

// A computed column's values are kept as tagged records, each whole in one
// block: the storage class, then the number, or the length and the bytes.
void keepStored(TextBlocks &kept, const Stored &v)
{
    const bool hasBytes = v.storage == SQLITE_TEXT || v.storage == SQLITE_BLOB;
    const qint64 n = v.storage == SQLITE_NULL ? 1 : hasBytes ? 1 + 8 + v.size : 1 + 8;
    char *d = kept.reserve(qsizetype(n));
    *d++ = char(v.storage);
    if (v.storage == SQLITE_INTEGER) {
        std::memcpy(d, &v.integer, 8);
        d += 8;
    } else if (v.storage == SQLITE_FLOAT) {
        std::memcpy(d, &v.real, 8);
        d += 8;
    } else if (hasBytes) {
        std::memcpy(d, &v.size, 8);
        d += 8;
        if (v.size > 0)
            std::memcpy(d, v.bytes, size_t(v.size));
        d += v.size;
    }
    kept.commit(d);
}

// Reads back one record of keepStored at p; returns where the next starts.
const char *readStored(const char *p, Stored &v)
{
    v = Stored();
    v.storage = *p++;
    if (v.storage == SQLITE_INTEGER) {
        std::memcpy(&v.integer, p, 8);
        p += 8;
    } else if (v.storage == SQLITE_FLOAT) {
        std::memcpy(&v.real, p, 8);
        p += 8;
    } else if (v.storage == SQLITE_TEXT || v.storage == SQLITE_BLOB) {
        std::memcpy(&v.size, p, 8);
        p += 8;
        v.bytes = p;
        p += v.size;
    }
    return p;
}

// The member names of the columns: a name that repeats (ignoring case) gets
// "_1", "_2"... after its first use.
QStringList wireNames(const QStringList &names)
{
    QHash<QString, int> seen;
    QStringList out;
    for (const QString &name : names) {
        const QString key = name.toLower();
        const int n = seen.value(key, 0);
        out << (n > 0 ? name + QLatin1Char('_') + QString::number(n) : name);
        seen[key] = n + 1;
    }
    return out;
}

}   // namespace

TableWriter::TableWriter(ReplyAllowance *allowance) : m_allowance(allowance)
{
    if (!m_allowance) {
        m_own = std::make_unique<ReplyAllowance>();
        m_allowance = m_own.get();
    }
    m_allowance->startBuilding();
}

TableWriter::~TableWriter()
{
    if (!m_finished) {
        drop();
        m_allowance->stopBuilding();
    }
}

void TableWriter::columns(const SqliteStatement &st)
{
    // A read prepared again starts its rows over.
    drop();
    m_columns.clear();
    m_rows = 0;
    for (int i = 0; i < st.columnCount(); ++i) {
        Column c;
        c.name = st.columnName(i);
        const QString type = st.declaredType(i);
        if (!type.isEmpty())
            c.declared = wirevalues::fromDeclared(type);
        m_columns.push_back(std::move(c));
    }
}

void TableWriter::row(const SqliteStatement &st)
{
    sqlite3_stmt *const h = st.handle();
    // The connection's own lock, taken once for the row rather than by each
    // of the value calls below (it is recursive; none where SQLite has none).
    sqlite3_mutex *const lock = sqlite3_db_mutex(sqlite3_db_handle(h));
    sqlite3_mutex_enter(lock);
    struct Leave {
        sqlite3_mutex *lock;
        ~Leave() { sqlite3_mutex_leave(lock); }
    } leave{lock};
    const bool first = m_rows == 0;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        Column &c = m_columns[size_t(i)];
        const Stored v = storedAt(h, i);
        if (c.declared) {
            if (!first)
                c.text.append(',');
            wirejson::write(c.text, v, c.declared->type);
        } else {
            keep(c, v);
        }
    }
    ++m_rows;
    const qint64 bytes = held();
    if (bytes > m_taken)
        cover(bytes);
}

void TableWriter::keep(Column &c, const Stored &v)
{
    keepStored(c.stored, v);
    if (v.storage == SQLITE_NULL)
        return;
    // What fromValues finds of the values, as they come.
    c.any = true;
    if (v.storage != SQLITE_INTEGER)
        c.allInt = false;
    if (v.storage != SQLITE_INTEGER && v.storage != SQLITE_FLOAT)
        c.allNumber = false;
    if (v.storage == SQLITE_INTEGER && (v.integer > INT32_MAX || v.integer < INT32_MIN))
        c.wide = true;
    if (v.storage != SQLITE_TEXT) {
        c.allDate = c.allStamp = false;
        return;
    }
    if (!c.allDate && !c.allStamp)
        return;
    bool plain = true;
    for (qint64 k = 0; k < v.size && plain; ++k)
        plain = static_cast<unsigned char>(v.bytes[k]) < 0x80;
    if (plain) {
        c.allDate = c.allDate && wirejson::looksLikeDate(v.bytes, v.size);
        c.allStamp = c.allStamp && wirejson::looksLikeStamp(v.bytes, v.size);
        return;
    }
    // Beyond ASCII the text is read as the patterns read it.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?$"));
    const QString s = QString::fromUtf8(v.bytes, qsizetype(v.size));
    c.allDate = c.allDate && date.match(s).hasMatch();
    c.allStamp = c.allStamp && stamp.match(s).hasMatch();
}

wirevalues::TypeInfo TableWriter::typeOf(const Column &c)
{
    if (c.declared)
        return *c.declared;
    if (!c.any)
        return wirevalues::text();
    if (c.allInt)
        return wirevalues::integers(c.wide);
    if (c.allNumber)
        return wirevalues::decimals();
    if (c.allDate)
        return wirevalues::dates();
    if (c.allStamp)
        return wirevalues::stamps();
    return wirevalues::text();
}

void TableWriter::writeKept(Column &c, int type)
{
    bool first = true;
    c.stored.drain([&](const char *p, qint64 n) {
        const char *const end = p + n;
        Stored v;
        while (p < end) {
            p = readStored(p, v);
            if (!first)
                c.text.append(',');
            first = false;
            wirejson::write(c.text, v, type);
        }
    });
}

qint64 TableWriter::held() const
{
    qint64 n = 0;
    for (const Column &c : m_columns)
        n += c.text.size() + c.stored.size();
    return n;
}

void TableWriter::cover(qint64 bytes)
{
    const qint64 limit = ServerLimits::current().replyBytes;
    qint64 want = (bytes + kStep - 1) / kStep * kStep;
    if (want > limit)
        want = std::max(limit, bytes);
    if (want <= m_taken)
        return;
    // Time spent waiting for room is not the statement's: its budget ends
    // that much later.
    const auto asked = std::chrono::steady_clock::now();
    const bool took = m_allowance->take(want - m_taken);
    SqlGuard::excludeWait(std::chrono::steady_clock::now() - asked);
    if (!took) {
        drop();
        m_allowance->refuse();
    }
    m_taken = want;
}

void TableWriter::drop()
{
    for (Column &c : m_columns) {
        c.text.clear();
        c.stored.clear();
    }
    m_allowance->release(m_taken);
    m_taken = 0;
}

QByteArray TableWriter::finish()
{
    QStringList names;
    for (Column &c : m_columns) {
        if (!c.declared) {
            writeKept(c, typeOf(c).type);
            cover(held());
        }
        names << c.name;
    }
    const QStringList wire = wireNames(names);
    // The members in a JSON object's order, each name once: -1 stands for the
    // metadata, else the column whose values the name holds (a later column
    // of the same name takes the place, as an insert into the object would).
    QJsonObject order;
    order.insert(QStringLiteral("table"), -1);
    for (int i = 0; i < wire.size(); ++i)
        order.insert(wire[i], i);
    QVector<bool> shown(wire.size(), false);
    for (auto it = order.constBegin(); it != order.constEnd(); ++it)
        if (it.value().toInt() >= 0)
            shown[it.value().toInt()] = true;
    for (int i = 0; i < wire.size(); ++i)
        if (!shown[i])
            m_columns[size_t(i)].text.clear();

    TextBlocks meta;
    for (int i = 0; i < wire.size(); ++i) {
        const wirevalues::TypeInfo t = typeOf(m_columns[size_t(i)]);
        meta.append(i > 0 ? ",[" : "[", i > 0 ? 2 : 1);
        wirejson::writeString(meta, wire[i]);
        // type, ordinal, sub-type, scale, size, precision, child position
        for (const int n : {t.type, i, 0, t.scale, t.size, t.precision, 0}) {
            meta.append(',');
            wirejson::writeInteger(meta, n);
        }
        // nullable, hidden, parameter direction, value-parameter and literal flags
        meta.append(",true,false,0,false,false]", 26);
    }
    std::vector<TextBlocks> heads;
    qint64 total = 2;
    for (auto it = order.constBegin(); it != order.constEnd(); ++it) {
        TextBlocks head;
        if (it != order.constBegin())
            head.append(',');
        wirejson::writeString(head, it.key());
        head.append(":[", 2);
        const int member = it.value().toInt();
        total += head.size() + (member < 0 ? meta.size() : m_columns[size_t(member)].text.size()) + 1;
        heads.push_back(std::move(head));
    }
    cover(std::max(total, held()));

    QByteArray out(qsizetype(total), Qt::Uninitialized);
    char *d = out.data();
    const auto copy = [&d](const char *p, qint64 n) {
        std::memcpy(d, p, size_t(n));
        d += n;
    };
    *d++ = '{';
    int k = 0;
    for (auto it = order.constBegin(); it != order.constEnd(); ++it, ++k) {
        heads[size_t(k)].drain(copy);
        const int member = it.value().toInt();
        (member < 0 ? meta : m_columns[size_t(member)].text).drain(copy);
        *d++ = ']';
    }
    *d++ = '}';
    m_finished = true;
    m_allowance->stopBuilding();
    return out;
}
