#include "GuardedWrite.h"

#include "MethodError.h"
#include "SqlDialect.h"
#include "SqlGuard.h"
#include "SqliteDb.h"

GuardedWrite::GuardedWrite(SqliteDb &db) : m_db(db) { m_db.beginWrite(); }

GuardedWrite::~GuardedWrite()
{
    if (!m_done)
        m_db.rollbackWrite();
}

void GuardedWrite::run(const QString &table, const QString &sql, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(0);
    try {
        SqliteStatement st = m_db.prepare(sql);
        st.bindAll(params);
        st.run();
    } catch (const SqliteError &e) {
        if (!guard.refusal().isEmpty())
            throw MethodError(QStringLiteral("操作被拒绝：%1").arg(guard.refusal()));
        throw MethodError(QStringLiteral("保存失败：%1").arg(e.message()));
    }
}

qint64 GuardedWrite::count(const QString &table, const QString &where, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(1);
    try {
        return m_db.scalar(QStringLiteral("select count(*) from %1 where (%2)").arg(table, where), params).toLongLong();
    } catch (const SqliteError &e) {
        if (!guard.refusal().isEmpty())
            throw MethodError(QStringLiteral("操作被拒绝：%1").arg(guard.refusal()));
        throw MethodError(QStringLiteral("保存失败：%1").arg(e.message()));
    }
}

QVector<qint64> GuardedWrite::keys(const QString &table, const QString &key, const QString &where, const QVariantList &params)
{
    SqlGuard guard(m_db.handle(), SqlGuard::Purpose::Write, table);
    guard.clientStatement(1);
    try {
        SqliteStatement st = m_db.prepare(QStringLiteral("select %1 from %2 where (%3)").arg(key, table, where));
        st.bindAll(params);
        QVector<qint64> out;
        while (st.step())
            out.append(st.integer(0));
        return out;
    } catch (const SqliteError &e) {
        if (!guard.refusal().isEmpty())
            throw MethodError(QStringLiteral("操作被拒绝：%1").arg(guard.refusal()));
        throw MethodError(QStringLiteral("保存失败：%1").arg(e.message()));
    }
}

void GuardedWrite::commit()
{
    m_db.commitWrite();
    m_done = true;
}

QString GuardedWrite::rewritten(const QString &fragment)
{
    try {
        return SqlDialect::rewrite(fragment);
    } catch (const SqlDialectError &e) {
        throw MethodError(e.message());
    }
}
