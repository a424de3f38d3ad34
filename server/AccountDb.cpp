/*
 * Keeps one pair of SQLite connections per caller, looked up by the key owner() computes and
 * opened the first time that caller asks. The constructor prepares the file through the first
 * writer and stores that pair under the constructing thread's key. Later pairs come from open(),
 * and every writer is tied to the same write turn and checkpointer. The map lock covers lookups
 * and inserts, not the opening or settling of connections.
 */
#include "AccountDb.h"

#include "AccountSchema.h"
#include "BoundedFunctions.h"
#include "WorkerPlace.h"

// With the write-ahead log a commit is in the log file once it returns, so a
// saved bill survives the server process dying; the log is synced at each
// checkpoint rather than at each commit, which cost a disk flush per bill.
static const QString kWriterSync = QStringLiteral("pragma synchronous=normal;");

AccountDb::AccountDb(const QString &path) : m_path(path)
{
    auto first = std::make_unique<Connections>();
    first->writer = SqliteDb(m_path, SqliteDb::Mode::ReadWrite);
    // WAL mode is recorded in the file, so openWriter() doesn't set it again; foreign_keys and
    // synchronous belong to a connection and are repeated there.
    first->writer.exec(QStringLiteral("pragma journal_mode=wal; pragma foreign_keys=on;"));
    first->writer.exec(kWriterSync);
    first->writer.shareWriteTurn(m_writeTurn);
    AccountSchema::create(first->writer);
    m_checkpointer = std::make_unique<WalCheckpointer>(m_path, m_writeTurn);
    // The hook captures a raw pointer, so the checkpointer must exist by now; the schema is
    // created before any hook is set.
    first->writer.onLogGrowth([c = m_checkpointer.get()](int pages) { return c->committed(pages); });
    first->reader = SqliteDb(m_path, SqliteDb::Mode::ReadOnly);
    boundedfunctions::install(first->writer.handle());
    boundedfunctions::install(first->reader.handle());
    m_connections.emplace(owner(), std::move(first));
    // The saves' connection passes from save to save under SaveGroup's lock.
    m_saves = std::make_unique<SaveGroup>(openWriter(SqliteDb::Locking::None));
}

SqliteDb AccountDb::openWriter(SqliteDb::Locking locking) const
{
    SqliteDb writer(m_path, SqliteDb::Mode::ReadWrite, SqliteDb::LogWrites::Gathered, locking);
    writer.exec(QStringLiteral("pragma foreign_keys=on;"));
    writer.exec(kWriterSync);
    writer.shareWriteTurn(m_writeTurn);
    writer.onLogGrowth([cp = m_checkpointer.get()](int pages) { return cp->committed(pages); });
    boundedfunctions::install(writer.handle());
    return writer;
}

std::unique_ptr<AccountDb::Connections> AccountDb::open() const
{
    auto c = std::make_unique<Connections>();
    c->writer = openWriter();
    c->reader = SqliteDb(m_path, SqliteDb::Mode::ReadOnly);
    boundedfunctions::install(c->reader.handle());
    return c;
}

void AccountDb::settleThread()
{
    const std::uint64_t self = owner();
    Connections *c = nullptr;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_connections.find(self);
        // A caller that never used a connection has nothing to end, and none is opened for it.
        if (it == m_connections.end())
            return;
        // The pointer stays good after unlocking: entries are held by unique_ptr and none is
        // erased while the object lives.
        c = it->second.get();
    }
    c->writer.settle();
    c->reader.settle();
}

std::uint64_t AccountDb::owner()
{
    const int place = currentWorkerPlace();
    if (place >= 0)
        return std::uint64_t(place);
    // The top bit keeps thread keys apart from places: place 3 has key 3, while a thread hash of 3
    // becomes 2^63 + 3.
    return std::hash<std::thread::id>{}(std::this_thread::get_id()) | (std::uint64_t(1) << 63);
}

AccountDb::Connections &AccountDb::own()
{
    const std::uint64_t self = owner();
    {
        std::lock_guard guard(m_lock);
        const auto it = m_connections.find(self);
        if (it != m_connections.end())
            return *it->second;
    }
    // Opened outside the lock: only this owner asks for its own connections.
    std::unique_ptr<Connections> fresh = open();
    std::lock_guard guard(m_lock);
    return *m_connections.emplace(self, std::move(fresh)).first->second;
}

QString AccountDb::setting(const QString &key, const QString &fallback)
{
    // Read on the writer, so a caller inside a transaction sees its own uncommitted settings.
    const QVariant v = writer().scalar(
        QStringLiteral("select cfgvalues from xt_accountset where cfgkey = ? order by accountsetid asc limit 1"), {key});
    return v.isNull() ? fallback : v.toString();
}

int AccountDb::pageSize()
{
    bool ok = false;
    const int size = setting(QStringLiteral("pagesize")).trimmed().toInt(&ok);
    // " 50 " gives 50; a missing setting, "abc", "0" or "-5" gives 100.
    return ok && size > 0 ? size : 100;
}

QString AccountDb::fileName(int sysinfoid) { return QStringLiteral("account_%1.db").arg(sysinfoid); }
