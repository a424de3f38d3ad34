#pragma once

#include "SqliteDb.h"

#include <QString>

// The business database of one account set: a writing connection for the
// server's own work and the client's writes, and a read-only connection for
// the client's reads.
class AccountDb
{
public:
    AccountDb(const QString &path);

    SqliteDb &writer() { return m_writer; }
    SqliteDb &reader() { return m_reader; }

    // A setting of xt_accountset by key: when a key repeats, the row with the
    // smaller accountsetid wins, as the client reads them.
    QString setting(const QString &key, const QString &fallback = QString());
    int pageSize();

    static QString fileName(int sysinfoid);

private:
    SqliteDb m_writer;
    SqliteDb m_reader;
};
