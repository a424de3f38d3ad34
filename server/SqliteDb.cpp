#include "SqliteDb.h"

#include <sqlite3.h>

namespace {

QString lastError(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database"); }

constexpr int kBusyMs = 15000;

} // namespace

SqliteDb::SqliteDb(const QString &path, Mode mode)
{
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Each server thread has connections of its own; the mutex mode keeps a
    // connection sound should two threads ever share one.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        const QString message = lastError(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    // In this process writers take turns (beginWrite); the busy time-out
    // covers another process on the file.
    sqlite3_busy_timeout(m_db, kBusyMs);
    sqlite3_extended_result_codes(m_db, 1);
    if (mode == Mode::ReadWrite)
        sqlite3_wal_hook(m_db, &SqliteDb::walCommitted, nullptr);
    // Files stay out of reach of SQL: no extension loading, no ATTACH of files
    // named by a statement beyond what the authorizer lets through.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

SqliteDb::~SqliteDb()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

SqliteDb::SqliteDb(SqliteDb &&other) noexcept
    : m_db(other.m_db), m_growth(std::move(other.m_growth)), m_turn(std::move(other.m_turn)),
      m_holding(std::move(other.m_holding))
{
    other.m_db = nullptr;
}

SqliteDb &SqliteDb::operator=(SqliteDb &&other) noexcept
{
    if (this != &other) {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = other.m_db;
        other.m_db = nullptr;
        m_growth = std::move(other.m_growth);
        m_holding = std::move(other.m_holding);
        m_turn = std::move(other.m_turn);
    }
    return *this;
}

int SqliteDb::walCommitted(void *growth, sqlite3 *db, const char *name, int pages)
{
    if (growth) {
        (*static_cast<std::function<void(int)> *>(growth))(pages);
    } else if (pages >= checkpointPages()) {
        // Passive: copies what no read still needs and waits for nobody; the
        // writers start the log over by themselves once all of it is copied.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

void SqliteDb::onLogGrowth(std::function<void(int pages)> growth)
{
    m_growth = growth ? std::make_shared<std::function<void(int)>>(std::move(growth)) : nullptr;
    if (m_db)
        sqlite3_wal_hook(m_db, &SqliteDb::walCommitted, m_growth.get());
}

void SqliteDb::beginWrite()
{
    std::unique_lock<std::mutex> turn;
    if (m_turn && !m_holding.owns_lock())
        turn = std::unique_lock<std::mutex>(*m_turn);
    exec(QStringLiteral("begin immediate"));
    if (turn.owns_lock())
        m_holding = std::move(turn);
}

void SqliteDb::commitWrite()
{
    // A commit that fails leaves the transaction open; the caller's rollback
    // ends it and hands the turn on.
    exec(QStringLiteral("commit"));
    if (m_holding.owns_lock())
        m_holding.unlock();
}

void SqliteDb::rollbackWrite()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        try {
            exec(QStringLiteral("rollback"));
        } catch (const SqliteError &) {
        }
    }
    if (m_holding.owns_lock())
        m_holding.unlock();
}

bool SqliteDb::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

void SqliteDb::settle()
{
    if (!m_db)
        return;
    for (sqlite3_stmt *st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st))
        if (sqlite3_stmt_busy(st))
            sqlite3_reset(st);
    rollbackWrite();
}

void SqliteDb::exec(const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : lastError(m_db);
        sqlite3_free(message);
        throw SqliteError(text);
    }
}

SqliteStatement SqliteDb::prepare(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK)
        throw SqliteError(lastError(m_db));
    SqliteStatement statement(m_db, stmt);
    if (!stmt)
        throw SqliteError(QStringLiteral("empty statement"));
    // Whatever follows the first statement would never run; refuse it
    // rather than answer for half of the request. The whole text counts, a
    // NUL byte too: SQLite stops reading there.
    const char *end = utf8.constData() + utf8.size();
    for (const char *p = tail; p && p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';')
            throw SqliteError(QStringLiteral("only one statement is allowed"));
    }
    return statement;
}

QVariant SqliteDb::scalar(const QString &sql, const QVariantList &params)
{
    SqliteStatement st = prepare(sql);
    st.bindAll(params);
    if (!st.step())
        return {};
    return st.value(0);
}

qint64 SqliteDb::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int SqliteDb::changes() const { return sqlite3_changes(m_db); }

QString SqliteDb::errorMessage() const { return lastError(m_db); }

SqliteStatement::~SqliteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    other.m_stmt = nullptr;
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw SqliteError(lastError(m_db));
}

void SqliteStatement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqliteError(lastError(m_db));
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString SqliteStatement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

QString SqliteStatement::declaredType(int i) const
{
    const char *t = sqlite3_column_decltype(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

bool SqliteStatement::isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

int SqliteStatement::storageType(int i) const { return sqlite3_column_type(m_stmt, i); }

qint64 SqliteStatement::integer(int i) const { return sqlite3_column_int64(m_stmt, i); }

double SqliteStatement::real(int i) const { return sqlite3_column_double(m_stmt, i); }

QString SqliteStatement::text(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}

QByteArray SqliteStatement::blob(int i) const
{
    const void *p = sqlite3_column_blob(m_stmt, i);
    return p ? QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}

QVariant SqliteStatement::value(int i) const
{
    switch (storageType(i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(integer(i)));
    case SQLITE_FLOAT:
        return QVariant(real(i));
    case SQLITE_TEXT:
        return QVariant(text(i));
    case SQLITE_BLOB:
        return QVariant(blob(i));
    default:
        return {};
    }
}
