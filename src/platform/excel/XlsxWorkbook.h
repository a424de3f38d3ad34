#pragma once

#include "CellTexts.h"
#include "WorkbookReader.h"

#include <QByteArray>
#include <memory>

namespace excel {

// The .xlsx side of Workbook: the workbook's ZIP package (ZipPackage),
// its small parts through QXmlStreamReader, its sheets and shared strings
// as they inflate (XlsxSheetReader, XlsxSharedParts). Part names are found as OPC names
// are meant: without case, with "\" taken for "/". Shared and inline
// strings, numbers, booleans (1 and 0, as the .xls side reads them),
// formulas by their cached values, dates and times by the cell's number
// format (built-in or the workbook's own), the 1904 date system, sheets in
// workbook order; cells of errors, and the covered cells of a merged range,
// read as empty. Parts are read in the encoding their byte-order mark or
// declaration names, and refused when their bytes do not keep to it; one
// with a document type declaration is refused. A
// part may inflate to a bounded multiple of the package's size, and a cell
// must lie on the sheet's grid: what passes either is refused with the
// reason. What a reading holds is taken from a MemoryBudget.
class XlsxWorkbook final : public Workbook
{
public:
    static std::unique_ptr<Workbook> open(QByteArray file, QString *error, OpenFailure *failure);
    ~XlsxWorkbook() override;

    QStringList sheetNames() const override;
    std::optional<SheetTable> readSheet(const QString &sheet, QString *error = nullptr) override;

    // The most a part of a package of that many bytes may inflate to.
    static qint64 partLimit(qint64 packageBytes);

private:
    struct State;
    explicit XlsxWorkbook(std::unique_ptr<State> state);
    std::unique_ptr<State> d;
};

} // namespace excel
