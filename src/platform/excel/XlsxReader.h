#pragma once

#include "WorkbookReader.h"

namespace excel {

// The .xlsx side of WorkbookReader: the workbook's ZIP package through
// libzip, its parts through QXmlStreamReader. Shared and inline strings,
// numbers, booleans (1 and 0, as the .xls side reads them), formulas by
// their cached values, dates and times by the cell's number format
// (built-in or the workbook's own), the 1904 date system, sheets in
// workbook order; cells of errors read as empty.
std::optional<QStringList> XlsxSheetNames(const QString &path, QString *error);
std::optional<SheetTable> XlsxReadSheet(const QString &path, const QString &sheet, QString *error);

} // namespace excel
