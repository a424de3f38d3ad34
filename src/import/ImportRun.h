#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What one import run reports: one caption per imported bill or row and one
// per error, in the order they arose. A run the operator cancelled ends
// with a line that says how many were saved and where it stopped.
struct ImportOutcome {
    QStringList successes;
    QStringList errors;
    bool cancelled = false;
};

// Told the number of sheet rows done after each row, for the progress bar.
using ImportProgress = std::function<void(int rowsDone)>;

// Asked between two bills (or two customer rows), never inside one: true
// stops the run there. The only place where the caller may let the
// operator's 取消 through.
using ImportCancelled = std::function<bool()>;

// The sheet row of a record: row 1 of the sheet names the columns, so the
// first record is row 2.
inline int SheetRow(int record) { return record + 2; }

// A workbook cell as the import uses it: the characters up to U+0020
// (blanks, tabs, line ends, other control characters) removed at both
// ends; other white space such as U+3000 stays.
QString TrimCell(const QString &text);

// A trimmed cell read as the number it shows: plain decimals and exponents
// as the workbook writes them, digits, point and signs written full-width
// (１０, －３．５), and thousands separators in their places (1,234.50).
// Nothing for anything else; the caller decides what an empty cell means.
std::optional<double> CellNumber(const QString &cell);

// The run's one error-log entry: every error caption followed by the same
// stamp "【yyyy-MM-dd hh:mm:ss】" and CR LF; "" without errors.
QString ImportErrorLogText(const QStringList &errors, const QDateTime &end);

// Writes that entry to the day's error log when there is an error.
void WriteImportErrorLog(const QStringList &errors);
