#pragma once

#include "SqliteDb.h"

#include <QString>
#include <QVariantList>
#include <optional>

// The CPU time the bench's server process has used so far, in seconds
// (user and system, from /proc), or -1 when it cannot be read.
double serverCpuSeconds();
// The CPU time of the calling thread so far, in seconds.
double threadCpuSeconds();
// The CPU time of this process so far, all its threads, in seconds.
double processCpuSeconds();

// The floor of a save: the rows a save of a bill of lines lines writes (the
// bill, its lines, its log line, its number's counter and the customer's
// readings), in one transaction of statements prepared once, on a copy of
// the bench's account set with the server's settings for the file. The
// floor is SQLite's as it comes (its own file layer) unless told to gather
// the log's frames as the server does.
class SaveFloor
{
public:
    SaveFloor(const QString &copy, int lines, SqliteDb::LogWrites log = SqliteDb::LogWrites::SqlitesOwn);

    // The CPU time of one save, in seconds, over count saves.
    double perSave(int count);

private:
    static void run(SqliteStatement &st, const QVariantList &values);

    SqliteDb m_db;
    int m_lines;
    std::optional<SqliteStatement> m_head, m_line, m_log, m_counter, m_readings;
    qint64 m_next = 1;
};
