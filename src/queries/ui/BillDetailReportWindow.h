#pragma once

#include "core/ui/MdiChildForm.h"
#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <functional>

class QListWidget;
class QTabWidget;
class QToolButton;
class ReportConditionsPanel;
class ReportListView;

// 单据明细: the fee lines of non-zero amount of the audited (or the voided)
// bills under the panel's conditions, the operator's restrictions and the
// chosen fee items, one row per line keyed by its bill, with the totals row
// below.
class BillDetailReportWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit BillDetailReportWindow(QWidget *parent = nullptr);
    ~BillDetailReportWindow() override;

    static QString Caption() { return QStringLiteral("单据明细"); }

    QTabWidget *m_conditionTabs = nullptr;   // 查询条件1, 查询条件2
    ReportConditionsPanel *m_conditionsPanel = nullptr;
    QListWidget *m_feeItemList = nullptr;            // the eight fee items
    QToolButton *m_checkAllFeesButton = nullptr;     // 全选 (fee items)
    QToolButton *m_uncheckAllFeesButton = nullptr;   // 全清 (fee items)
    ReportListView *m_list = nullptr;
    QToolButton *m_queryButton = nullptr;        // 查询
    QToolButton *m_checkAllButton = nullptr;     // 全选
    QToolButton *m_uncheckAllButton = nullptr;   // 全清
    QToolButton *m_exportButton = nullptr;       // 导出
    QToolButton *m_exitButton = nullptr;         // 退出

    QString m_where;
    QString m_feeFilter;

    QStringList tickedFeeItems() const;
    void setFeeItemsTicked(bool ticked);

    void readDetailColumns();
    rpc::Result<rpc::DataSet> requestDetailRows();
    void loadDetailList();
    void runQuery();           // 查询
    void refresh();            // 刷新
    void exportToExcel();      // 导出
    void configureColumns();   // 表格列配置

    // The boxes, the column dialog and the export; tests replace them.
    std::function<void(const QString &)> info;
    std::function<int(const QString &gridName, const QString &gridTitle)> runGridConfig;
    std::function<void()> exportList;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tell(const QString &text);
    bool m_shown = false;
};
