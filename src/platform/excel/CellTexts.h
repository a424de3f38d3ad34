#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace excel {

struct SheetTable;

// What a cell's number format makes of its number: Elapsed is a span of
// time in hours ([h]:mm:ss), whole days counted in.
enum class NumberKind { Number, Date, DateTime, Time, Elapsed };

// The bounds of what a reader holds of one sheet: the grid of the newer
// workbooks, and the cells of the table (its rows times its columns) that
// an import is made for.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qint64 kMaxTableCells = 10'000'000;

// A number as the reader shows it: whole numbers below 1e15 without a
// decimal point, everything else in at most 15 significant digits (3.5,
// 0.35, 1e-07).
QString NumberCellText(double value);

// The kind of a number format code (the first section decides): codes with
// year, day or month letters show dates, with hour or second letters (or
// minutes next to them, or AM/PM) times, with [h], [m] or [s] elapsed time.
// Quoted text, escaped characters and [colour]/[$-804] brackets do not
// count, so yyyy"年"m"月"d"日" is a date and 0.00"m" a number; the M of
// AM/PM is no month.
NumberKind FormatCodeKind(const QString &code);

// The kind of one of the workbook formats built into Excel, by number.
NumberKind BuiltInFormatKind(int id);

// A date serial number (days since the workbook's epoch, the fraction the
// time of day, rounded to the second) as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"
// or "HH:mm:ss" by the kind, an elapsed time as hours, minutes and seconds
// ("255:10:10"). The 1900 system counts Excel's 1900-02-29, so serials from
// 61 on are days since 1899-12-30; its serials below 1 have no day (Excel
// shows "1900-01-00") and read as their time of day. Negative serials are
// no dates in either system (Excel shows ####) and read as numbers.
QString SerialDateText(double serial, NumberKind kind, bool date1904);

// A cell that holds no value: empty, or only characters up to U+0020.
bool IsBlankCell(const QString &text);

// A merged range of cells, from 0, both ends included.
struct CellRange {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// Empties the cells that a merged range covers: only its first cell holds
// the range's value, whatever the file stores in the others.
void BlankCoveredCells(std::vector<QStringList> &rows, const std::vector<CellRange> &merges);

// The table of a sheet from its rows of cells, row 0 the header: an empty
// header cell is named "F" + its column number from 1; every record is as
// long as the header; the rows after the last one with a value are dropped,
// so formatted blank rows below the data are no records. Nothing, with the
// reason in *error, for a table of more than kMaxTableCells cells.
std::optional<SheetTable> MakeSheetTable(std::vector<QStringList> rows, const QString &sheet, QString *error);

// The refusal of a sheet past kMaxTableCells.
QString TooManyCellsText(const QString &sheet);

} // namespace excel
