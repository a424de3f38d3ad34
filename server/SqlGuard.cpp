/*
 * Limits what a client's SQL may do on one SQLite connection, and for how long. Building a guard
 * installs an authorizer, a progress handler and a length limit, and its destructor takes them off
 * again. While SQLite compiles a statement it calls authorize(), which passes what it does not
 * settle itself to check(); while the statement runs it calls progress(). Both record a refusal
 * through deny(), which refusal() reports afterwards. The deadline comes from a thread-local value
 * that RequestBudget sets and OnBehalf swaps, so it must be in place before the guard is built.
 */
#include "SqlGuard.h"

#include "AccountSchema.h"

#include <QSet>
#include <optional>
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
    // SQLite matches function names without regard to case, so the name is lowered first; entries
    // in the set must be lower case to be found.
    return allowed.contains(name.toLower());
}

QString text(const char *p) { return p ? QString::fromUtf8(p) : QString(); }

// The end of the budget of the request this thread serves; none outside one.
thread_local std::optional<std::chrono::steady_clock::time_point> t_requestDeadline;

} // namespace

SqlGuard::RequestBudget::RequestBudget()
{
    // A nested request leaves m_outermost false, so its destructor does not clear the deadline the
    // outer one still needs.
    if (t_requestDeadline)
        return;
    t_requestDeadline = std::chrono::steady_clock::now() + budget();
    m_outermost = true;
}

SqlGuard::RequestBudget::~RequestBudget()
{
    if (m_outermost)
        t_requestDeadline.reset();
}

// The deadline given may be empty: guards built meanwhile then count their own budget() from their
// construction.
SqlGuard::OnBehalf::OnBehalf(Deadline deadline) : m_own(t_requestDeadline)
{
    t_requestDeadline = deadline;
}

SqlGuard::OnBehalf::~OnBehalf()
{
    t_requestDeadline = m_own;
}

SqlGuard::OnBehalf::Deadline SqlGuard::OnBehalf::current()
{
    return t_requestDeadline;
}

bool SqlGuard::requestBudgetSpent()
{
    return t_requestDeadline && std::chrono::steady_clock::now() >= *t_requestDeadline;
}

void SqlGuard::excludeWait(std::chrono::steady_clock::duration waited)
{
    // A guard copies the deadline when it is built, so the wait moves it only for guards built
    // later. With 300 ms left, a wait of 200 ms gives back 500 ms, counted from before the wait.
    if (t_requestDeadline && waited.count() > 0)
        *t_requestDeadline += waited;
}

QString SqlGuard::stoppedText()
{
    return QStringLiteral("语句运行超过%1秒，已停止，请缩小查询范围！").arg(std::chrono::duration<double>(budget()).count());
}

// Members are initialised in the order the header declares them: m_writeTableName reads
// m_writeTable after the move, and m_clientStatements needs m_deadline already set.
SqlGuard::SqlGuard(sqlite3 *db, Purpose purpose, QString writeTable)
    : m_db(db), m_purpose(purpose), m_writeTable(std::move(writeTable)), m_writeTableName(m_writeTable.toUtf8()),
      m_deadline(t_requestDeadline ? *t_requestDeadline : std::chrono::steady_clock::now() + budget()),
      m_clientStatements(db, m_deadline)
{
    m_authorizerBefore = SqliteDb::setAuthorizer(m_db, {&SqlGuard::authorize, this});
    // A few hundred virtual machine steps between looks at the clock: cheap,
    // and far finer than the budget. A request whose budget is spent stops
    // at its next statement's first step.
    const bool spent = std::chrono::steady_clock::now() >= m_deadline;
    sqlite3_progress_handler(m_db, spent ? 1 : 500, &SqlGuard::progress, this);
    // sqlite3_limit returns the former limit, which the destructor puts back.
    m_lengthBefore = sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, maxTextBytes());
}

QString SqlGuard::refusal() const
{
    // A recorded refusal wins over the time-out, so a statement denied early keeps its real reason
    // even if the budget has run out since.
    if (m_refusal.isEmpty() && std::chrono::steady_clock::now() >= m_deadline)
        return stoppedText();
    return m_refusal;
}

void SqlGuard::limitReads(const QString &table, const QStringList &columns)
{
    m_limitTable = table;
    m_limitColumns = columns;
}

SqlGuard::~SqlGuard()
{
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_lengthBefore);
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    SqliteDb::setAuthorizer(m_db, m_authorizerBefore);
}

// A result other than 0 makes SQLite abort the running statement as interrupted; deny() is called
// here only to record the text.
int SqlGuard::progress(void *self)
{
    auto *guard = static_cast<SqlGuard *>(self);
    if (std::chrono::steady_clock::now() < guard->m_deadline)
        return 0;
    guard->deny(stoppedText());
    return 1;
}

// What a and b hold depends on the action: table and column for a read, the function's name in b
// for a function. SQLite passes the innermost trigger or view as the last argument, null for the
// statement's own text.
int SqlGuard::authorize(void *self, int action, const char *a, const char *b, const char *, const char *trigger)
{
    // The server's own triggers keep the numbering counters; a client
    // statement can create no trigger, so one named here is the server's.
    if (trigger && a &&
        (((action == SQLITE_UPDATE || action == SQLITE_READ) && qstrcmp(a, "xt_codecounter") == 0) ||
         (action == SQLITE_READ && qstrcmp(a, "xt_codeprefixlength") == 0)))
        return SQLITE_OK;
    auto *guard = static_cast<SqlGuard *>(self);
    if (!trigger && guard->m_selectsLeft >= 0) {
        if (action == SQLITE_SELECT) {
            // With one SELECT allowed, the first lowers the count to 0 and the second is refused;
            // with none allowed, the first is refused already.
            if (guard->m_selectsLeft == 0)
                return guard->deny(QStringLiteral("保存的内容中不能含有查询"));
            --guard->m_selectsLeft;
        }
        // The write's own table is the one a client statement may read
        // (its columns, its duplicate test); any other is a fragment's.
        if (action == SQLITE_READ && qstricmp(a, guard->m_writeTableName.constData()) != 0 &&
            qstrcmp(a, "sqlite_sequence") != 0)
            return guard->deny(QStringLiteral("保存的内容中不能读取 %1").arg(text(a)));
    }
    return guard->check(action, a, b);
}

int SqlGuard::deny(const QString &what)
{
    // Only the first reason is kept; SQLITE_DENY makes the whole compile fail with an error.
    if (m_refusal.isEmpty())
        m_refusal = what;
    return SQLITE_DENY;
}

// Works as a list of what is allowed: an action without a case of its own, such as creating a
// table or beginning a transaction, ends at the default and is refused.
int SqlGuard::check(int action, const char *a, const char *b)
{
    switch (action) {
    case SQLITE_SELECT:
        // A SELECT names no table here; each table it reads is asked about separately as
        // SQLITE_READ.
        return SQLITE_OK;
    case SQLITE_RECURSIVE:
        // A recursive query can run for ever inside one step.
        return deny(QStringLiteral("不允许递归查询"));
    case SQLITE_READ: {
        const QString table = text(a);
        if (!m_limitTable.isEmpty()) {
            // The column is empty when a table is used without taking a value from it, as in a
            // count(*), so this passes for the limited table.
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
        // sqlite_sequence is where SQLite keeps its AUTOINCREMENT counters. With Purpose::Read,
        // changes are refused whatever the table.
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
