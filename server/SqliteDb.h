#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "WriteTurn.h"

struct sqlite3;
struct sqlite3_stmt;

// A storage failure: the message is SQLite's own, for the server's log and
// the error reply of the method that ran into it.
class SqliteError : public std::runtime_error
{
public:
    explicit SqliteError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    const QString &message() const { return m_message; }
    int code() const { return m_code; }   // SQLite's extended result code, 0 when not SQLite's
    // The schema changed under the statement (views made again): prepared
    // again, it runs on the new schema.
    bool schemaChanged() const;

private:
    QString m_message;
    int m_code = 0;
};

class KeptReads;
class SqliteStatement;
class StatementCache;

// One SQLite connection. Values always travel as bound parameters; the only
// SQL text run unbound is the server's own schema and the client's fragments
// after the dialect rewriter and under an authorizer.
class SqliteDb
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    // How a writer's log frames reach the file: gathered a commit at a time
    // (WalGather.h), or as SQLite's own file layer writes them, two calls a
    // frame (for the benches' floor of what SQLite itself costs).
    enum class LogWrites { Gathered, SqlitesOwn };
    // Whether SQLite locks the connection on every call (PerCall), or
    // leaves that to its user, who never lets two threads use it at once
    // and hands it from thread to thread under a lock of its own (None: a
    // save's statements make some 200 calls, each of which took the lock).
    enum class Locking { PerCall, None };

    SqliteDb();
    SqliteDb(const QString &path, Mode mode, LogWrites log = LogWrites::Gathered, Locking locking = Locking::PerCall);
    ~SqliteDb();
    SqliteDb(SqliteDb &&other) noexcept;
    SqliteDb &operator=(SqliteDb &&other) noexcept;
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    void exec(const QString &sql);                   // the server's own SQL, may hold several statements and change the schema
    // Exactly one statement; trailing text is refused. The server's own
    // statements come from the connection's StatementCache when it holds
    // one of the same text; a prepare that meets the schema changing under
    // it is tried again.
    SqliteStatement prepare(const QString &sql);
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;
    int changes() const;

    QString errorMessage() const;

    // While one lives on this thread for a connection, the statements
    // prepared on it are a client's: each is compiled afresh (its guard's
    // authorizer sees it), never kept, and its compiling is interrupted once
    // the deadline has passed.
    class ClientStatements
    {
    public:
        ClientStatements(sqlite3 *db, std::chrono::steady_clock::time_point deadline);
        ~ClientStatements();
        ClientStatements(const ClientStatements &) = delete;
        ClientStatements &operator=(const ClientStatements &) = delete;

    private:
        sqlite3 *m_db;
    };

    StatementCache &statementCache() { return *m_cache; }

    // From now on what is read of the tables watched may be kept from one
    // write transaction to the next (KeptReads.h). keptReads() is there only
    // inside a write transaction begun with beginWrite, once it has looked
    // whether another connection wrote since.
    void keepReadsOf(std::vector<std::string> watched);
    KeptReads *keptReads() const { return m_keptLooked ? m_kept.get() : nullptr; }

    // Every connection opened here has one authorizer for its life, which
    // asks the one set with setAuthorizer (none: everything is allowed).
    // Setting one leaves the connection's compiled statements as they are,
    // where SQLite's own sqlite3_set_authorizer has it compile every kept
    // statement again. On another connection it is SQLite's. Returns the
    // authorizer it replaces.
    using Authorizer = int (*)(void *, int, const char *, const char *, const char *, const char *);
    struct AuthorizerCall {
        Authorizer authorizer = nullptr;
        void *arg = nullptr;
    };
    static AuthorizerCall setAuthorizer(sqlite3 *db, AuthorizerCall call);

    // What SQLite's page cache of one connection may hold, and what all of
    // SQLite's memory in this process is held to (a soft limit: past it
    // the page caches reuse their pages rather than take more).
    static constexpr int pageCacheKiB() { return 1024; }
    static constexpr qint64 heapSoftLimit() { return 128LL * 1024 * 1024; }

    // Write transactions. Connections to one file that share a turn
    // (shareWriteTurn) write one after the other: beginWrite waits for the
    // turn instead of meeting "database is locked", and commitWrite or
    // rollbackWrite hands it on.
    void shareWriteTurn(std::shared_ptr<WriteTurn> turn) { m_turn = std::move(turn); }
    void beginWrite();
    void commitWrite();
    void rollbackWrite();   // never throws
    bool inTransaction() const;
    // A part of the open transaction that is kept or undone on its own (a
    // save among the saves that share a transaction, SaveGroup). The first
    // part begun in a transaction is all it holds: undoing it ends the
    // transaction.
    void beginPart();
    void keepPart();
    void undoPart();   // never throws

    // After each commit the write-ahead log's length in pages goes to
    // growth (a checkpointer of the file, which copies the log on a thread of
    // its own), which answers whether it looks after the log. Without it, or
    // when it does not, the committing connection copies the log once it
    // holds checkpointPages(), waiting for no read, as SQLite does by default.
    void onLogGrowth(std::function<bool(int pages)> growth);
    static constexpr int checkpointPages() { return 1000; }
    // When the growth callback says it does not, the commit that starts the
    // log over also cuts its file back to this size.
    static constexpr qint64 cutLogBytes() { return 8 * 1024 * 1024; }
    // Ends what a request left open on the connection: a statement not yet
    // reset keeps its read snapshot, and the log cannot start over behind it.
    void settle();

private:
    static int walCommitted(void *self, sqlite3 *db, const char *name, int pages);
    void run(const char *sql);            // a statement that changes no schema
    void control(const QString &sql);     // a transaction's begin, end or savepoint
    int schemaVersion() const noexcept;   // -1 when it cannot be read

    void forget();   // before the connection closes

    sqlite3 *m_db = nullptr;
    std::shared_ptr<StatementCache> m_cache;
    // On the heap: the authorizer SQLite calls keeps its address.
    std::unique_ptr<AuthorizerCall> m_authorizer;
    // On the heap: the log hook keeps its address while the connection moves.
    std::shared_ptr<std::function<bool(int)>> m_growth;
    std::shared_ptr<WriteTurn> m_turn;
    std::unique_lock<WriteTurn> m_holding;
    std::unique_ptr<KeptReads> m_kept;
    bool m_keptLooked = false;        // in this write transaction
    int m_partsBegun = 0;             // in the transaction under way
    bool m_wholePart = false;         // the part under way is the whole transaction
};

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    // A statement that goes back to cache when it is done with.
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt, std::shared_ptr<StatementCache> cache, QString sql,
                    void *lent = nullptr)
        : m_db(db), m_stmt(stmt), m_cache(std::move(cache)), m_sql(std::move(sql)), m_lent(lent)
    {
    }
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement &operator=(SqliteStatement &&) = delete;

    void bind(int index, const QVariant &value);     // 1-based
    void bindAll(const QVariantList &values, int first = 1);   // from parameter first on
    bool step();                                     // true while a row is there
    void run() { while (step()) {} }

    int columnCount() const;
    QString columnName(int i) const;
    QString declaredType(int i) const;                // empty for a computed column
    bool isNull(int i) const;
    int storageType(int i) const;                    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    qint64 integer(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QByteArray blob(int i) const;
    QVariant value(int i) const;                     // by storage type

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    int bindText(int index, QStringView text);
    void bindOther(int index, const QVariant &value);

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    std::shared_ptr<StatementCache> m_cache;
    QString m_sql;
    void *m_lent = nullptr;   // its place in the cache it was lent by
};
