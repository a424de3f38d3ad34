#pragma once

#include "ImportLayouts.h"
#include "ImportRun.h"
#include "platform/excel/WorkbookReader.h"

#include <QJsonArray>
#include <array>

// Sends every data row of the sheet as one AA_InputData request: header
// [ImportKind, mapped-key count, sheet row number, OperatorId], the mapped
// keys as shown (with their "*") and the row's trimmed cells of their
// columns. Unmapped keys are not sent. Sheet rows count from 2, the row
// below the column names. A refused row lists "导入失败！行(r)" with the
// server's text, a failed call "导入失败！行【r】"; neither stops the run.
// Between two rows `cancelled` may stop it. The errors go to the error log
// as one entry. Needs a logged-in session.
ImportOutcome ImportCustomerRows(const excel::SheetTable &sheet, const ImportMapping &mapping, int importKind,
                                 const ImportProgress &progress = {}, const ImportCancelled &cancelled = {});

// The three arrays of one row's AA_InputData: [ImportKind, n, r,
// OperatorId], the n mapped keys, their trimmed cells of the record.
// Throws std::out_of_range for a record or column the sheet lacks.
std::array<QJsonArray, 3> CustomerRowRequest(const excel::SheetTable &sheet, int record, const ImportMapping &mapping,
                                             int importKind, int sheetRow, int operatorId);
