#include "ListExportView.h"

#include "MessageBoxes.h"
#include "ProgressWindow.h"

#include "core/SessionState.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTreeWidget>
#include <QUrl>

ListSnapshot SnapshotOf(const QTreeWidget *list)
{
    ListSnapshot snapshot;
    int columns = list->columnCount();
    while (columns > 0 && list->isColumnHidden(columns - 1))
        --columns;
    const QTreeWidgetItem *header = list->headerItem();
    for (int j = 0; j < columns; ++j)
        snapshot.columns.append({header ? header->text(j) : QString(), list->columnWidth(j)});

    const int all = list->columnCount();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        ListSnapshot::Row row;
        for (int j = 0; j < all; ++j)
            row.cells << item->text(j);
        const QVariant state = item->data(0, Qt::CheckStateRole);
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

ExportOutcome ExportListViewToExcel(QTreeWidget *list, const ExportProgress &progress)
{
    if (!list)
        return ExportOutcome();
    const ExportOutcome outcome = ExportList(SnapshotOf(list), Session().AppDir, progress);
    if ((outcome.kind == ExportOutcome::Workbook || outcome.kind == ExportOutcome::Csv)
        && !qEnvironmentVariableIsSet("LANLI_NO_OPEN"))
        QDesktopServices::openUrl(QUrl::fromLocalFile(outcome.path));
    return outcome;
}

ExportOutcome ExportToExcel(QTreeWidget *list, const ExportProgress &progress)
{
    const ExportOutcome outcome = ExportListViewToExcel(list, progress);
    if (outcome.kind == ExportOutcome::Failed)
        ShowInfo(outcome.error);
    return outcome;
}
