#pragma once

#include "SqliteDb.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// An authorizer over a connection for as long as the guard lives: client
// statements may read only the known tables and views, call only plain
// functions, and write only the one table a write request names. PRAGMA,
// ATTACH, schema changes, transactions and recursive queries are always
// refused. A guarded statement also has a budget: it is stopped once it has
// run for budget() or made a text or blob longer than maxTextBytes(). Inside
// a request (RequestBudget) the budget is the request's: its statements
// together stop once it is spent, their compiling included. The statements
// prepared under a guard are compiled afresh each time, so every one of them
// passes the authorizer.
class SqlGuard
{
public:
    static constexpr std::chrono::milliseconds budget() { return std::chrono::milliseconds(2000); }
    static constexpr int maxTextBytes() { return 4 * 1024 * 1024; }
    // The most the texts of one stored row may take: a read that sorts
    // builds each row as one value, so a row the read guard would refuse is
    // refused when it is written (the rest of the row and a view's joined
    // columns have the margin).
    static constexpr int maxStoredRowBytes() { return maxTextBytes() - 64 * 1024; }

    // True once the budget of the request this thread serves is spent. The
    // functions that may take long in one call look here before each call:
    // a statement of nothing but such calls reaches no step where the
    // progress handler would look.
    static bool requestBudgetSpent();
    // The request this thread serves waited this long for something other
    // than its own statements (a read held back while the write-ahead log
    // starts over): its budget ends that much later.
    static void excludeWait(std::chrono::steady_clock::duration waited);
    static QString stoppedText();

    // One request on this thread, for as long as it lives; a request inside
    // another keeps the outer one's budget.
    class RequestBudget
    {
    public:
        RequestBudget();
        ~RequestBudget();
        RequestBudget(const RequestBudget &) = delete;
        RequestBudget &operator=(const RequestBudget &) = delete;

    private:
        bool m_outermost = false;
    };

    // Statements run for another request than the one this thread serves
    // (a save run by the save before it, SaveGroup), within that one's
    // budget, for as long as it lives.
    class OnBehalf
    {
    public:
        using Deadline = std::optional<std::chrono::steady_clock::time_point>;
        explicit OnBehalf(Deadline deadline);
        ~OnBehalf();
        OnBehalf(const OnBehalf &) = delete;
        OnBehalf &operator=(const OnBehalf &) = delete;

        // The end of the budget of the request this thread serves.
        static Deadline current();

    private:
        Deadline m_own;
    };

    enum class Purpose { Read, Write };

    SqlGuard(sqlite3 *db, Purpose purpose, QString writeTable = QString());
    ~SqlGuard();
    SqlGuard(const SqlGuard &) = delete;
    SqlGuard &operator=(const SqlGuard &) = delete;

    // Before an operator logs in, the client may list the staff who can: its
    // reads are then held to these columns of this one table.
    void limitReads(const QString &table, const QStringList &columns);

    // A write's statement that holds client fragments, prepared next, has
    // ownSelects SELECTs of the server's own making (0 for an insert, update
    // or delete, 1 for a count or key look-up): a fragment may read no table
    // and hold no subquery, or it would see rows and columns the operator's
    // reads are kept from. -1 (the default) lifts this for the server's own
    // statements.
    void clientStatement(int ownSelects) { m_selectsLeft = ownSelects; }

    // The first thing refused, for the error reply (the budget's text once
    // the budget is spent); empty when nothing was.
    QString refusal() const;

private:
    static int progress(void *self);
    static int authorize(void *self, int action, const char *a, const char *b, const char *c, const char *d);
    int check(int action, const char *a, const char *b);
    int deny(const QString &what);

    sqlite3 *m_db;
    Purpose m_purpose;
    QString m_writeTable;
    QByteArray m_writeTableName;
    QString m_refusal;
    QString m_limitTable;
    QStringList m_limitColumns;
    std::chrono::steady_clock::time_point m_deadline;
    SqliteDb::ClientStatements m_clientStatements;
    SqliteDb::AuthorizerCall m_authorizerBefore;
    int m_lengthBefore = 0;
    int m_selectsLeft = -1;
};
