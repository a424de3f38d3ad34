#pragma once

#include "ImportLayouts.h"
#include "ImportRun.h"
#include "platform/excel/WorkbookReader.h"

#include <QDate>
#include <optional>

// Reads the sheet's data rows into bills and saves each one as a new bill
// with one AA_EditBill request. A bill's first row says in "*明细行数" how
// many rows it has and carries its header; each of its rows is one line.
// Quantities and amounts are computed here (a water fee's 实用 from its
// readings, the amount to the account set's decimals). Saved bills list
// "导入成功！第(n)笔收据！" and, with SmsSendType AfterSave, queue their SMS. Every
// refusal names the sheet row and why: a refused or failed save lists
// "导入失败！第【n】笔收据！第r行：" with the server's reason, a number cell
// that is no number or a 开单日期 without a date refuses its bill with the
// column and the text, and so does a last bill that the sheet ends inside;
// a refused bill is not sent. The mapping holds the keys of BillImportKeys
// in their order: its first two rows are read by place. Between two bills
// `cancelled` may stop the run; the bills saved before stay saved. The
// errors go to the error log as one entry. Needs a logged-in session.
ImportOutcome ImportBillRows(const excel::SheetTable &sheet, const ImportMapping &mapping,
                             const ImportProgress &progress = {}, const ImportCancelled &cancelled = {});

// The 开单日期 of a cell: "yyyy-MM-dd" for a day, "yyyy-MM-dd hh:mm:ss" for
// a day with a time; today for an empty cell or one that is no date.
// Nothing for a time alone: a bill dated "08:30:00" would fall out of every
// date range and be numbered by today.
std::optional<QString> ImportDateText(const QString &cell, const QDate &today);

// The header column list of an imported bill (34 columns).
QString ImportBillColumns();
