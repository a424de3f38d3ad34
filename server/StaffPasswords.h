#pragma once

#include <QString>

class SqliteDb;

// Staff passwords as libsodium password hashes, in a table no client
// statement can reach.
class StaffPasswords
{
public:
    static QString hash(const QString &password);
    static void store(SqliteDb &db, int staffId, const QString &hash);
    static void set(SqliteDb &db, int staffId, const QString &password) { store(db, staffId, hash(password)); }
    // A staff member with no password stored has the empty password.
    static bool verify(SqliteDb &db, int staffId, const QString &password);
    // How many hashes run side by side at most; further ones wait their turn.
    static int hashesAtOnce();
};
