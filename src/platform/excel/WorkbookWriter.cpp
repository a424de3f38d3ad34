#include "WorkbookWriter.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QRegularExpression>

namespace excel {

namespace {

constexpr lxw_color_t kHeaderGrey = 0x808080;

// A number Excel would show as typed: no leading zeros, no exponent, at most
// 15 significant digits. Anything else stays text so that nothing is lost.
bool IsPlainNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return false;
    int significant = 0;
    bool started = false;
    for (QChar c : text) {
        if (!c.isDigit())
            continue;
        started = started || c != QLatin1Char('0');
        if (started)
            ++significant;
    }
    return significant <= 15;
}

} // namespace

struct WorkbookWriter::Impl {
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *header = nullptr;
    lxw_format *body = nullptr;
    lxw_format *bodyText = nullptr;
    lxw_format *columnText = nullptr;
    std::vector<ColumnSpec> columns;
    QString path;
};

WorkbookWriter::WorkbookWriter(const QString &path) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = path;
    const QByteArray file = path.toUtf8();
    m_impl->workbook = workbook_new(file.constData());
    if (!m_impl->workbook) {
        fail(QStringLiteral("无法创建工作簿"));
        return;
    }
    lxw_workbook *wb = m_impl->workbook;
    m_impl->header = workbook_add_format(wb);
    format_set_align(m_impl->header, LXW_ALIGN_CENTER);
    format_set_align(m_impl->header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_pattern(m_impl->header, LXW_PATTERN_SOLID);
    format_set_bg_color(m_impl->header, kHeaderGrey);
    format_set_border(m_impl->header, LXW_BORDER_THIN);

    m_impl->body = workbook_add_format(wb);
    format_set_border(m_impl->body, LXW_BORDER_THIN);

    m_impl->bodyText = workbook_add_format(wb);
    format_set_border(m_impl->bodyText, LXW_BORDER_THIN);
    format_set_num_format(m_impl->bodyText, "@");

    m_impl->columnText = workbook_add_format(wb);
    format_set_num_format(m_impl->columnText, "@");
}

WorkbookWriter::~WorkbookWriter()
{
    if (m_impl->workbook)
        workbook_close(m_impl->workbook);
}

bool WorkbookWriter::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool WorkbookWriter::addSheet(const QString &name, const std::vector<ColumnSpec> &columns)
{
    if (failed())
        return false;
    const QByteArray utf8 = name.toUtf8();
    const lxw_error valid = workbook_validate_sheet_name(m_impl->workbook, utf8.constData());
    if (valid != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(valid)));
    m_impl->sheet = workbook_add_worksheet(m_impl->workbook, utf8.constData());
    if (!m_impl->sheet)
        return fail(QStringLiteral("无法添加工作表：") + name);
    m_impl->columns = columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto col = lxw_col_t(i);
        const lxw_error e = worksheet_set_column(m_impl->sheet, col, col, columns[i].width,
                                                 columns[i].text ? m_impl->columnText : nullptr);
        if (e != LXW_NO_ERROR)
            return fail(QString::fromUtf8(lxw_strerror(e)));
    }
    return true;
}

bool WorkbookWriter::writeHeader(int column, const QString &text)
{
    if (failed())
        return false;
    if (!m_impl->sheet || column < 0)
        return fail(QStringLiteral("没有工作表"));
    const QByteArray utf8 = text.toUtf8();
    const lxw_error e = text.isEmpty()
                            ? worksheet_write_blank(m_impl->sheet, 0, lxw_col_t(column), m_impl->header)
                            : worksheet_write_string(m_impl->sheet, 0, lxw_col_t(column), utf8.constData(),
                                                     m_impl->header);
    if (e != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(e)));
    return true;
}

bool WorkbookWriter::writeCell(int row, int column, const QString &text)
{
    if (failed())
        return false;
    if (!m_impl->sheet || row < 1 || column < 0)
        return fail(QStringLiteral("没有工作表"));
    const bool textColumn = std::size_t(column) < m_impl->columns.size() && m_impl->columns[std::size_t(column)].text;
    lxw_format *format = textColumn ? m_impl->bodyText : m_impl->body;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    lxw_error e;
    if (text.isEmpty()) {
        e = worksheet_write_blank(m_impl->sheet, r, c, format);
    } else if (!textColumn && IsPlainNumber(text)) {
        e = worksheet_write_number(m_impl->sheet, r, c, text.toDouble(), format);
    } else {
        const QByteArray utf8 = text.toUtf8();
        e = worksheet_write_string(m_impl->sheet, r, c, utf8.constData(), format);
    }
    if (e != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(e)));
    return true;
}

bool WorkbookWriter::close()
{
    if (!m_impl->workbook)
        return false;
    const lxw_error e = workbook_close(m_impl->workbook);
    m_impl->workbook = nullptr;
    if (e != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(e)));
    if (failed()) {
        // A half-written workbook must not pass for the export.
        QFile::remove(m_impl->path);
        return false;
    }
    return true;
}

QString ColumnName(int column)
{
    QString name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.prepend(QLatin1Char(char('A' + digit)));
        column = (column - 1) / 26;
    }
    return name;
}

} // namespace excel
