#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace excel {

// One worksheet as a table: the first row names the columns, the rows after
// it are the data, down to the last row that holds a value. Every cell is
// held as the text the sheet shows for it (numbers in their shortest form,
// booleans as 1 and 0, dates as "yyyy-MM-dd", date-times as "yyyy-MM-dd
// HH:mm:ss", times as "HH:mm:ss", each by the cell's number format; empty
// cells, errors and the covered cells of a merged range as "").
struct SheetTable {
    QStringList columns;               // display names, in column order
    std::vector<QStringList> rows;     // each as long as columns

    int recordCount() const { return int(rows.size()); }
    // The column of that display name (the first of equal names), -1 when none.
    int indexOf(const QString &column) const;
    // The cell of the record in the named column; throws std::out_of_range
    // for a record or column that does not exist.
    QString text(int record, const QString &column) const;
};

// Reads Excel workbooks: .xls (BIFF5/BIFF8) and .xlsx, told apart by the
// file's first bytes and not by its name, so an .xlsx renamed .xls reads
// too. Nothing is cached: every call opens the file afresh and closes it.
class WorkbookReader
{
public:
    // The names of the workbook's worksheets in the workbook's order;
    // nothing when the file cannot be read as a workbook, with the reason
    // in *error.
    static std::optional<QStringList> sheetNames(const QString &path, QString *error = nullptr);

    // The named worksheet. A header cell that is empty gets the name
    // "F" + its column number from 1, as the usual workbook providers name
    // such columns. Nothing when the file or the sheet cannot be read.
    static std::optional<SheetTable> readSheet(const QString &path, const QString &sheet, QString *error = nullptr);
};

} // namespace excel
