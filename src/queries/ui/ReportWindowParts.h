#pragma once

#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <QSet>
#include <QString>
#include <functional>

class QToolButton;
class QTreeWidget;
class QWidget;
class ReportListView;

namespace rpc {
class DataSet;
}

// What the two bill report windows share besides their list and panel.
namespace reportwindow {

QToolButton *Button(const QString &text, QWidget *parent, const QString &style = {});
// The column dialog of a grid, administrators only; the refusal goes to
// info. Returns whether a configuration was saved.
bool ConfigureGrid(QWidget *owner, const QString &gridName, const QString &gridTitle,
                   const std::function<void(const QString &)> &info,
                   const std::function<int(const QString &, const QString &)> &run);

// Runs the report request under the please-wait window and shows its rows
// with hiddenKey as each row's key; a failed call shows an empty list
// without a message.
void LoadList(ReportListView *list, const std::function<rpc::Result<rpc::DataSet>()> &request,
              const std::function<QString(const rpc::DataSet &)> &hiddenKey, const QSet<QString> &unsummed = {});
// 导出: refused without the right, else the list to Excel (or exportList
// where a test gives one).
void ExportList(const QString &right, const QString &caption, const std::function<void(const QString &)> &info,
                const std::function<void()> &exportList, QTreeWidget *list);

} // namespace reportwindow
