#pragma once

#include "CellTexts.h"
#include "WorkbookReader.h"

#include <QByteArray>
#include <QStringDecoder>
#include <memory>

namespace excel {

class SharedStrings;

// The .xls side of Workbook: the BIFF8 (Excel 97 and later) or BIFF5/7
// (Excel 5 and 95) workbook stream of a compound file, read record by
// record. Numbers, texts, booleans (1 and 0) and the values that formula
// cells store as their last result; dates and times by the cell's number
// format, the 1904 date system; BIFF5 texts in the workbook's code page
// (Windows-1252 when it names none); error cells, and the covered cells of
// a merged range, read as empty. An encrypted workbook is refused as such.
class XlsWorkbook final : public Workbook
{
public:
    static std::unique_ptr<Workbook> open(QByteArray file, QString *error, OpenFailure *failure);

    QStringList sheetNames() const override;
    std::optional<SheetTable> readSheet(const QString &sheet, QString *error = nullptr) override;

private:
    struct Sheet {
        QString name;
        qsizetype offset = -1;   // of its BOF in the stream
    };

    XlsWorkbook() = default;
    bool readGlobals(QString *error, OpenFailure *failure, MemoryBudget *budget);
    QString decode(const char *bytes, qsizetype size);

    QByteArray m_file;                   // when the stream is a view of it
    QByteArray m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    QStringDecoder m_codePage;
    std::vector<NumberFormat> m_xfFormats;   // by cell format index
    std::shared_ptr<SharedStrings> m_strings;   // the shared strings (BIFF8)
    std::vector<Sheet> m_sheets;         // worksheets only
    qint64 m_heldBytes = 0;              // the stream and the strings, between readings
};

} // namespace excel
