#pragma once

#include <QHash>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

struct sqlite3_stmt;

// The prepared statements of one connection, kept for the next prepare of
// the same text: most of the server's own statements are the same few dozen
// texts run again and again, and compiling one costs more than running it.
// A statement is lent out while in use (two users of one text get two
// statements) and given back reset, its bindings cleared; it keeps its place
// meanwhile, so giving it back looks nothing up. The least recently used that
// is not lent out goes first once the cache holds capacity() statements or
// maxBytes().
//
// Every cache forgets its statements when the schema may have changed
// (schemaChanged(): the server's own DDL, or SQLite finding the schema
// changed under a statement), so no statement outlives the views it was
// compiled against.
class StatementCache
{
public:
    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    static constexpr int capacity() { return 48; }
    static constexpr std::int64_t maxBytes() { return 512 * 1024; }

    // Which kept statement was lent out: given back with it.
    using Lent = void *;

    // Where a kept statement's user puts the texts it binds, so SQLite
    // refers to them rather than copying each (binding a copy frees the
    // last one's and allocates afresh). It never moves while a text in it is
    // bound: a text that does not fit is copied as before, and the room
    // grows (to kRoomBytes at most) only when the statement is lent again.
    struct BoundRoom {
        static constexpr std::size_t kRoomBytes = 4096;
        // n bytes at the end of what is taken, or null when they do not fit.
        char *take(std::size_t n)
        {
            if (used + n <= size)
                return bytes.get() + used;
            wanted = std::max(wanted, used + n);
            return nullptr;
        }
        void renew();   // for the next user: empty, grown to what the last one wanted

        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
        std::size_t wanted = 0;
    };
    static BoundRoom &roomOf(Lent lent);
    // A kept statement of this text, or null; lent tells it.
    sqlite3_stmt *take(const QString &sql, Lent *lent);
    // Back from its user (lent by take, or null for one compiled anew):
    // kept (reset, its bindings cleared) or finalized.
    void giveBack(const QString &sql, sqlite3_stmt *stmt, Lent lent);
    // Finalizes what is kept; later statements are finalized when given
    // back. Before the connection closes.
    void close();
    // 0 turns the cache off for this connection (the benchmark's baseline).
    void setCapacity(int entries);

    static void schemaChanged() { s_generation.fetch_add(1, std::memory_order_relaxed); }

    struct Counts {
        std::int64_t hits = 0;
        std::int64_t misses = 0;
    };
    Counts counts();

private:
    struct Entry {
        QString sql;
        sqlite3_stmt *stmt;
        std::int64_t bytes;
        bool lent = false;
        bool orphan = false;   // forgotten while lent: finalized once back
        BoundRoom room;        // the texts bound to it
    };
    void forgetAll();
    void forgetIfStale();
    void evictOverflow();

    static inline std::atomic<std::uint64_t> s_generation{0};

    std::mutex m_lock;
    std::list<Entry> m_lru;       // most recently lent first, those lent out too
    std::list<Entry> m_orphans;   // forgotten while lent out
    QHash<QString, std::list<Entry>::iterator> m_index;
    // The same by where each kept text's characters are: most of the texts
    // prepared are the server's own, one string each, so a statement is
    // found without hashing its text. A text kept holds its characters, so
    // no other text can stand at that place while it is kept (with its size,
    // checked on a find).
    QHash<const QChar *, std::list<Entry>::iterator> m_byData;
    std::int64_t m_bytes = 0;
    std::uint64_t m_generation = s_generation.load();
    int m_capacity = capacity();
    bool m_closed = false;
    Counts m_counts;
};
