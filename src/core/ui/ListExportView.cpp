/*
 * Copies a tree view into a plain snapshot and gives that to the exporter with the application
 * folder and a set of progress callbacks. The two export functions are layers over this: the inner
 * one opens the written file, the outer one also reports a failure.
 */
#include "ListExportView.h"

#include "MessageBoxes.h"
#include "ProgressWindow.h"

#include "core/SessionState.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTreeView>
#include <QUrl>

ListSnapshot SnapshotOf(const QTreeView *list)
{
    ListSnapshot snapshot;
    const QAbstractItemModel *model = list ? list->model() : nullptr;
    if (!model)
        return snapshot;
    const int all = model->columnCount();
    // Only the trailing run of hidden columns is cut: of five columns with 1, 3 and 4 hidden, the
    // count stops at 3 and column 1 stays in.
    int columns = all;
    while (columns > 0 && list->isColumnHidden(columns - 1))
        --columns;
    for (int j = 0; j < columns; ++j)
        snapshot.columns.append({model->headerData(j, Qt::Horizontal).toString(), list->columnWidth(j)});

    for (int i = 0; i < model->rowCount(); ++i) {
        ListSnapshot::Row row;
        for (int j = 0; j < all; ++j)
            row.cells << model->index(i, j).data().toString();
        // A model that gives no check state in column 0 leaves hasCheckBoxes false; a partly
        // checked row counts as unchecked.
        const QVariant state = model->index(i, 0).data(Qt::CheckStateRole);
        if (state.isValid()) {
            snapshot.hasCheckBoxes = true;
            row.checked = state.toInt() == Qt::Checked;
        }
        snapshot.rows.append(row);
    }
    return snapshot;
}

ExportProgress ProgressWindowReports()
{
    ExportProgress progress;
    // Each callback looks the window up anew instead of capturing it, so none holds a pointer that
    // could outlive it.
    progress.start = [](int maximum) {
        if (ProgressWindow *window = ProgressWindow::instance())
            window->start(maximum);
    };
    progress.step = [] {
        if (ProgressWindow *window = ProgressWindow::instance())
            window->step();
    };
    progress.text = [](const QString &text) {
        if (ProgressWindow *window = ProgressWindow::instance())
            window->setText(text);
    };
    progress.finish = [] {
        if (ProgressWindow *window = ProgressWindow::instance())
            window->finish();
    };
    return progress;
}

ExportOutcome ExportListViewToExcel(QTreeView *list, const ExportProgress &progress)
{
    if (!list)
        return ExportOutcome();
    const ExportOutcome outcome = ExportList(SnapshotOf(list), Session().AppDir, progress);
    if ((outcome.kind == ExportOutcome::Workbook || outcome.kind == ExportOutcome::Csv)
        && !qEnvironmentVariableIsSet("LANLI_NO_OPEN"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(outcome.path));
    return outcome;
}

ExportOutcome ExportToExcel(QTreeView *list, const ExportProgress &progress)
{
    const ExportOutcome outcome = ExportListViewToExcel(list, progress);
    if (outcome.kind == ExportOutcome::Failed)
        ShowInfo(outcome.error);
    return outcome;
}
