#include "XlsReader.h"

#include "CellTexts.h"

#include <QFile>
#include <freexl.h>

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
    case FREEXL_CELL_DOUBLE:
        return NumberCellText(cell.value.double_value);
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

bool Opened(const Handle &h, QString *error)
{
    if (!h.ok())
        SetError(error, QStringLiteral("不是可读的 Excel 文件（%1）").arg(h.rc()));
    return h.ok();
}

} // namespace

std::optional<QStringList> XlsSheetNames(const QString &path, QString *error)
{
    const Handle h(path);
    if (!Opened(h, error))
        return std::nullopt;
    return Names(h, error);
}

std::optional<SheetTable> XlsReadSheet(const QString &path, const QString &sheet, QString *error)
{
    const Handle h(path);
    if (!Opened(h, error))
        return std::nullopt;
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
    std::vector<QStringList> rows;
    rows.reserve(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QStringList cells;
        cells.reserve(colCount);
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(h.get(), r, c, &cell) != FREEXL_OK) {
                SetError(error, QStringLiteral("无法读取工作表【%1】第%2行").arg(sheet).arg(r + 1));
                return std::nullopt;
            }
            cells << CellText(cell);
        }
        rows.push_back(std::move(cells));
    }
    return MakeSheetTable(std::move(rows));
}

} // namespace excel
