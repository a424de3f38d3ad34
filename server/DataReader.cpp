#include "DataReader.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "MethodError.h"
#include "ReplyAllowance.h"
#include "ServerLimits.h"
#include "SqlDialect.h"
#include "SqlGuard.h"
#include "TableWriter.h"
#include "WireValues.h"

#include <optional>
#include <sqlite3.h>

namespace {

using wirevalues::TypeInfo;

// The rows of a read as a dataset of wire values: the type of a column the
// statement declares is known before its rows and its values become wire
// values as they are read; a computed column's type comes from its values
// afterwards.
class DataSetRows final : public DataReader::Rows
{
public:
    void columns(const SqliteStatement &st) override
    {
        m_names.clear();
        m_declared.clear();
        m_raw.clear();
        m_replyBytes = 0;
        for (int i = 0; i < st.columnCount(); ++i) {
            m_names.append(st.columnName(i));
            const QString type = st.declaredType(i);
            m_declared.append(type.isEmpty() ? std::nullopt : std::optional<TypeInfo>(wirevalues::fromDeclared(type)));
        }
    }

    void row(const SqliteStatement &st) override
    {
        QVector<QVariant> row(m_names.size());
        for (int i = 0; i < m_names.size(); ++i) {
            row[i] = m_declared[i] ? wirevalues::wireValueAt(st, i, m_declared[i]->type) : st.value(i);
            // What the rows will take on the wire, as they come: a read far
            // beyond any list stops here rather than after filling the
            // memory. Counted from the value in hand (a text by its
            // characters); a blob goes as an array of byte values, up to
            // four characters each.
            const QVariant &v = row[i];
            m_replyBytes += v.typeId() == QMetaType::QString      ? static_cast<const QString *>(v.constData())->size() + 3
                            : v.typeId() == QMetaType::QByteArray ? 4 * static_cast<const QByteArray *>(v.constData())->size() + 3
                                                                  : 24;
        }
        if (m_replyBytes > ServerLimits::current().replyBytes)
            throw MethodError(ServerLimits::replyRefusal());
        m_raw.append(std::move(row));
    }

    rpc::DataSet take()
    {
        QVector<rpc::Column> columns;
        for (int i = 0; i < m_names.size(); ++i) {
            const TypeInfo t = m_declared[i] ? *m_declared[i] : wirevalues::fromValues(m_raw, i);
            if (!m_declared[i])
                for (auto &row : m_raw)
                    row[i] = wirevalues::wireValue(row[i], t.type);
            rpc::Column c;
            c.name = m_names[i];
            c.type = t.type;
            c.size = t.size;
            c.precision = t.precision;
            c.scale = t.scale;
            columns.append(c);
        }
        return rpc::DataSet(std::move(columns), std::move(m_raw));
    }

private:
    QVector<QString> m_names;
    QVector<std::optional<TypeInfo>> m_declared;
    QVector<QVector<QVariant>> m_raw;
    qint64 m_replyBytes = 0;
};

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
    return select(readSql(r));
}

DataReader::Table DataReader::readJson(const Request &r)
{
    if (r.mode == 2)
        return {rpc::encodeTableJson(read(r)), 1};
    return selectJson(readSql(r));
}

QString DataReader::readSql(const Request &r) const
{
    QString sql = baseSelect(r);
    const QString order = rewritten(r.order);
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    if (r.mode == 1) {
        const qint64 size = m_db.pageSize();
        sql += QStringLiteral(" limit %1 offset %2").arg(size).arg((qint64(r.page) - 1) * size);
    }
    return sql;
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

rpc::DataSet DataReader::select(const QString &sql)
{
    DataSetRows rows;
    run(sql, rows);
    return rows.take();
}

DataReader::Table DataReader::selectJson(const QString &sql)
{
    TableWriter writer(ReplyAllowance::current());
    run(sql, writer);
    Table t;
    t.rows = writer.rowCount();
    t.json = writer.finish();
    return t;
}

void DataReader::run(const QString &statement, Rows &rows)
{
    // A read that meets the views being made again (刷新视图 and 刷新首拼码
    // replace them in one transaction) is prepared again and reads the new
    // ones; each try is within the request's budget.
    for (int attempt = 1;; ++attempt) {
        try {
            return runOnce(statement, rows);
        } catch (const SqliteError &e) {
            if (!e.schemaChanged() || attempt >= kSchemaTries)
                throw MethodError(QStringLiteral("查询失败：%1").arg(e.message()));
        }
    }
}

void DataReader::runOnce(const QString &statement, Rows &rows)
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
    try {
        SqliteStatement st = db.prepare(sql);
        if (!sqlite3_stmt_readonly(st.handle()))
            throw MethodError(QStringLiteral("查询语句不能修改数据！"));
        // The columns are known after the first step: a connection that
        // has not read the schema since the views were made again compiles
        // the statement again there, and its columns are the new views'.
        bool more = st.step();
        rows.columns(st);
        for (; more; more = st.step())
            rows.row(st);
    } catch (const SqliteError &e) {
        const QString refusal = guard.refusal();
        if (refusal.isEmpty() && e.schemaChanged())
            throw;
        throw MethodError(refusal.isEmpty() ? QStringLiteral("查询失败：%1").arg(e.message())
                                            : QStringLiteral("查询被拒绝：%1").arg(refusal));
    }
}
