#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <mutex>
#include <shared_mutex>

// What the save's fixed fragments cost once rather than on every save.
//
// Rewritten fragments: the dialect rewriter's answer depends on nothing but
// the fragment's text, so a short fragment that comes again (bill entry's
// "saledetailid=0" on every line, a list's usual condition) is rewritten
// once and its text kept; a refusal is not kept, and is made again.
//
// Passed statements: the texts a save sends again and again, that the write
// guard let through, for their target table and count of the server's own
// SELECTs: a line's duplicate test ("select count(*) from ss_saledetail
// where (saledetailid=0)"), and an insert whose client values are bound
// parameters (LiteralList), its text the server's with the checked column
// names, or the lines of a bill written together by one such insert. Every
// other client statement passes the guard each time. For these
// the guard's verdict depends on nothing but the text and the target: a write
// statement may read no table other than its target (whatever a view is
// defined as, reading it is refused), may call only the plain functions,
// and may change only its target, and the tables are the server's own,
// whose columns and triggers no client statement can change. Only the
// verdict is kept: the statement still runs within the request's budget and
// the guard's bound on texts (GuardedWrite).
//
// Both are bounded: past their size they start over empty.
class RewriteCache
{
public:
    static constexpr int maxEntries() { return 256; }
    // Longer fragments are not kept (a bill's value lists are each its own).
    static constexpr int maxKeptLength() { return 512; }
    // Nor longer statements: the lines of a bill written together by one
    // insert are a few hundred characters a line.
    static constexpr int maxKeptStatementLength() { return 4096; }

    // SqlDialect::rewrite, kept for a short fragment. Throws SqlDialectError.
    static QString rewritten(const QString &fragment);

    // Whether the write guard let this statement through for table, with
    // ownSelects SELECTs of the server's own (SqlGuard::clientStatement).
    static bool passed(const QString &table, int ownSelects, const QString &sql);
    static void notePassed(const QString &table, int ownSelects, const QString &sql);

    // Both forgotten (tests).
    static void clear();

private:
    // Held as the parts themselves, which share the texts' data: a
    // statement of a few thousand characters is hashed where it stands, not
    // copied into a key on every save first.
    struct PassKey {
        QString table;   // lowered
        int ownSelects = 0;
        QString sql;
        friend bool operator==(const PassKey &, const PassKey &) = default;
        friend size_t qHash(const PassKey &k, size_t seed = 0) { return qHashMulti(seed, k.table, k.ownSelects, k.sql); }
    };
    static RewriteCache &instance();

    // Every save's statements look up here, on every worker at once: they
    // share the lock, and only a text not kept yet waits for the others.
    std::shared_mutex m_lock;
    QHash<QString, QString> m_rewrites;
    QSet<PassKey> m_passed;
};
