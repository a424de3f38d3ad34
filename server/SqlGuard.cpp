#include "SqlGuard.h"

#include "AccountSchema.h"

#include <QSet>
#include <sqlite3.h>

namespace {

bool plainFunction(const QString &name)
{
    static const QSet<QString> allowed{
        QStringLiteral("date"),     QStringLiteral("datetime"), QStringLiteral("time"),
        QStringLiteral("julianday"), QStringLiteral("strftime"), QStringLiteral("ifnull"),
        QStringLiteral("coalesce"), QStringLiteral("nullif"),   QStringLiteral("iif"),
        QStringLiteral("substr"),   QStringLiteral("length"),   QStringLiteral("trim"),
        QStringLiteral("ltrim"),    QStringLiteral("rtrim"),    QStringLiteral("upper"),
        QStringLiteral("lower"),    QStringLiteral("replace"),  QStringLiteral("instr"),
        QStringLiteral("abs"),      QStringLiteral("round"),    QStringLiteral("max"),
        QStringLiteral("min"),      QStringLiteral("count"),    QStringLiteral("sum"),
        QStringLiteral("total"),    QStringLiteral("avg"),      QStringLiteral("group_concat"),
        QStringLiteral("like"),     QStringLiteral("glob"),     QStringLiteral("typeof"),
        QStringLiteral("printf"),   QStringLiteral("format"),   QStringLiteral("char"),
        QStringLiteral("unicode"),  QStringLiteral("random"),   QStringLiteral("sign"),
    };
    return allowed.contains(name.toLower());
}

QString text(const char *p) { return p ? QString::fromUtf8(p) : QString(); }

} // namespace

SqlGuard::SqlGuard(sqlite3 *db, Purpose purpose, QString writeTable)
    : m_db(db), m_purpose(purpose), m_writeTable(std::move(writeTable))
{
    sqlite3_set_authorizer(m_db, &SqlGuard::authorize, this);
}

void SqlGuard::limitReads(const QString &table, const QStringList &columns)
{
    m_limitTable = table;
    m_limitColumns = columns;
}

SqlGuard::~SqlGuard() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }

int SqlGuard::authorize(void *self, int action, const char *a, const char *b, const char *, const char *)
{
    return static_cast<SqlGuard *>(self)->check(action, a, b);
}

int SqlGuard::deny(const QString &what)
{
    if (m_refusal.isEmpty())
        m_refusal = what;
    return SQLITE_DENY;
}

int SqlGuard::check(int action, const char *a, const char *b)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ: {
        const QString table = text(a);
        if (!m_limitTable.isEmpty()) {
            if (table.compare(m_limitTable, Qt::CaseInsensitive) == 0 &&
                (text(b).isEmpty() || m_limitColumns.contains(text(b), Qt::CaseInsensitive)))
                return SQLITE_OK;
            return deny(QStringLiteral("请先登录！"));
        }
        if (AccountSchema::isClientVisible(table))
            return SQLITE_OK;
        return deny(QStringLiteral("不允许读取 %1").arg(table));
    }
    case SQLITE_FUNCTION: {
        const QString name = text(b);
        if (plainFunction(name))
            return SQLITE_OK;
        return deny(QStringLiteral("不允许使用函数 %1").arg(name));
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        const QString table = text(a);
        if (m_purpose == Purpose::Write &&
            (table.compare(m_writeTable, Qt::CaseInsensitive) == 0 || table == QLatin1String("sqlite_sequence")))
            return SQLITE_OK;
        return deny(QStringLiteral("不允许修改 %1").arg(table));
    }
    case SQLITE_PRAGMA:
        return deny(QStringLiteral("不允许 PRAGMA"));
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return deny(QStringLiteral("不允许 ATTACH"));
    default:
        return deny(QStringLiteral("不允许的语句"));
    }
}
