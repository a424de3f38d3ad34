#pragma once

#include "WorkbookReader.h"

namespace excel {

// The .xls side of WorkbookReader: BIFF5/BIFF8 workbooks in an OLE2
// compound file, through freexl, which also tells dates by their formats.
std::optional<QStringList> XlsSheetNames(const QString &path, QString *error);
std::optional<SheetTable> XlsReadSheet(const QString &path, const QString &sheet, QString *error);

} // namespace excel
