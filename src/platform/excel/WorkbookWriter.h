#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace excel {

struct ColumnSpec {
    double width = 8.43;   // in characters of the default font
    bool text = false;     // cells keep their text ("@"), e.g. codes with leading zeros
};

// Writes an .xlsx workbook sheet by sheet: a header row in the grey, centred,
// bordered header style and body cells with thin borders. Cells of text
// columns are stored as text; in other columns a plain decimal number is
// stored as a number and everything else as text. Nothing a cell holds is
// ever taken as a formula.
//
// The file itself is written by close(); a failure anywhere before makes
// close() fail too, and errorText() tells why.
class WorkbookWriter
{
public:
    explicit WorkbookWriter(const QString &path);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    // Starts a new sheet with these columns; the writes below go into it.
    bool addSheet(const QString &name, const std::vector<ColumnSpec> &columns);
    bool writeHeader(int column, const QString &text);        // row 0
    bool writeCell(int row, int column, const QString &text);  // rows from 1

    // Writes the file; false when anything failed.
    bool close();

    bool failed() const { return !m_error.isEmpty(); }
    QString errorText() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_error;
    bool fail(const QString &error);
};

// The standard column letters: 1 A, 26 Z, 27 AA, 702 ZZ, 703 AAA; "" below 1.
QString ColumnName(int column);

} // namespace excel
