#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A storage failure: the message is SQLite's own, for the server's log and
// the error reply of the method that ran into it.
class SqliteError : public std::runtime_error
{
public:
    explicit SqliteError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class SqliteStatement;

// One SQLite connection. Values always travel as bound parameters; the only
// SQL text run unbound is the server's own schema and the client's fragments
// after the dialect rewriter and under an authorizer.
class SqliteDb
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    SqliteDb() = default;
    SqliteDb(const QString &path, Mode mode);
    ~SqliteDb();
    SqliteDb(SqliteDb &&other) noexcept;
    SqliteDb &operator=(SqliteDb &&other) noexcept;
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }

    void exec(const QString &sql);                   // the server's own SQL, may hold several statements
    SqliteStatement prepare(const QString &sql);     // exactly one statement; trailing text is refused
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;
    int changes() const;

    QString errorMessage() const;

private:
    sqlite3 *m_db = nullptr;
};

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement &operator=(SqliteStatement &&) = delete;

    void bind(int index, const QVariant &value);     // 1-based
    void bindAll(const QVariantList &values);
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
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};
