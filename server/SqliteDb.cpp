#include "SqliteDb.h"

#include "KeptReads.h"
#include "StatementCache.h"
#include "WalGather.h"

#include <QStringEncoder>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sqlite3.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QString lastError(sqlite3 *db) { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database"); }

constexpr int kBusyMs = 15000;
// A prepare that meets the schema changing under it is tried this many
// times more: views made again in one transaction change the schema once.
constexpr int kSchemaRetries = 8;

// The connections whose statements are a client's, on this thread, with the
// end of their budget (SqliteDb::ClientStatements).
struct ClientMark {
    sqlite3 *db;
    Clock::time_point deadline;
};
thread_local std::vector<ClientMark> t_clientMarks;

const ClientMark *clientMark(sqlite3 *db)
{
    for (auto it = t_clientMarks.rbegin(); it != t_clientMarks.rend(); ++it)
        if (it->db == db)
            return &*it;
    return nullptr;
}

// SQLite's budget (the progress handler) is looked at while a statement
// runs, never while it is compiled, and compiling a long text takes as long
// as the text is. One thread for the process interrupts a compile whose
// deadline passes; entries live only while their compile does.
class Interrupter
{
public:
    using Key = std::uint64_t;

    static Interrupter &instance()
    {
        // Never destroyed: the thread may still wait when the process ends.
        static Interrupter *one = new Interrupter;
        return *one;
    }

    Key add(sqlite3 *db, Clock::time_point deadline)
    {
        std::lock_guard guard(m_lock);
        const Key key = ++m_last;
        m_due.emplace(key, Entry{deadline, db});
        // Most compiles end long before their deadline and are removed
        // unseen: the thread is woken only when it would sleep past this one.
        if (deadline < m_sleepsUntil)
            m_wake.notify_one();
        return key;
    }
    // Once it returns, the connection is not interrupted for this entry.
    void remove(const Key &key)
    {
        std::lock_guard guard(m_lock);
        m_due.erase(key);
    }

private:
    struct Entry {
        Clock::time_point deadline;
        sqlite3 *db;
    };

    Interrupter()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            // A few compiles at most are watched at once.
            Clock::time_point next = Clock::time_point::max();
            for (const auto &[key, entry] : m_due)
                next = std::min(next, entry.deadline);
            const Clock::time_point now = Clock::now();
            if (now < next) {
                m_sleepsUntil = next;
                if (next == Clock::time_point::max())
                    m_wake.wait(lock);
                else
                    m_wake.wait_until(lock, next);
                continue;
            }
            // SQLite forgets an interrupt that comes just before a compile
            // starts: a compile past its deadline is interrupted again every
            // few milliseconds until it ends.
            for (auto &[key, entry] : m_due) {
                if (entry.deadline <= now) {
                    sqlite3_interrupt(entry.db);
                    entry.deadline = now + std::chrono::milliseconds(5);
                }
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::unordered_map<Key, Entry> m_due;
    Key m_last = 0;
    Clock::time_point m_sleepsUntil = Clock::time_point::max();
};

// The compile of a client's statement, watched by the Interrupter.
class WatchedCompile
{
public:
    WatchedCompile(sqlite3 *db, Clock::time_point deadline) : m_key(Interrupter::instance().add(db, deadline)) {}
    ~WatchedCompile() { Interrupter::instance().remove(m_key); }
    WatchedCompile(const WatchedCompile &) = delete;
    WatchedCompile &operator=(const WatchedCompile &) = delete;

private:
    Interrupter::Key m_key;
};

// The authorizer each connection opened here asks, by connection.
std::shared_mutex s_authorizersLock;
std::unordered_map<sqlite3 *, SqliteDb::AuthorizerCall *> s_authorizers;

int askAuthorizer(void *call, int action, const char *a, const char *b, const char *c, const char *d)
{
    const auto *asked = static_cast<const SqliteDb::AuthorizerCall *>(call);
    return asked->authorizer ? asked->authorizer(asked->arg, action, a, b, c, d) : SQLITE_OK;
}

} // namespace

SqliteDb::AuthorizerCall SqliteDb::setAuthorizer(sqlite3 *db, AuthorizerCall call)
{
    {
        std::shared_lock guard(s_authorizersLock);
        const auto it = s_authorizers.find(db);
        if (it != s_authorizers.end()) {
            const AuthorizerCall before = *it->second;
            *it->second = call;
            return before;
        }
    }
    sqlite3_set_authorizer(db, call.authorizer, call.arg);
    return {};
}

bool SqliteError::schemaChanged() const { return (m_code & 0xff) == SQLITE_SCHEMA; }

SqliteDb::ClientStatements::ClientStatements(sqlite3 *db, std::chrono::steady_clock::time_point deadline) : m_db(db)
{
    t_clientMarks.push_back({db, deadline});
}

SqliteDb::ClientStatements::~ClientStatements()
{
    for (auto it = t_clientMarks.end(); it != t_clientMarks.begin();) {
        --it;
        if (it->db == m_db) {
            t_clientMarks.erase(it);
            return;
        }
    }
}

SqliteDb::SqliteDb() = default;

SqliteDb::SqliteDb(const QString &path, Mode mode, LogWrites log, Locking locking)
    : m_cache(std::make_shared<StatementCache>())
{
    // Each method worker keeps two connections to every account set it
    // serves; their page caches together stay within one bound.
    static std::once_flag heapBound;
    std::call_once(heapBound, [] { sqlite3_soft_heap_limit64(heapSoftLimit()); });
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Each server thread has connections of its own; the mutex mode keeps a
    // connection sound should two threads ever share one.
    const char *vfs = mode == Mode::ReadWrite && log == LogWrites::Gathered ? walgather::vfsName() : nullptr;
    const int threading = locking == Locking::PerCall ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags | threading, vfs) != SQLITE_OK) {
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
    run(QStringLiteral("pragma cache_size=-%1").arg(pageCacheKiB()).toUtf8().constData());
    m_authorizer = std::make_unique<AuthorizerCall>();
    sqlite3_set_authorizer(m_db, &askAuthorizer, m_authorizer.get());
    std::unique_lock guard(s_authorizersLock);
    s_authorizers[m_db] = m_authorizer.get();
}

void SqliteDb::forget()
{
    m_kept.reset();
    if (m_cache)
        m_cache->close();
    if (m_db && m_authorizer) {
        std::unique_lock guard(s_authorizersLock);
        s_authorizers.erase(m_db);
    }
}

SqliteDb::~SqliteDb()
{
    forget();
    if (m_db)
        sqlite3_close_v2(m_db);
}

SqliteDb::SqliteDb(SqliteDb &&other) noexcept
    : m_db(other.m_db), m_cache(std::move(other.m_cache)), m_authorizer(std::move(other.m_authorizer)),
      m_growth(std::move(other.m_growth)),
      m_turn(std::move(other.m_turn)), m_holding(std::move(other.m_holding)), m_kept(std::move(other.m_kept)),
      m_keptLooked(other.m_keptLooked)
{
    other.m_db = nullptr;
}

SqliteDb &SqliteDb::operator=(SqliteDb &&other) noexcept
{
    if (this != &other) {
        forget();
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = other.m_db;
        other.m_db = nullptr;
        m_cache = std::move(other.m_cache);
        m_authorizer = std::move(other.m_authorizer);
        m_growth = std::move(other.m_growth);
        m_holding = std::move(other.m_holding);
        m_turn = std::move(other.m_turn);
        m_kept = std::move(other.m_kept);
        m_keptLooked = other.m_keptLooked;
    }
    return *this;
}

int SqliteDb::walCommitted(void *growth, sqlite3 *db, const char *name, int pages)
{
    if (growth && (*static_cast<std::function<bool(int)> *>(growth))(pages))
        return SQLITE_OK;
    if (pages >= checkpointPages()) {
        // Its checkpointer has stopped: nobody cuts the log's file back when
        // the saves pause, so the commit that starts the log over does, as
        // SQLite does with a size limit.
        static const QByteArray cutLog = "pragma journal_size_limit=" + QByteArray::number(cutLogBytes());
        if (growth)
            sqlite3_exec(db, cutLog.constData(), nullptr, nullptr, nullptr);
        // Passive: copies what no read still needs and waits for nobody; the
        // writers start the log over by themselves once all of it is copied.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

void SqliteDb::onLogGrowth(std::function<bool(int pages)> growth)
{
    m_growth = growth ? std::make_shared<std::function<bool(int)>>(std::move(growth)) : nullptr;
    if (m_db)
        sqlite3_wal_hook(m_db, &SqliteDb::walCommitted, m_growth.get());
}

void SqliteDb::beginWrite()
{
    std::unique_lock<WriteTurn> turn;
    if (m_turn && !m_holding.owns_lock())
        turn = std::unique_lock<WriteTurn>(*m_turn);
    control(QStringLiteral("begin immediate"));
    m_partsBegun = 0;
    if (turn.owns_lock())
        m_holding = std::move(turn);
    if (m_kept) {
        m_kept->look();
        m_keptLooked = true;
    }
}

void SqliteDb::keepReadsOf(std::vector<std::string> watched)
{
    m_kept = std::make_unique<KeptReads>(m_db, std::move(watched));
    m_keptLooked = false;
}

void SqliteDb::commitWrite()
{
    // A commit that fails leaves the transaction open; the caller's rollback
    // ends it and hands the turn on.
    m_keptLooked = false;
    control(QStringLiteral("commit"));
    if (m_kept)
        m_kept->committed();
    if (m_holding.owns_lock())
        m_holding.unlock();
}

void SqliteDb::rollbackWrite()
{
    // Also after a failure that ended the transaction by itself.
    m_keptLooked = false;
    if (m_kept)
        m_kept->undone();
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        try {
            control(QStringLiteral("rollback"));
        } catch (const SqliteError &) {
        }
    }
    if (m_holding.owns_lock())
        m_holding.unlock();
}

bool SqliteDb::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

void SqliteDb::beginPart()
{
    // A transaction's first part needs no savepoint: undoing it is rolling
    // the transaction back, as nothing else is in it, and a savepoint would
    // have every page it changes copied first.
    if (m_partsBegun++ == 0) {
        m_wholePart = true;
        return;
    }
    control(QStringLiteral("savepoint part"));
}

void SqliteDb::keepPart()
{
    if (std::exchange(m_wholePart, false))
        return;
    control(QStringLiteral("release part"));
}

void SqliteDb::undoPart()
{
    if (std::exchange(m_wholePart, false)) {
        rollbackWrite();
        return;
    }
    if (m_kept)
        m_kept->undone();
    // A failure that ended the transaction took the savepoint with it.
    if (!inTransaction())
        return;
    try {
        control(QStringLiteral("rollback to part"));
        control(QStringLiteral("release part"));
    } catch (const SqliteError &) {
    }
}

void SqliteDb::settle()
{
    if (!m_db)
        return;
    for (sqlite3_stmt *st = sqlite3_next_stmt(m_db, nullptr); st; st = sqlite3_next_stmt(m_db, st))
        if (sqlite3_stmt_busy(st))
            sqlite3_reset(st);
    rollbackWrite();
}

void SqliteDb::control(const QString &sql)
{
    // A few texts run with every write: kept compiled, as the server's own
    // statements are, and given as literals, so each is found by where its
    // characters stand.
    if (clientMark(m_db) || !m_cache) {
        run(sql.toLatin1().constData());
        return;
    }
    SqliteStatement st = prepare(sql);
    st.run();
}

void SqliteDb::run(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : lastError(m_db);
        sqlite3_free(message);
        throw SqliteError(text, sqlite3_extended_errcode(m_db));
    }
}

int SqliteDb::schemaVersion() const noexcept
{
    // Under a guard the pragma would be refused, and the refusal taken for
    // the client's.
    if (!m_authorizer || m_authorizer->authorizer)
        return -1;
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(m_db, "pragma schema_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

void SqliteDb::exec(const QString &sql)
{
    // The server's own schema and maintenance: when it changes the schema,
    // no kept statement of any connection is used again.
    struct Forget {
        const SqliteDb &db;
        const int before = db.schemaVersion();
        ~Forget()
        {
            if (before < 0 || db.schemaVersion() != before)
                StatementCache::schemaChanged();
        }
    } forget{*this};
    run(sql.toUtf8().constData());
}

SqliteStatement SqliteDb::prepare(const QString &sql)
{
    const ClientMark *client = clientMark(m_db);
    if (!client) {
        void *lent = nullptr;
        if (sqlite3_stmt *kept = m_cache->take(sql, &lent))
            return SqliteStatement(m_db, kept, m_cache, sql, lent);
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = SQLITE_OK;
    for (int attempt = 0;; ++attempt) {
        if (client) {
            if (Clock::now() >= client->deadline)
                throw SqliteError(QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)), SQLITE_INTERRUPT);
            WatchedCompile watch(m_db, client->deadline);
            rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), 0, &stmt, &tail);
        } else {
            rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        }
        if ((rc & 0xff) != SQLITE_SCHEMA || attempt >= kSchemaRetries)
            break;
        StatementCache::schemaChanged();
    }
    if (rc != SQLITE_OK)
        throw SqliteError(lastError(m_db), sqlite3_extended_errcode(m_db));
    if (!stmt)
        throw SqliteError(QStringLiteral("empty statement"));
    // Whatever follows the first statement would never run; refuse it
    // rather than answer for half of the request. The whole text counts, a
    // NUL byte too: SQLite stops reading there.
    const char *end = utf8.constData() + utf8.size();
    for (const char *p = tail; p && p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            sqlite3_finalize(stmt);
            throw SqliteError(QStringLiteral("only one statement is allowed"));
        }
    }
    if (client)
        return SqliteStatement(m_db, stmt);
    return SqliteStatement(m_db, stmt, m_cache, sql);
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
    if (!m_stmt)
        return;
    if (m_cache)
        m_cache->giveBack(m_sql, m_stmt, m_lent);
    else
        sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_cache(std::move(other.m_cache))
    , m_sql(std::move(other.m_sql))
    , m_lent(other.m_lent)
{
    other.m_stmt = nullptr;
    other.m_lent = nullptr;
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // The kinds a save binds by the hundred, read where they stand: for
    // these a null is the variant's own null mark (QVariant::isNull, out of
    // line, says no more for them), and no conversion is needed.
    const QVariant::Private &d = value.data_ptr();
    switch (value.typeId()) {
    case QMetaType::QString:
        rc = d.is_null ? sqlite3_bind_null(m_stmt, index) : bindText(index, *static_cast<const QString *>(value.constData()));
        break;
    case QMetaType::LongLong:
        rc = d.is_null ? sqlite3_bind_null(m_stmt, index)
                       : sqlite3_bind_int64(m_stmt, index, *static_cast<const qlonglong *>(value.constData()));
        break;
    case QMetaType::Double:
        rc = d.is_null ? sqlite3_bind_null(m_stmt, index)
                       : sqlite3_bind_double(m_stmt, index, *static_cast<const double *>(value.constData()));
        break;
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    default:
        bindOther(index, value);
        return;
    }
    if (rc != SQLITE_OK)
        throw SqliteError(lastError(m_db));
}

// The kinds bind() does not read in place (texts, whole numbers of 64 bits
// and doubles it does).
void SqliteStatement::bindOther(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            rc = bindText(index, value.toString());
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw SqliteError(lastError(m_db));
}

int SqliteStatement::bindText(int index, QStringView text)
{
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const auto most = std::size_t(encoder.requiredSpace(text.size()));
    // A kept statement's texts stay in its room until it is lent again.
    if (m_lent) {
        StatementCache::BoundRoom &room = StatementCache::roomOf(m_lent);
        if (char *at = room.take(most)) {
            char *end = encoder.appendToBuffer(at, text);
            room.used += std::size_t(end - at);
            return sqlite3_bind_text(m_stmt, index, at, int(end - at), SQLITE_STATIC);
        }
    }
    // SQLite copies the bytes; they are made in a buffer of the thread's own
    // rather than a new one for every value.
    thread_local std::string utf8;
    utf8.resize(most);
    char *end = encoder.appendToBuffer(utf8.data(), text);
    return sqlite3_bind_text(m_stmt, index, utf8.data(), int(end - utf8.data()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindAll(const QVariantList &values, int first)
{
    for (int i = 0; i < values.size(); ++i)
        bind(first + i, values[i]);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    if ((rc & 0xff) == SQLITE_SCHEMA)
        StatementCache::schemaChanged();
    throw SqliteError(lastError(m_db), rc);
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
