#include "ListExportView.h"

#include "MessageBoxes.h"
#include "ProgressWindow.h"

#include "core/SessionState.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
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

QString ExportDoneText(const ExportOutcome &outcome)
{
    const QString where = QDir::toNativeSeparators(outcome.path);
    switch (outcome.kind) {
    case ExportOutcome::Workbook:
        return QStringLiteral("导出成功！文件已保存到：\r\n") + where;
    case ExportOutcome::Csv:
        return QStringLiteral("无法生成Excel文件，数据已导出为CSV文件：\r\n") + where;
    default:
        return QString();
    }
}

ExportOutcome ExportToExcel(QTreeWidget *list, const ExportProgress &progress)
{
    const ExportOutcome outcome = ExportListViewToExcel(list, progress);
    if (outcome.kind == ExportOutcome::Failed) {
        ShowInfo(outcome.error);
    } else if (outcome.kind != ExportOutcome::Nothing) {
        // Not modal: the program that opens the file may come up beside it,
        // and the operator reads the path while working on.
        QMessageBox *box = MakeInfoBox(ExportDoneText(outcome), list->window()).release();
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
    return outcome;
}
