#include "DataReader.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "MethodError.h"
#include "ServerLimits.h"
#include "SqlDialect.h"
#include "SqlGuard.h"

#include <QDate>
#include <QRegularExpression>
#include <optional>
#include <sqlite3.h>

namespace {

struct TypeInfo {
    int type = rpc::ftWideString;
    int size = 0;
    int precision = 0;
    int scale = 0;
};

TypeInfo fromDeclared(const QString &declared)
{
    const QString d = declared.trimmed().toLower();
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)(?:\\s*,\\s*(\\d+))?\\)"));
    const auto m = sized.match(d);
    const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (d == QLatin1String("integer") || d == QLatin1String("int"))
        return {rpc::ftInt32, 4, 10, 0};
    if (d == QLatin1String("bigint"))
        return {rpc::ftInt64, 8, 19, 0};
    if (d == QLatin1String("bit"))
        return {rpc::ftBoolean, 2, 1, 0};
    if (d.startsWith(QLatin1String("decimal")) || d.startsWith(QLatin1String("numeric")) || d == QLatin1String("money"))
        return {rpc::ftBcd, m.hasMatch() ? m.captured(2).toInt() : 4, n ? n : 18, m.hasMatch() ? m.captured(2).toInt() : 4};
    if (d == QLatin1String("datetime"))
        return {rpc::ftTimestamp, 16, 0, 0};
    if (d == QLatin1String("date"))
        return {rpc::ftDate, 4, 0, 0};
    if (d == QLatin1String("float") || d == QLatin1String("real") || d == QLatin1String("double"))
        return {rpc::ftDouble, 8, 15, 0};
    if (d == QLatin1String("blob"))
        return {rpc::ftBlob, 0, 0, 0};
    return {rpc::ftWideString, n ? n : 255, n ? n : 255, 0};
}

QString decimalText(const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

bool digitsAt(const QString &s, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (i >= s.size() || !s[i].isDigit() || s[i].unicode() > 127)
            return false;
    return true;
}

// The number the ASCII digits from..from+count-1 of s stand for (checked by digitsAt).
int number(const QString &s, int from, int count)
{
    int n = 0;
    for (int i = from; i < from + count; ++i)
        n = n * 10 + (s[i].unicode() - '0');
    return n;
}

// Stored dates are ISO text; the wire wants "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm:ss.zzz". Checked by hand and passed on as text, since
// parsing every stamp of a large reply as a date-time is costly. A text that
// is no date reads as null, as a bad date did in the original.
QString wireDate(const QString &s)
{
    if (!digitsAt(s, 0, 4) || s.size() < 10 || s[4] != QLatin1Char('-') || !digitsAt(s, 5, 2) ||
        s[7] != QLatin1Char('-') || !digitsAt(s, 8, 2))
        return {};
    if (!QDate::isValid(number(s, 0, 4), number(s, 5, 2), number(s, 8, 2)))
        return {};
    return s.size() == 10 ? s : s.left(10);
}

QString wireStamp(const QString &s)
{
    const QString date = wireDate(s);
    if (date.isEmpty())
        return {};
    if (s.size() == 10)
        return date + QStringLiteral(" 00:00:00.000");
    const QChar sep = s.size() > 10 ? s[10] : QChar();
    if ((sep != QLatin1Char(' ') && sep != QLatin1Char('T')) || !digitsAt(s, 11, 2) || s.size() < 16 ||
        s[13] != QLatin1Char(':') || !digitsAt(s, 14, 2))
        return {};
    const bool seconds = s.size() >= 19 && s[16] == QLatin1Char(':') && digitsAt(s, 17, 2);
    int msDigits = -1;   // no fraction
    if (s.size() > 20 && s[19] == QLatin1Char('.')) {
        msDigits = 0;
        while (20 + msDigits < s.size() && msDigits < 3 && s[20 + msDigits].isDigit())
            ++msDigits;
    }
    if (number(s, 11, 2) > 23 || number(s, 14, 2) > 59 || (seconds && number(s, 17, 2) > 59))
        return {};
    // Most stored stamps are in the wire's form already.
    if (s.size() == 23 && sep == QLatin1Char(' ') && seconds && msDigits == 3)
        return s;
    return date + QLatin1Char(' ') + s.mid(11, 5) + (seconds ? s.mid(16, 3) : QStringLiteral(":00")) +
           QLatin1Char('.') + (msDigits > 0 ? s.mid(20, msDigits).leftJustified(3, QLatin1Char('0')) : QStringLiteral("000"));
}

// The wire value of one stored value in a column of the given type.
QVariant wireValue(const QVariant &v, int type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case rpc::ftBcd:
        return decimalText(v);
    case rpc::ftDouble:
        return v.toDouble();
    case rpc::ftBoolean:
        return v.typeId() == QMetaType::QString ? QVariant(v.toString() != QLatin1String("0") && !v.toString().isEmpty())
                                                 : QVariant(v.toLongLong() != 0);
    case rpc::ftTimestamp: {
        const QString stamp = wireStamp(v.toString());
        return stamp.isEmpty() ? QVariant() : QVariant(stamp);
    }
    case rpc::ftDate: {
        const QString date = wireDate(v.toString());
        return date.isEmpty() ? QVariant() : QVariant(date);
    }
    case rpc::ftInt32:
    case rpc::ftInt64:
        return v.typeId() == QMetaType::Double ? QVariant(qlonglong(v.toDouble())) : QVariant(v.toLongLong());
    default:
        return v.typeId() == QMetaType::Double ? QVariant(QString::number(v.toDouble(), 'g', 15)) : QVariant(v.toString());
    }
}

// The wire value of column i of the statement's current row, for a column of
// the given type: the common stored forms are read straight from SQLite, the
// rest as wireValue reads them.
QVariant wireValueAt(const SqliteStatement &st, int i, int type)
{
    const int storage = st.storageType(i);
    if (storage == SQLITE_NULL)
        return {};
    switch (type) {
    case rpc::ftInt32:
    case rpc::ftInt64:
        if (storage == SQLITE_INTEGER)
            return QVariant(qlonglong(st.integer(i)));
        break;
    case rpc::ftBcd:
        if (storage == SQLITE_INTEGER)
            return QString::number(st.integer(i));
        if (storage == SQLITE_FLOAT)
            return QString::number(st.real(i), 'g', 15);
        if (storage == SQLITE_TEXT)
            return st.text(i);
        break;
    case rpc::ftTimestamp:
        if (storage == SQLITE_TEXT) {
            const QString stamp = wireStamp(st.text(i));
            return stamp.isEmpty() ? QVariant() : QVariant(stamp);
        }
        break;
    case rpc::ftDate:
        if (storage == SQLITE_TEXT) {
            const QString date = wireDate(st.text(i));
            return date.isEmpty() ? QVariant() : QVariant(date);
        }
        break;
    case rpc::ftWideString:
        if (storage == SQLITE_TEXT)
            return st.text(i);
        break;
    default:
        break;
    }
    return wireValue(st.value(i), type);
}

// A computed column's type, from the values it holds.
TypeInfo fromValues(const QVector<QVector<QVariant>> &rows, int column)
{
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d{1,3})?$"));
    bool any = false, allInt = true, allNumber = true, allDate = true, allStamp = true, wide = false;
    for (const auto &row : rows) {
        const QVariant &v = row[column];
        if (v.isNull())
            continue;
        any = true;
        const int t = v.typeId();
        if (t != QMetaType::LongLong)
            allInt = false;
        if (t != QMetaType::LongLong && t != QMetaType::Double)
            allNumber = false;
        if (t == QMetaType::LongLong && (v.toLongLong() > INT32_MAX || v.toLongLong() < INT32_MIN))
            wide = true;
        const QString s = t == QMetaType::QString ? v.toString() : QString();
        if (t != QMetaType::QString || !date.match(s).hasMatch())
            allDate = false;
        if (t != QMetaType::QString || !stamp.match(s).hasMatch())
            allStamp = false;
    }
    if (!any)
        return {rpc::ftWideString, 255, 255, 0};
    if (allInt)
        return wide ? TypeInfo{rpc::ftInt64, 8, 19, 0} : TypeInfo{rpc::ftInt32, 4, 10, 0};
    if (allNumber)
        return {rpc::ftBcd, 4, 18, 4};
    if (allDate)
        return {rpc::ftDate, 4, 0, 0};
    if (allStamp)
        return {rpc::ftTimestamp, 16, 0, 0};
    return {rpc::ftWideString, 255, 255, 0};
}

constexpr int kSchemaTries = 8;

QString rewritten(const QString &fragment)
{
    try {
        return SqlDialect::rewrite(fragment);
    } catch (const SqlDialectError &e) {
        throw MethodError(e.message());
    }
}

} // namespace

DataReader::Request DataReader::Request::fromTexts(const QStringList &texts)
{
    if (texts.size() < 6)
        throw MethodError(QStringLiteral("查询参数不完整！"));
    Request r;
    bool ok = false;
    r.mode = texts[0].trimmed().toInt(&ok);
    if (!ok || r.mode < 0 || r.mode > 2)
        throw MethodError(QStringLiteral("查询方式不正确：%1").arg(texts[0]));
    r.from = texts[1];
    r.fields = texts[2];
    r.order = texts[3];
    r.page = texts[4].trimmed().isEmpty() ? 1 : texts[4].trimmed().toInt(&ok);
    if (!ok)
        throw MethodError(QStringLiteral("页码不正确：%1").arg(texts[4]));
    r.page = qMax(r.page, 1);
    r.where = texts[5];
    return r;
}

QString DataReader::checkedFrom(const QString &from)
{
    const QStringList parts = from.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool withAs = parts.size() == 3 && parts[1].compare(QLatin1String("as"), Qt::CaseInsensitive) == 0;
    if (parts.isEmpty() || parts.size() > 3 || (parts.size() == 3 && !withAs))
        throw MethodError(QStringLiteral("数据表名不正确：%1").arg(from));
    const QString alias = parts.size() == 1 ? QString() : parts.last();
    if (!AccountSchema::isClientVisible(parts[0]) || (!alias.isEmpty() && !SqlDialect::isIdentifier(alias)))
        throw MethodError(QStringLiteral("数据表不存在：%1").arg(from));
    return alias.isEmpty() ? parts[0] : parts[0] + QLatin1Char(' ') + alias;
}

QString DataReader::baseSelect(const Request &r) const
{
    const QString fields = r.fields.trimmed().isEmpty() ? QStringLiteral("*") : rewritten(r.fields);
    QString sql = QStringLiteral("select %1 from %2").arg(fields, checkedFrom(r.from));
    const QString where = rewritten(r.where);
    if (!where.isEmpty())
        sql += QStringLiteral(" where (%1)").arg(where);
    return sql;
}

rpc::DataSet DataReader::read(const Request &r)
{
    if (r.mode == 2) {
        const Counts c = counts(r);
        rpc::DataSet out;
        out.appendColumn({QStringLiteral("pages"), rpc::ftInt32, 0, 0, 4, 10, false, false});
        out.appendColumn({QStringLiteral("records"), rpc::ftInt32, 0, 0, 4, 10, false, false});
        out.appendRow({QVariant(qlonglong(c.pages)), QVariant(qlonglong(c.records))});
        return out;
    }
    QString sql = baseSelect(r);
    const QString order = rewritten(r.order);
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    if (r.mode == 1) {
        const qint64 size = m_db.pageSize();
        sql += QStringLiteral(" limit %1 offset %2").arg(size).arg((qint64(r.page) - 1) * size);
    }
    return select(sql);
}

DataReader::Counts DataReader::counts(const Request &r)
{
    const rpc::DataSet n = select(QStringLiteral("select count(*) from (%1)").arg(baseSelect(r)));
    Counts c;
    c.records = n.value(0, 0).toLongLong();
    const qint64 size = m_db.pageSize();
    c.pages = (c.records + size - 1) / size;
    return c;
}

rpc::DataSet DataReader::select(const QString &statement)
{
    // A read that meets the views being made again (刷新视图 and 刷新首拼码
    // replace them in one transaction) is prepared again and reads the new
    // ones; each try is within the request's budget.
    for (int attempt = 1;; ++attempt) {
        try {
            return selectOnce(statement);
        } catch (const SqliteError &e) {
            if (!e.schemaChanged() || attempt >= kSchemaTries)
                throw MethodError(QStringLiteral("查询失败：%1").arg(e.message()));
        }
    }
}

rpc::DataSet DataReader::selectOnce(const QString &statement)
{
    const QString sql = m_scope.unlimited() ? statement : m_scope.apply(statement);
    // Lives longer than the statement: the log may start over once it ends.
    // A read held back meanwhile has its budget from when it may run.
    const auto arrived = std::chrono::steady_clock::now();
    const WalCheckpointer::Read reading = m_db.reading();
    SqlGuard::excludeWait(std::chrono::steady_clock::now() - arrived);
    SqliteDb &db = m_db.reader();
    SqlGuard guard(db.handle(), SqlGuard::Purpose::Read);
    if (!m_limitTable.isEmpty())
        guard.limitReads(m_limitTable, m_limitColumns);
    QVector<QVector<QVariant>> raw;
    QVector<QString> names;
    // The type of a column the statement declares is known before its rows
    // and its values become wire values as they are read; a computed
    // column's type comes from its values afterwards.
    QVector<std::optional<TypeInfo>> declared;
    try {
        SqliteStatement st = db.prepare(sql);
        if (!sqlite3_stmt_readonly(st.handle()))
            throw MethodError(QStringLiteral("查询语句不能修改数据！"));
        // The columns are known after the first step: a connection that
        // has not read the schema since the views were made again compiles
        // the statement again there, and its columns are the new views'.
        bool more = st.step();
        for (int i = 0; i < st.columnCount(); ++i) {
            names.append(st.columnName(i));
            const QString type = st.declaredType(i);
            declared.append(type.isEmpty() ? std::nullopt : std::optional<TypeInfo>(fromDeclared(type)));
        }
        // What the rows will take on the wire, as they come: a read far
        // beyond any list stops here rather than after filling the memory.
        const qint64 replyLimit = ServerLimits::current().replyBytes;
        qint64 replyBytes = 0;
        for (; more; more = st.step()) {
            QVector<QVariant> row(names.size());
            for (int i = 0; i < names.size(); ++i) {
                row[i] = declared[i] ? wireValueAt(st, i, declared[i]->type) : st.value(i);
                // Counted from the value in hand (a text by its characters;
                // the reply itself is measured exactly once it is written). A
                // blob goes as an array of byte values, up to four characters each.
                const QVariant &v = row[i];
                replyBytes += v.typeId() == QMetaType::QString      ? static_cast<const QString *>(v.constData())->size() + 3
                              : v.typeId() == QMetaType::QByteArray ? 4 * static_cast<const QByteArray *>(v.constData())->size() + 3
                                                                    : 24;
            }
            if (replyBytes > replyLimit)
                throw MethodError(ServerLimits::replyRefusal());
            raw.append(std::move(row));
        }
    } catch (const SqliteError &e) {
        const QString refusal = guard.refusal();
        if (refusal.isEmpty() && e.schemaChanged())
            throw;
        throw MethodError(refusal.isEmpty() ? QStringLiteral("查询失败：%1").arg(e.message())
                                            : QStringLiteral("查询被拒绝：%1").arg(refusal));
    }
    QVector<rpc::Column> columns;
    for (int i = 0; i < names.size(); ++i) {
        const TypeInfo t = declared[i] ? *declared[i] : fromValues(raw, i);
        if (!declared[i])
            for (auto &row : raw)
                row[i] = wireValue(row[i], t.type);
        rpc::Column c;
        c.name = names[i];
        c.type = t.type;
        c.size = t.size;
        c.precision = t.precision;
        c.scale = t.scale;
        columns.append(c);
    }
    return rpc::DataSet(std::move(columns), std::move(raw));
}
