#pragma once

#include "SaveGroup.h"
#include "SqliteDb.h"
#include "WalCheckpointer.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// The business database of one account set. Every method worker (and any other thread)
// has its own two connections to it: a writing one for the server's own work
// and the client's writes, and a read-only one for the client's reads. The
// file is in WAL mode, so reads run beside each other and beside the one
// write at a time: the writing connections share one turn
// (SqliteDb::beginWrite), so a write waits for the one before it. The log
// is copied into the file and started over by a checkpointer of its own
// (WalCheckpointer), never by a save.
class AccountDb
{
public:
    AccountDb(const QString &path);

    SqliteDb &writer() { return own().writer; }
    // The bill saves, on a writing connection of their own.
    SaveGroup &saves() { return *m_saves; }
    SqliteDb &reader() { return own().reader; }
    // Held around each client read on reader(), from before its statement
    // runs until after it is finished.
    WalCheckpointer::Read reading() { return m_checkpointer->read(); }

    // A setting of xt_accountset by key: when a key repeats, the row with the
    // smaller accountsetid wins, as the client reads them.
    QString setting(const QString &key, const QString &fallback = QString());
    int pageSize();

    static QString fileName(int sysinfoid);

    // After a request: whatever the caller's connections still hold
    // open (a statement not reset, a transaction) is ended, so no idle
    // connection keeps an old snapshot of the file.
    void settleThread();

private:
    struct Connections {
        SqliteDb writer;
        SqliteDb reader;
    };
    Connections &own();
    std::unique_ptr<Connections> open() const;
    SqliteDb openWriter(SqliteDb::Locking locking = SqliteDb::Locking::PerCall) const;

    // The worker place of the caller (WorkerPlace.h), or its thread outside one.
    static std::uint64_t owner();

    QString m_path;
    std::shared_ptr<WriteTurn> m_writeTurn = std::make_shared<WriteTurn>();
    // Declared before the connections: it outlives their log hooks.
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    std::unique_ptr<SaveGroup> m_saves;
    std::mutex m_lock;
    // Keyed by owner(): the places live as long as the server does.
    std::map<std::uint64_t, std::unique_ptr<Connections>> m_connections;
};
