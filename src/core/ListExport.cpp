/*
 * Exports a list snapshot to a workbook, or to a CSV file when the workbook cannot be written.
 * ExportList() drives it: it picks a free file name, has the sheets written block by block, and on
 * failure logs the error and starts again with the CSV. Both writers take their header and row
 * cells from the same functions, so line breaks and missing cells are treated alike. Formula
 * guarding is applied here on the CSV path only.
 */
#include "ListExport.h"

#include "ErrorLog.h"
#include "NumberText.h"

#include "platform/excel/WorkbookWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void Report(const std::function<void(const QString &)> &f, const QString &text)
{
    if (f)
        f(text);
}

void Call(const std::function<void()> &f)
{
    if (f)
        f();
}

QString OneLine(QString text)
{
    // Each character is replaced separately, so a CR LF pair becomes two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool LooksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text[0];
    if (first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-')
        && first != QLatin1Char('@') && first != QLatin1Char('\t') && first != QLatin1Char('\r'))
        return false;
    // A sign can also start an ordinary number, so text that ParsePlainNumber accepts is left
    // unguarded.
    return !ParsePlainNumber(text, nullptr);
}

QString GuardFormula(const QString &text)
{
    // =1+1 becomes '=1+1, which no longer starts with the character that makes it a formula.
    return LooksLikeFormula(text) ? QLatin1Char('\'') + text : text;
}

} // namespace

QString ExcelColumnName(int n)
{
    return excel::ColumnName(n);
}

bool IsTextColumn(const QString &caption)
{
    static const QStringList words{
        QStringLiteral("编号"),     QStringLiteral("房号"),     QStringLiteral("名称"), QStringLiteral("条码"),
        QStringLiteral("规格"),     QStringLiteral("单号"),     QStringLiteral("身份证号"),
        QStringLiteral("证件号码"), QStringLiteral("号码"),     QStringLiteral("工号"), QStringLiteral("型号"),
        QStringLiteral("描述"),     QStringLiteral("属性"),     QStringLiteral("电话"),
    };
    // A word may stand anywhere in the caption, so 客户编号 matches through 编号.
    for (const QString &word : words)
        if (caption.contains(word))
            return true;
    return false;
}

int ExcelColumnWidth(int pixelWidth)
{
    // Integer division drops the remainder: 100 and 109 pixels both give 14.
    return pixelWidth / 10 + 4;
}

QStringList ExportHeaderCells(const ListSnapshot &list)
{
    QStringList cells;
    for (const auto &column : list.columns)
        cells << OneLine(column.caption);
    // Excel can mistake a text file that starts with ID for a SYLK file. Only an exact ID in the
    // first column is changed.
    if (!cells.isEmpty() && cells[0] == QLatin1String("ID"))
        cells[0] = QStringLiteral("[ID]");
    return cells;
}

QStringList ExportRowCells(const ListSnapshot &list, int row)
{
    const QStringList &source = list.rows[row].cells;
    QStringList cells;
    // The column list sets the length: a short row is padded with empty cells and surplus cells
    // are dropped, so cells stay under their headers.
    for (int j = 0; j < list.columns.size(); ++j)
        cells << (j < source.size() ? OneLine(source[j]) : QString());
    return cells;
}

QVector<int> ExportedRows(const ListSnapshot &list)
{
    // Ticks narrow the export only if at least one is set; a list with check boxes but no tick is
    // exported whole.
    bool ticked = false;
    if (list.hasCheckBoxes)
        for (const auto &row : list.rows)
            ticked = ticked || row.checked;
    QVector<int> rows;
    for (int i = 0; i < list.rows.size(); ++i)
        if (!ticked || list.rows[i].checked)
            rows << i;
    return rows;
}

QVector<SheetBlock> SheetBlocks(int rowCount, int rowsPerSheet)
{
    QVector<SheetBlock> blocks;
    // One line of each sheet goes to the header. With 1001 lines a sheet, 2500 rows give {0,1000},
    // {1000,1000} and {2000,500}. The minimum of 1 keeps the loop below advancing when
    // rowsPerSheet is 1 or less.
    const int perSheet = std::max(1, rowsPerSheet - 1);
    if (rowCount <= 0)
        return blocks;
    for (int first = 0; first < rowCount; first += perSheet)
        blocks.append({first, std::min(perSheet, rowCount - first)});
    return blocks;
}

QString CsvCell(const QString &text)
{
    // The guard runs before the quoting because it looks at the first character, which after
    // wrapping would be a quote mark.
    QString cell = GuardFormula(OneLine(text));
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QString CsvHeaderCell(const QString &text)
{
    return GuardFormula(text);
}

QStringList CsvLines(const ListSnapshot &list)
{
    QStringList lines;
    QString header;
    for (const QString &caption : ExportHeaderCells(list))
        header += CsvHeaderCell(caption) + QLatin1Char(',');
    lines << header;
    for (int row : ExportedRows(list)) {
        QString line;
        for (const QString &cell : ExportRowCells(list, row))
            line += CsvCell(cell) + QLatin1Char(',');
        lines << line;
    }
    return lines;
}

QString NextFreeFileName(const QString &folder, const QString &stem, const QString &suffix)
{
    const QString base = folder + QLatin1Char('/') + stem;
    QString path = base + suffix;
    // The plain name is tried first, then the stem with 1, 2 and so on before the suffix.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = base + QString::number(n) + suffix;
    return path;
}

bool WriteListWorkbook(const ListSnapshot &list, const QString &path, int rowsPerSheet,
                       const ExportProgress &progress, QString *error)
{
    std::vector<excel::ColumnSpec> columns;
    for (const auto &column : list.columns)
        columns.push_back({double(ExcelColumnWidth(column.pixelWidth)), IsTextColumn(column.caption)});
    const QStringList header = ExportHeaderCells(list);

    // Same rule as in ExportedRows, worked out here because the loop below walks the unticked rows
    // as well, to report progress.
    bool ticked = false;
    if (list.hasCheckBoxes)
        for (const auto &row : list.rows)
            ticked = ticked || row.checked;

    excel::WorkbookWriter writer(path);
    // Blocks are cut over all rows, so a sheet can hold fewer lines than its block when some rows
    // are unticked.
    const QVector<SheetBlock> blocks = SheetBlocks(int(list.rows.size()), rowsPerSheet);
    for (int k = 0; k < blocks.size() && !writer.failed(); ++k) {
        writer.addSheet(QStringLiteral("数据表") + QString::number(k + 1), columns);
        for (int j = 0; j < header.size(); ++j)
            writer.writeHeader(j, header[j]);
        int line = 1;
        const SheetBlock &block = blocks[k];
        for (int row = block.first; row < block.first + block.count && !writer.failed(); ++row) {
            if (!ticked || list.rows[row].checked) {
                const QStringList cells = ExportRowCells(list, row);
                for (int j = 0; j < cells.size(); ++j)
                    writer.writeCell(line, j, cells[j]);
                // Moves on only for written rows, so skipped ones leave no gaps in the sheet.
                ++line;
            }
            // Called for skipped rows too, to match the row total that ExportList() passes to
            // progress.start.
            Call(progress.step);
        }
        if (k == blocks.size() - 1)
            Report(progress.text, QStringLiteral("正在处理Excel，请稍候......"));
    }
    const bool written = writer.close();
    if (!written && error)
        *error = writer.errorText();
    return written;
}

bool WriteListCsv(const ListSnapshot &list, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The leading byte order mark lets Excel recognise the text as UTF-8.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + CsvLines(list).join(QStringLiteral("\r\n")).toUtf8()
                             + QByteArray("\r\n");
    // flush() belongs to the test because write() may only fill the buffer, and a full disk would
    // then show up later.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // The text is fetched before close(), which resets the error string.
    if (!written && error)
        *error = file.errorString();
    file.close();
    if (!written)
        QFile::remove(path);
    return written;
}

ExportOutcome ExportList(const ListSnapshot &list, const QString &dataDir, const ExportProgress &progress,
                         int rowsPerSheet)
{
    ExportOutcome outcome;
    const int n = int(list.rows.size());
    // An empty list ends here with the default outcome, before any callback or file.
    if (n == 0)
        return outcome;

    if (progress.start)
        progress.start(n);
    const QString folder = dataDir + QStringLiteral("/Export");
    QString error;
    bool written = false;
    QString path;
    if (QDir().mkpath(folder)) {
        path = NextFreeFileName(folder, QStringLiteral("导出数据"), QStringLiteral(".xlsx"));
        written = WriteListWorkbook(list, path, rowsPerSheet, progress, &error);
    } else {
        error = QStringLiteral("无法创建文件夹：") + folder;
    }
    Report(progress.text, QStringLiteral("正在处理数据，请稍候......"));
    Call(progress.finish);
    if (written) {
        outcome.kind = ExportOutcome::Workbook;
        outcome.path = path;
        return outcome;
    }

    AppendErrorLog(dataDir + QStringLiteral("/ErrorLog"), QDate::currentDate(),
                   ErrorLogEntry(QDateTime::currentDateTime(), 90000, error));
    // The workbook's error stays in the outcome even when the CSV succeeds; it is replaced only if
    // the CSV fails as well.
    outcome.error = error;
    // finish was already called for the workbook, so progress is started a second time.
    if (progress.start)
        progress.start(n);
    // The CSV goes into dataDir itself, so it does not depend on the Export folder, whose creation
    // may be what failed.
    path = NextFreeFileName(dataDir, QStringLiteral("导出数据"), QStringLiteral(".csv"));
    QString csvError;
    const bool csvWritten = WriteListCsv(list, path, &csvError);
    Report(progress.text, QStringLiteral("正在处理数据，请稍候......"));
    Call(progress.finish);
    if (csvWritten) {
        outcome.kind = ExportOutcome::Csv;
        outcome.path = path;
    } else {
        outcome.kind = ExportOutcome::Failed;
        outcome.error = csvError;
    }
    return outcome;
}
