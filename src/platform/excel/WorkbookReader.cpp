#include "WorkbookReader.h"

#include "CellGrid.h"
#include "MemoryBudget.h"
#include "XlsReader.h"
#include "XlsxWorkbook.h"

#include <QFile>
#include <stdexcept>

namespace excel {

namespace {

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

int SheetTable::indexOf(const QString &column) const { return int(columns.indexOf(column)); }

QString SheetTable::text(int record, const QString &column) const
{
    const int c = indexOf(column);
    if (c < 0)
        throw std::out_of_range("no column " + column.toStdString());
    if (record < 0 || record >= recordCount())
        throw std::out_of_range("no record " + std::to_string(record));
    return rows.cell(size_t(record), c);
}

SheetRows::SheetRows(std::shared_ptr<const CellGrid> grid, int firstRow, int count, qsizetype width)
    : m_grid(std::move(grid)), m_first(firstRow), m_count(size_t(std::max(count, 0))), m_width(width)
{
}

QString SheetRows::cell(size_t record, qsizetype column) const
{
    if (record >= m_count)
        return record - m_count < m_added.size() ? m_added[record - m_count].value(column) : QString();
    return column >= 0 && column < m_width ? m_grid->text(m_first + int(record), int(column)) : QString();
}

QStringList SheetRows::operator[](size_t record) const
{
    if (record >= m_count)
        return m_added.at(record - m_count);
    QStringList cells;
    cells.reserve(m_width);
    for (qsizetype c = 0; c < m_width; ++c)
        cells << m_grid->text(m_first + int(record), int(c));
    return cells;
}

void SheetRows::resize(size_t n)
{
    if (n <= m_count) {
        m_count = n;
        m_added.clear();
    } else {
        m_added.resize(n - m_count);
    }
}

std::unique_ptr<Workbook> Workbook::open(const QString &path, QString *error, OpenFailure *failure)
{
    OpenFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = OpenFailure::Unreadable;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("文件无法打开：") + f.errorString());
        return nullptr;
    }
    // The file is read whole: a file past the budget is refused unread.
    if (f.size() > kMaxReadBytes) {
        SetError(error, OutOfMemoryText());
        *failure = OpenFailure::TooLarge;
        return nullptr;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("文件无法读取：") + f.errorString());
        return nullptr;
    }
    f.close();
    // An OLE2 compound file holds an .xls workbook, a ZIP package an .xlsx one.
    if (bytes.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return XlsWorkbook::open(std::move(bytes), error, failure);
    if (bytes.startsWith(QByteArray("PK\x03\x04", 4)))
        return XlsxWorkbook::open(std::move(bytes), error, failure);
    SetError(error, QStringLiteral("不是可读的 Excel 文件"));
    return nullptr;
}

std::optional<QStringList> WorkbookReader::sheetNames(const QString &path, QString *error)
{
    const std::unique_ptr<Workbook> book = Workbook::open(path, error);
    if (!book)
        return std::nullopt;
    return book->sheetNames();
}

std::optional<SheetTable> WorkbookReader::readSheet(const QString &path, const QString &sheet, QString *error)
{
    const std::unique_ptr<Workbook> book = Workbook::open(path, error);
    if (!book)
        return std::nullopt;
    return book->readSheet(sheet, error);
}

} // namespace excel
