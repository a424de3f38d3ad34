#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// What one import run reports: one caption per imported bill or row and one
// per error, in the order they arose.
struct ImportOutcome {
    QStringList successes;
    QStringList errors;
};

// Told the number of sheet rows done after each row, for the progress bar.
using ImportProgress = std::function<void(int rowsDone)>;

// A workbook cell as the import uses it: the characters up to U+0020
// (blanks, tabs, line ends, other control characters) removed at both
// ends; other white space such as U+3000 stays.
QString TrimCell(const QString &text);

// The run's one error-log entry: every error caption followed by the same
// stamp "【yyyy-MM-dd hh:mm:ss】", joined with CR LF; "" without errors.
QString ImportErrorLogText(const QStringList &errors, const QDateTime &end);

// Writes that entry to the day's error log when there is an error.
void WriteImportErrorLog(const QStringList &errors);
