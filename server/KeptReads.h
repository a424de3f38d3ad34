#pragma once

#include <QHash>
#include <QString>
#include <any>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What one connection read of tables that seldom change (the staff, the
// numbering rules, the settings), kept from one of its write transactions to
// the next instead of read again each time. Everything kept is forgotten
// once another connection has committed anything to the file (SQLite's
// data_version, looked at as each write transaction begins), and once this
// connection writes a row of one of the tables watched. What is kept must
// come from those tables alone. A transaction's reads are kept for the
// next ones only once it commits: one undone, or a part of it undone, may
// have read what its own writes left, which the undoing takes back.
class KeptReads
{
public:
    // What is kept, by what it is read from.
    enum Kind {
        Staff,       // aa_staff
        Numbering,   // xt_billconfig, aa_department, xt_accountset
    };
    static std::vector<std::string> tablesOfAllKinds()
    {
        return {"aa_staff", "xt_billconfig", "aa_department", "xt_accountset"};
    }

    KeptReads(sqlite3 *db, std::vector<std::string> watched);
    ~KeptReads();
    KeptReads(const KeptReads &) = delete;
    KeptReads &operator=(const KeptReads &) = delete;

    // The value kept under kind and key, or null.
    template <class T> const T *find(int kind, const QString &key) const
    {
        for (const QHash<Key, std::any> *values : {&m_pending, &m_values})
            if (const auto it = values->constFind(Key{kind, key}); it != values->constEnd())
                return std::any_cast<T>(&*it);
        return nullptr;
    }
    // Keys come from requests (a department's name): what is kept stays
    // within mostValues() of at most mostKeyLength() characters.
    template <class T> void keep(int kind, const QString &key, T value)
    {
        if (key.size() > mostKeyLength())
            return;
        if (m_values.size() + m_pending.size() >= mostValues())
            m_values.clear();
        if (m_pending.size() >= mostValues())
            m_pending.clear();
        m_pending.insert(Key{kind, key}, std::move(value));
    }
    // What is kept under kind and key, else what read() gives, kept for the
    // next transactions; outside a transaction that may keep (kept null),
    // read() alone.
    template <class T, class Read> static T keptOrRead(KeptReads *kept, int kind, const QString &key, Read read)
    {
        if (!kept)
            return read();
        if (const T *known = kept->find<T>(kind, key))
            return *known;
        T value = read();
        kept->keep(kind, key, value);
        return value;
    }
    static constexpr qsizetype mostValues() { return 256; }
    static constexpr qsizetype mostKeyLength() { return 100; }

    // The write transaction just begun: what another connection committed
    // since the last look forgets everything.
    void look();
    // The transaction committed: what it read is kept for the next ones.
    void committed();
    // The transaction, or a part of it, undone: what it read is forgotten.
    void undone() { m_pending.clear(); }

private:
    static void written(void *self, int op, const char *database, const char *table, long long rowid);

    struct Key {
        int kind;
        QString key;
        bool operator==(const Key &o) const { return kind == o.kind && key == o.key; }
    };
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.kind, k.key); }

    sqlite3 *m_db;
    sqlite3_stmt *m_versionStatement = nullptr;
    std::vector<std::string> m_watched;
    QHash<Key, std::any> m_values;    // read in transactions committed
    QHash<Key, std::any> m_pending;   // read in the transaction under way
    long long m_version = -1;   // data_version at the last look; -1 before any
};
