#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Appends one entry to the day's error log, AppDir + "/ErrorLog/" + today as
// "yyyy-mm-dd" + ".txt", as UTF-16LE text. A new file starts with the
// byte-order mark; an entry that does not end with a line break gets CR LF,
// so the next entry, of this run or the next, starts on a line of its own.
// Every failure is swallowed: the log must never stop the work that reports
// into it.
void WriteErrorLog(const QString &entry);

// The same into <folder>/<date>.txt; false when it could not be written.
bool AppendErrorLog(const QString &folder, const QDate &date, const QString &entry);

// Logs a failure that is not shown to the operator (one that must not stop
// the work at hand), as an entry of code 0 with the current time.
void LogFailure(const QString &message);

// The export's entry: "[" + time + "]\t错误代码：" + code + "\t错误信息：" + message + "\r\n".
QString ErrorLogEntry(const QDateTime &time, int code, const QString &message);
