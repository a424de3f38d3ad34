#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace excel {

struct SheetTable;

// What a cell's number format makes of its number.
enum class NumberKind { Number, Date, DateTime, Time };

// A number as the reader shows it: whole numbers below 1e15 without a
// decimal point, everything else in at most 15 significant digits (3.5,
// 0.35, 1e-07).
QString NumberCellText(double value);

// The kind of a number format code (the first section decides): codes with
// year, day or month letters show dates, with hour or second letters (or
// minutes next to them, or elapsed [h]) times. Quoted text, escaped
// characters and [colour]/[$-804] brackets do not count, so
// yyyy"年"m"月"d"日" is a date and 0.00"m" a number.
NumberKind FormatCodeKind(const QString &code);

// The kind of one of the workbook formats built into Excel, by number.
NumberKind BuiltInFormatKind(int id);

// A date serial number (days since the workbook's epoch, the fraction the
// time of day, rounded to the second) as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"
// or "HH:mm:ss" by the kind. The 1900 system counts Excel's 1900-02-29,
// so serials from 61 on are days since 1899-12-30.
QString SerialDateText(double serial, NumberKind kind, bool date1904);

// A cell that holds no value: empty, or only characters up to U+0020.
bool IsBlankCell(const QString &text);

// The table of a sheet from its rows of cells, row 0 the header: an empty
// header cell is named "F" + its column number from 1; every record is as
// long as the header; the rows after the last one with a value are dropped,
// so formatted blank rows below the data are no records.
SheetTable MakeSheetTable(std::vector<QStringList> rows);

} // namespace excel
