#include "AccountDb.h"

#include "AccountSchema.h"

AccountDb::AccountDb(const QString &path)
{
    m_writer = SqliteDb(path, SqliteDb::Mode::ReadWrite);
    m_writer.exec(QStringLiteral("pragma journal_mode=wal; pragma foreign_keys=on;"));
    AccountSchema::create(m_writer);
    m_reader = SqliteDb(path, SqliteDb::Mode::ReadOnly);
}

QString AccountDb::setting(const QString &key, const QString &fallback)
{
    const QVariant v = m_writer.scalar(
        QStringLiteral("select cfgvalues from xt_accountset where cfgkey = ? order by accountsetid asc limit 1"), {key});
    return v.isNull() ? fallback : v.toString();
}

int AccountDb::pageSize()
{
    bool ok = false;
    const int size = setting(QStringLiteral("pagesize")).trimmed().toInt(&ok);
    return ok && size > 0 ? size : 100;
}

QString AccountDb::fileName(int sysinfoid) { return QStringLiteral("account_%1.db").arg(sysinfoid); }
