#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

struct SheetTable;
class CellGrid;
class MemoryBudget;

// What a cell's number format makes of its number: Elapsed is a span of
// time in hours ([h]:mm:ss), whole days counted in.
enum class NumberKind { Number, Date, DateTime, Time, Elapsed };

// A cell format as the reader needs it: the kind, and the digits of a
// second its code shows (ss.000 shows three), to which a time is rounded.
struct NumberFormat {
    NumberKind kind = NumberKind::Number;
    int secondDigits = 0;
    bool operator==(const NumberFormat &) const = default;
};

// The grid of the newer workbooks: no cell lies outside it.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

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
// The same with the digits of a second the code shows (up to 3).
NumberFormat FormatCodeFormat(const QString &code);

// The kind of one of the workbook formats built into Excel, by number.
NumberKind BuiltInFormatKind(int id);
NumberFormat BuiltInFormat(int id);

// A date serial number (days since the workbook's epoch, the fraction the
// time of day) as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss" by the
// kind, an elapsed time as hours, minutes and seconds ("255:10:10"). As
// Excel shows it, the serial is rounded to the second first, or to the
// digits of a second the format shows, which then follow the seconds
// ("23:44:51.894"). The 1900 system counts Excel's 1900-02-29, so serials
// from 61 on are days since 1899-12-30; its serials below 1 have no day:
// a date reads "1900-01-00" as Excel shows it, a date-time or time its
// time of day. Negative serials, and serials past 9999-12-31 once rounded,
// are no dates in either system (Excel shows ####) and read as numbers.
QString SerialDateText(double serial, NumberKind kind, bool date1904, int secondDigits = 0);
inline QString SerialDateText(double serial, NumberFormat format, bool date1904)
{
    return SerialDateText(serial, format.kind, date1904, format.secondDigits);
}

// A cell that holds no value: empty, or only characters up to U+0020.
bool IsBlankCell(const QString &text);

// A merged range of cells, from 0, both ends included.
struct CellRange {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// Empties the cells that a merged range covers: only its first cell holds
// the range's value, whatever the file stores in the others. In time by
// the cells held and the ranges, never by the area the ranges cover, so a
// range of a whole column costs what the cells in it cost. False, with
// nothing changed, when the budget cannot hold the work.
bool BlankCoveredCells(CellGrid &grid, const std::vector<CellRange> &merges, MemoryBudget *budget);
bool BlankCoveredCells(std::vector<QStringList> &rows, const std::vector<CellRange> &merges, MemoryBudget *budget);

// The table of a sheet from its rows of cells, row 0 the header: an empty
// header cell is named "F" + its column number from 1; every record is as
// long as the header; the rows after the last one with a value are dropped,
// so formatted blank rows below the data are no records. The table keeps
// the grid, no longer counted by the reading's budget.
SheetTable MakeSheetTable(std::unique_ptr<CellGrid> grid);
// The same from rows of texts; nothing, with the reason in *error, when
// their cells would pass the budget.
std::optional<SheetTable> MakeSheetTable(const std::vector<QStringList> &rows, QString *error, MemoryBudget *budget);

} // namespace excel
