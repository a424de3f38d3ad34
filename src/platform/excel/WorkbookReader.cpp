#include "WorkbookReader.h"

#include <QFile>
#include <cmath>
#include <freexl.h>
#include <stdexcept>

namespace excel {

namespace {

// Owns one freexl handle for the length of a call.
class Handle
{
public:
    explicit Handle(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_rc = freexl_open(name.constData(), &m_handle);
    }
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    bool ok() const { return m_rc == FREEXL_OK && m_handle; }
    int rc() const { return m_rc; }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
    int m_rc = FREEXL_OK;
};

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString CellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double v = cell.value.double_value;
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 15);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return QString();
    }
}

std::optional<QStringList> Names(const Handle &h, QString *error)
{
    unsigned int count = 0;
    if (freexl_get_info(h.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        SetError(error, QStringLiteral("无法读取工作表列表"));
        return std::nullopt;
    }
    QStringList names;
    for (unsigned short i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h.get(), i, &name) != FREEXL_OK) {
            SetError(error, QStringLiteral("无法读取工作表列表"));
            return std::nullopt;
        }
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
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
    return rows[size_t(record)].at(c);
}

std::optional<QStringList> WorkbookReader::sheetNames(const QString &path, QString *error)
{
    const Handle h(path);
    if (!h.ok()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(h.rc()));
        return std::nullopt;
    }
    return Names(h, error);
}

std::optional<SheetTable> WorkbookReader::readSheet(const QString &path, const QString &sheet, QString *error)
{
    const Handle h(path);
    if (!h.ok()) {
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(h.rc()));
        return std::nullopt;
    }
    const std::optional<QStringList> names = Names(h, error);
    if (!names)
        return std::nullopt;
    const int index = int(names->indexOf(sheet));
    if (index < 0) {
        SetError(error, QStringLiteral("工作表【%1】不存在").arg(sheet));
        return std::nullopt;
    }
    unsigned int rowCount = 0;
    unsigned short colCount = 0;
    if (freexl_select_active_worksheet(h.get(), static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(h.get(), &rowCount, &colCount) != FREEXL_OK) {
        SetError(error, QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    SheetTable table;
    auto readRow = [&](unsigned int row) -> std::optional<QStringList> {
        QStringList cells;
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(h.get(), row, c, &cell) != FREEXL_OK)
                return std::nullopt;
            cells << CellText(cell);
        }
        return cells;
    };
    if (rowCount == 0)
        return table;
    const std::optional<QStringList> header = readRow(0);
    if (!header) {
        SetError(error, QStringLiteral("无法读取工作表【%1】").arg(sheet));
        return std::nullopt;
    }
    for (int c = 0; c < header->size(); ++c)
        table.columns << (header->at(c).isEmpty() ? QStringLiteral("F%1").arg(c + 1) : header->at(c));
    for (unsigned int r = 1; r < rowCount; ++r) {
        std::optional<QStringList> cells = readRow(r);
        if (!cells) {
            SetError(error, QStringLiteral("无法读取工作表【%1】第%2行").arg(sheet).arg(r + 1));
            return std::nullopt;
        }
        table.rows.push_back(std::move(*cells));
    }
    return table;
}

} // namespace excel
