#pragma once

#include "core/ListExport.h"

class QTreeView;

// The 导出Excel command of the list windows. A list view is a tree in report
// style whose column 0 carries the row's check box; the rows are exported
// from its model in the order shown. Hidden columns after the last visible
// one are not exported.

// What the list shows: the columns up to the last visible one, their header
// captions and widths, every row's texts and check state.
ListSnapshot SnapshotOf(const QTreeView *list);

// The export's reports to the progress window of the process; they do nothing
// while no such window exists.
ExportProgress ProgressWindowReports();

// Exports the checked rows (all rows when none is checked) into
// AppDir/Export/导出数据[N].xlsx, or AppDir/导出数据[N].csv when the workbook
// cannot be written, and opens the file with the desktop's default
// application (not when the environment variable LANLI_NO_OPEN is set).
// Shows nothing; the outcome tells what was written.
ExportOutcome ExportListViewToExcel(QTreeView *list, const ExportProgress &progress = ProgressWindowReports());

// The same, and a failure of the CSV stand-in too is shown in the
// information box.
ExportOutcome ExportToExcel(QTreeView *list, const ExportProgress &progress = ProgressWindowReports());
