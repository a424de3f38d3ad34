#pragma once

#include "core/ui/SessionPrompts.h"

#include "core/ui/MdiChildForm.h"
#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QHBoxLayout;
class QToolButton;
class ReportConditionsPanel;
class ServerListView;

namespace rpc {
class DataSet;
}

// What the two bill report windows (单据汇总, 单据明细) share: the report list
// with its totals row and the two panels 总记录 and 当前行, the buttons 查询,
// 全选, 全清, 导出 and 退出, the conditions panel, the first show on this
// month's bills, 刷新 and 表格列配置 from the list's popup, the export right
// and the report call under the please-wait window. A report window says
// which grid it shows, which request it sends and which field keys a row.
class ReportWindowBase : public MdiChildForm
{
    Q_OBJECT

public:
    ~ReportWindowBase() override;

    ReportConditionsPanel *m_conditionsPanel = nullptr;
    ServerListView *m_list = nullptr;
    QToolButton *m_queryButton = nullptr;        // 查询
    QToolButton *m_checkAllButton = nullptr;     // 全选
    QToolButton *m_uncheckAllButton = nullptr;   // 全清
    QToolButton *m_exportButton = nullptr;       // 导出
    QToolButton *m_exitButton = nullptr;         // 退出

    QString m_where;

    void runQuery();           // 查询
    void refresh();            // 刷新
    void exportToExcel();      // 导出
    void configureColumns();   // 表格列配置
    // The columns of the window's grid when they are due, then the rows of
    // the report call with their totals row.
    void loadList();

    // The boxes, the column dialog and the export; tests replace them.
    SessionPrompts prompts;   // the information box and the Yes/No question
    std::function<int(const QString &gridName, const QString &gridTitle)> runGridConfig;
    std::function<void()> exportList;

protected:
    ReportWindowBase(const QString &caption, const QString &objectName, const QString &exportRight,
                     const QString &alias, const QString &dateField, QWidget *parent);

    // The grid whose columns the list shows now.
    virtual QString gridName() const = 0;
    // Sends the report call for the complete WHERE (conditions, restrictions
    // and state) and hands back its rows.
    virtual rpc::Result<rpc::DataSet> sendReport(const QString &where) = 0;
    // The field that keys a row (the group, or the bill of a line).
    virtual QString keyField() const = 0;
    // Right-aligned columns that are not summed.
    virtual QSet<QString> unsummedFields() const { return {}; }
    // Whether every load reads the columns again (they follow a choice of
    // the window); otherwise they are read when the window is made, after a
    // saved column change and while the list has none.
    virtual bool readsColumnsForEveryLoad() const { return false; }
    // What the first show sets besides the dates, before the first load.
    virtual void prepareFirstShow() {}

    static QToolButton *button(const QString &text, QWidget *parent, const QString &style = {});
    // The five buttons in the order the window shows them.
    QHBoxLayout *buttonRow(const QList<QToolButton *> &order) const;
    // The conditions panel and the buttons go into `left`, the list beside it.
    void placeList();

private:
    // The columns of the window's grid now; false, after the list said so,
    // when they cannot be read.
    bool readColumns();
    // The dates of this month and the first load, when the window first shows.
    void loadFirstTime();
    void tell(const QString &text);

    QString m_caption;
    QString m_exportRight;
    QString m_alias;
    QString m_dateField;
};
