#include "DataWriter.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "CustomerWrite.h"
#include "MethodError.h"
#include "SqlDialect.h"
#include "SqlGuard.h"
#include "WriteRules.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString rewritten(const QString &fragment)
{
    try {
        return SqlDialect::rewrite(fragment);
    } catch (const SqlDialectError &e) {
        throw MethodError(e.message());
    }
}

// An update carries no label for its duplicate message: the field its test
// names is called as the inserts of the same table call it, so an operator
// reads one text for the same refusal whichever save met it.
QString updateDuplicateLabel(const QString &table, const QString &duplicateWhere)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("aa_company.tablecode"), QStringLiteral("客户户号")},
        {QStringLiteral("aa_department.name"), QStringLiteral("部门")},
        {QStringLiteral("aa_chargetype.name"), QStringLiteral("方式")},
        {QStringLiteral("aa_remark.name"), QStringLiteral("备注")},
        {QStringLiteral("aa_phrase.name"), QStringLiteral("短信")},
    };
    static const QRegularExpression tested(QStringLiteral("^\\s*(?:\\w+\\.)?(\\w+)\\s*="));
    const auto m = tested.match(duplicateWhere);
    return m.hasMatch() ? labels.value(table.toLower() + QLatin1Char('.') + m.captured(1).toLower()) : QString();
}

void need(const QStringList &request, int count)
{
    if (request.size() < count)
        throw MethodError(QStringLiteral("参数不完整！"));
}

// One write: its statements run in a transaction under the guard; any
// failure rolls everything back.
class WriteScope
{
    // f prepares and runs one statement with client fragments that holds
    // ownSelects SELECTs of its own.
    template <typename F>
    auto run(int ownSelects, F f) -> decltype(f())
    {
        m_guard->clientStatement(ownSelects);
        struct Reset {
            SqlGuard &g;
            ~Reset() { g.clientStatement(-1); }
        } reset{*m_guard};
        try {
            return f();
        } catch (const SqliteError &e) {
            if (!m_guard->refusal().isEmpty())
                throw MethodError(QStringLiteral("操作被拒绝：%1").arg(m_guard->refusal()));
            throw MethodError(QStringLiteral("保存失败：%1").arg(e.message()));
        }
    }

public:
    WriteScope(SqliteDb &db, const QString &table) : m_db(db)
    {
        m_db.beginWrite();
        m_guard = std::make_unique<SqlGuard>(m_db.handle(), SqlGuard::Purpose::Write, table);
    }
    ~WriteScope()
    {
        m_guard.reset();
        if (!m_done)
            m_db.rollbackWrite();
    }
    qint64 count(const QString &table, const QString &where)
    {
        return run(1, [&] {
            return m_db.scalar(QStringLiteral("select count(*) from %1 where (%2)").arg(table, where)).toLongLong();
        });
    }
    QVector<qint64> keys(const QString &table, const QString &key, const QString &where)
    {
        return run(1, [&] {
            SqliteStatement st = m_db.prepare(where.isEmpty() ? QStringLiteral("select %1 from %2").arg(key, table)
                                                              : QStringLiteral("select %1 from %2 where (%3)").arg(key, table, where));
            QVector<qint64> out;
            while (st.step())
                out.append(st.integer(0));
            return out;
        });
    }
    SqliteDb &db() { return m_db; }
    void exec(const QString &sql)
    {
        run(0, [&] {
            m_db.prepare(sql).run();
            return 0;
        });
    }
    void commit(const std::function<void(SqliteDb &)> &last)
    {
        m_guard.reset();
        if (last)
            last(m_db);
        m_db.commitWrite();
        m_done = true;
    }

private:
    SqliteDb &m_db;
    std::unique_ptr<SqlGuard> m_guard;
    bool m_done = false;
};

} // namespace

QString DataWriter::duplicateMessage(const QString &label, const QString &duplicateWhere)
{
    // The value the duplicate is about is the first text the condition compares with.
    static const QRegularExpression literal(QStringLiteral("'((?:[^']|'')*)'"));
    const auto m = literal.match(duplicateWhere);
    const QString name = label.trimmed().isEmpty() ? QStringLiteral("记录") : label.trimmed();
    if (!m.hasMatch())
        return QStringLiteral("%1已存在！").arg(name);
    QString value = m.captured(1);
    value.replace(QLatin1String("''"), QLatin1String("'"));
    return QStringLiteral("%1【%2】已存在！").arg(name, value);
}

std::function<void(SqliteDb &)> DataWriter::last(const QString &table, const CustomerWrite &write,
                                                const QVector<qint64> &rows) const
{
    if (table != QLatin1String("aa_company"))
        return m_checks.done;
    return [write, rows, done = m_checks.done](SqliteDb &db) {
        write.done(db, rows);
        if (done)
            done(db);
    };
}

DataWriter::Result DataWriter::insert(const QStringList &request)
{
    need(request, 6);
    const AccountSchema::Table &table = AccountSchema::knownTable(request[0]);
    QStringList columns;
    for (const QString &c : request[1].split(QLatin1Char(','))) {
        const QString name = c.trimmed();
        if (!table.hasColumn(name))
            throw MethodError(QStringLiteral("字段不存在：%1").arg(name));
        columns << name;
    }
    const QString values = rewritten(request[2]);
    const QString duplicate = rewritten(request[3]);
    const QString key = request[5].trimmed().isEmpty() ? table.key : request[5].trimmed();
    if (!table.hasColumn(key))
        throw MethodError(QStringLiteral("字段不存在：%1").arg(key));

    SqliteDb &db = m_db.writer();
    WriteScope scope(db, table.name);
    if (!duplicate.isEmpty() && scope.count(table.name, duplicate) > 0)
        return {duplicateMessage(request[4], request[3]), 0};
    if (m_checks.before)
        if (const QString refusal = m_checks.before(db, {}); !refusal.isEmpty())
            return {refusal, 0};
    scope.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table.name, columns.join(QStringLiteral(", ")), values));
    const qint64 rowid = db.lastInsertId();
    const qint64 id = db.scalar(QStringLiteral("select %1 from %2 where rowid = ?").arg(key, table.name), {rowid}).toLongLong();
    if (m_checks.after)
        if (const QString refusal = m_checks.after(db); !refusal.isEmpty())
            return {refusal, 0};
    scope.commit(last(table.name, CustomerWrite(), {rowid}));
    return {QString(), id};
}

DataWriter::Result DataWriter::update(const QStringList &request)
{
    need(request, 5);
    const AccountSchema::Table &table = AccountSchema::knownTable(request[0]);
    const QString assignments = rewritten(request[1]);
    if (assignments.isEmpty())
        throw MethodError(QStringLiteral("没有要修改的字段！"));
    const QString keyWhere = rewritten(request[2]);
    const QString duplicate = rewritten(request[3]);

    WriteScope scope(m_db.writer(), table.name);
    if (!duplicate.isEmpty()) {
        // Only another row may not match: the row being changed is left out.
        const QString others = keyWhere.isEmpty() ? duplicate : QStringLiteral("(%1) and not (%2)").arg(duplicate, keyWhere);
        if (scope.count(table.name, others) > 0)
            return {duplicateMessage(updateDuplicateLabel(table.name, request[3]), request[3]), 0};
    }
    // Reporting success for a row someone else deleted would lose the edit unnoticed.
    const QVector<qint64> rows = scope.keys(table.name, table.key, keyWhere);
    if (rows.isEmpty())
        return {missingRow(), 0};
    if (m_checks.before)
        if (const QString refusal = m_checks.before(scope.db(), rows); !refusal.isEmpty())
            return {refusal, 0};
    // Whoever writes and however: a customer's number is checked on every update of customers.
    const bool customers = table.name == QLatin1String("aa_company");
    const QHash<qint64, QString> numbers = customers ? customerrules::numbers(scope.db(), rows) : QHash<qint64, QString>();
    const CustomerWrite customerWrite = customers ? CustomerWrite(scope.db(), rows) : CustomerWrite();
    QString sql = QStringLiteral("update %1 set %2").arg(table.name, assignments);
    if (!keyWhere.isEmpty())
        sql += QStringLiteral(" where (%1)").arg(keyWhere);
    scope.exec(sql);
    if (customers)
        if (const QString refusal = customerrules::renumberRefusal(scope.db(), numbers); !refusal.isEmpty())
            return {refusal, 0};
    if (m_checks.after)
        if (const QString refusal = m_checks.after(scope.db()); !refusal.isEmpty())
            return {refusal, 0};
    scope.commit(last(table.name, customerWrite, rows));
    return {};
}

DataWriter::Result DataWriter::remove(const QStringList &request)
{
    need(request, 1);
    const AccountSchema::Table &table = AccountSchema::knownTable(request[0]);
    const QString where = request.size() > 1 ? rewritten(request[1]) : QString();
    WriteScope scope(m_db.writer(), table.name);
    if (m_checks.before)
        if (const QString refusal = m_checks.before(scope.db(), scope.keys(table.name, table.key, where)); !refusal.isEmpty())
            return {refusal, 0};
    QString sql = QStringLiteral("delete from %1").arg(table.name);
    if (!where.isEmpty())
        sql += QStringLiteral(" where (%1)").arg(where);
    scope.exec(sql);
    if (m_checks.after)
        if (const QString refusal = m_checks.after(scope.db()); !refusal.isEmpty())
            return {refusal, 0};
    scope.commit(m_checks.done);
    return {};
}
