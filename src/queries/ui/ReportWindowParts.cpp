/*
 * Holds steps of the report windows as free functions; the caller passes in its message box, its
 * request and any test replacement as callbacks. ConfigureGrid and ExportList check the operator's
 * right first and send a refusal through info, while LoadList replaces the list's rows with what
 * the request returns.
 */
#include "ReportWindowParts.h"

#include "ReportListView.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/ListExportView.h"
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/BusyWindow.h"
#include "platform/rpc/DataSet.h"
#include "queries/BillReports.h"

#include <QToolButton>

namespace reportwindow {

QToolButton *Button(const QString &text, QWidget *parent, const QString &style)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (!style.isEmpty())
        button->setStyleSheet(style);
    return button;
}

bool ConfigureGrid(QWidget *owner, const QString &gridName, const QString &gridTitle,
                   const std::function<void(const QString &)> &info, const std::function<int(const QString &, const QString &)> &run)
{
    if (!GridColumnsDialog::OperatorIsAdministrator()) {
        info(GridColumnsDialog::NotAdministratorMessage());
        return false;
    }
    // A nonzero result from the replacement counts as saved, the same rule as for ConfigSaved
    // below.
    if (run)
        return run(gridName, gridTitle) != 0;
    GridColumnsDialog dialog(owner->window());
    dialog.GridName = gridName;
    dialog.GridTitle = gridTitle;
    dialog.exec();
    return dialog.ConfigSaved != 0;
}

void LoadList(ReportListView *list, const std::function<rpc::Result<rpc::DataSet>()> &request,
              const std::function<QString(const rpc::DataSet &)> &hiddenKey, const QSet<QString> &unsummed)
{
    // Stays in scope until the function returns, so the hint covers filling the list as well as
    // the request.
    WaitHintScope hint;
    rpc::Result<rpc::DataSet> rows = request();
    if (!rows) {
        list->clearRows();
        return;
    }
    list->fillRows(*rows, hiddenKey, unsummed);
}

void ExportList(const QString &right, const QString &caption, const std::function<void(const QString &)> &info,
                const std::function<void()> &exportList, QTreeWidget *list)
{
    if (!HasRight(right)) {
        info(ReportExportRefusal(caption));
        return;
    }
    if (exportList)
        exportList();
    else
        ExportToExcel(list);
}

} // namespace reportwindow
