#include "WorkbookReader.h"

#include "XlsReader.h"
#include "XlsxReader.h"

#include <QFile>
#include <stdexcept>

namespace excel {

namespace {

enum class Format { Unknown, Xls, Xlsx };

// An OLE2 compound file holds an .xls workbook, a ZIP package an .xlsx one.
Format Sniff(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("文件无法打开：") + f.errorString();
        return Format::Unknown;
    }
    const QByteArray head = f.read(8);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Format::Xls;
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return Format::Xlsx;
    if (error)
        *error = QStringLiteral("不是可读的 Excel 文件");
    return Format::Unknown;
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
    switch (Sniff(path, error)) {
    case Format::Xls:
        return XlsSheetNames(path, error);
    case Format::Xlsx:
        return XlsxSheetNames(path, error);
    case Format::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<SheetTable> WorkbookReader::readSheet(const QString &path, const QString &sheet, QString *error)
{
    switch (Sniff(path, error)) {
    case Format::Xls:
        return XlsReadSheet(path, sheet, error);
    case Format::Xlsx:
        return XlsxReadSheet(path, sheet, error);
    case Format::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace excel
