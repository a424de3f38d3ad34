#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace excel {

class CellGrid;

// The records of a sheet, each as long as the header. The cells are held
// as the reader packed them (numbers as numbers, texts once), and a cell's
// text is made when it is asked for; copies share the cells. Records can
// be added as texts, as tables made by hand are.
class SheetRows
{
public:
    SheetRows() = default;
    SheetRows(std::shared_ptr<const CellGrid> grid, int firstRow, int count, qsizetype width);

    size_t size() const { return m_count + m_added.size(); }
    bool empty() const { return size() == 0; }
    // The text of one cell; empty past the record's end.
    QString cell(size_t record, qsizetype column) const;
    // A record's texts, made as they are asked for.
    QStringList operator[](size_t record) const;
    QStringList at(size_t record) const { return (*this)[record]; }
    QStringList front() const { return (*this)[0]; }
    QStringList back() const { return (*this)[size() - 1]; }
    void push_back(QStringList record) { m_added.push_back(std::move(record)); }
    // The first n records (empty ones added past the end).
    void resize(size_t n);

private:
    std::shared_ptr<const CellGrid> m_grid;
    int m_first = 0;
    size_t m_count = 0;
    qsizetype m_width = 0;
    std::vector<QStringList> m_added;
};

// One worksheet as a table: the first row names the columns, the rows after
// it are the data, down to the last row that holds a value. Every cell is
// read as the text the sheet shows for it (numbers in their shortest form,
// booleans as 1 and 0, dates as "yyyy-MM-dd", date-times as "yyyy-MM-dd
// HH:mm:ss", times as "HH:mm:ss", elapsed times as "255:10:10", each by the
// cell's number format and rounded as it shows them, with the digits of a
// second it shows after the seconds; formulas by the value the file stores
// as their last result; empty cells, errors and the covered cells of a
// merged range as "").
struct SheetTable {
    QStringList columns;   // display names, in column order
    SheetRows rows;

    int recordCount() const { return int(rows.size()); }
    // The column of that display name (the first of equal names), -1 when none.
    int indexOf(const QString &column) const;
    // The cell of the record in the named column; throws std::out_of_range
    // for a record or column that does not exist.
    QString text(int record, const QString &column) const;
};

// Why a workbook could not be opened, for the window that tells the
// operator: only the plain case needs no more than "the file is wrong".
enum class OpenFailure {
    None,
    Unreadable,          // no workbook, or one too damaged to read
    PasswordProtected,   // encrypted: only Excel with the password opens it
    TooLarge,            // past the bounds a workbook of this size can have, or the memory budget
};

// An Excel workbook opened once: .xls (BIFF5/BIFF8 in a compound file) or
// .xlsx, told apart by the file's first bytes and not by its name, so an
// .xlsx renamed .xls reads too. The file is read into memory when it is
// opened and not touched after, so its sheet list and its sheets come from
// the same version of the file.
class Workbook
{
public:
    virtual ~Workbook() = default;

    // Nothing when the file cannot be read as a workbook, with the reason
    // in *error and its kind in *failure.
    static std::unique_ptr<Workbook> open(const QString &path, QString *error = nullptr,
                                          OpenFailure *failure = nullptr);

    // The names of the workbook's worksheets in the workbook's order
    // (chart, macro and module sheets are no worksheets).
    virtual QStringList sheetNames() const = 0;

    // The named worksheet. A header cell that is empty gets the name
    // "F" + its column number from 1, as the usual workbook providers name
    // such columns. Nothing when the sheet cannot be read, with the reason
    // in *error.
    virtual std::optional<SheetTable> readSheet(const QString &sheet, QString *error = nullptr) = 0;

protected:
    Workbook() = default;
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
};

// One call, one opening: for callers that want the list or one sheet only.
class WorkbookReader
{
public:
    static std::optional<QStringList> sheetNames(const QString &path, QString *error = nullptr);
    static std::optional<SheetTable> readSheet(const QString &path, const QString &sheet, QString *error = nullptr);
};

} // namespace excel
