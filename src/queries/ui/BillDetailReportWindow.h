#pragma once

#include "core/ui/MdiChildForm.h"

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

    QTabWidget *PageControl1 = nullptr;     // 查询条件1, 查询条件2
    ReportConditionsPanel *Panel1 = nullptr;
    QListWidget *CheckListBox1 = nullptr;   // the eight fee items
    QToolButton *SpeedButton4 = nullptr;    // 全选 (fee items)
    QToolButton *SpeedButton5 = nullptr;    // 全清 (fee items)
    ReportListView *List = nullptr;
    QToolButton *SpeedButton3 = nullptr;    // 查询
    QToolButton *SpeedButton26 = nullptr;   // 全选
    QToolButton *SpeedButton27 = nullptr;   // 全清
    QToolButton *SpeedButton2 = nullptr;    // 导出
    QToolButton *SpBtClose = nullptr;       // 退出

    QString m_where;
    QString FeeFilter;

    QStringList TickedFeeItems() const;
    void SetFeeItemsTicked(bool ticked);

    void InitDetailColumns();
    void QueryDetailData();
    void LoadDetailList();
    void Query();              // 查询
    void Refresh();            // 刷新
    void Export();             // 导出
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
