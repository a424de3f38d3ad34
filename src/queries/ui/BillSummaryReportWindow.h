#pragma once

#include "core/ui/MdiChildForm.h"

#include <functional>

class QButtonGroup;
class QGroupBox;
class QToolButton;
class ReportConditionsPanel;
class ReportListView;

// 单据汇总: sums of the audited (or the voided) bills that the server
// computes, one row per group of the chosen 汇总类型, under the panel's
// conditions and the operator's restrictions, with the totals row below.
class BillSummaryReportWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit BillSummaryReportWindow(QWidget *parent = nullptr);
    ~BillSummaryReportWindow() override;

    static QString Caption() { return QStringLiteral("单据汇总"); }

    ReportConditionsPanel *Panel1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;       // 汇总类型
    QButtonGroup *ReportKinds = nullptr;    // its items, ids 0..4
    ReportListView *List = nullptr;
    QToolButton *SpeedButton3 = nullptr;    // 查询
    QToolButton *SpeedButton26 = nullptr;   // 全选
    QToolButton *SpeedButton27 = nullptr;   // 全清
    QToolButton *SpeedButton2 = nullptr;    // 导出
    QToolButton *SpBtClose = nullptr;       // 退出

    QString m_where;

    int ReportKind() const;
    void SetReportKind(int kind);

    void InitTotalColumns();
    void QueryTotalData();
    void LoadTotalList();
    void Query();          // 查询
    void Refresh();        // 刷新
    void Export();         // 导出
    void configureColumns();   // 表格列配置

    // The boxes and the column dialog; tests replace them.
    std::function<void(const QString &)> info;
    std::function<int(const QString &gridName, const QString &gridTitle)> runGridConfig;
    // The export of the list; tests replace it.
    std::function<void()> exportList;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tell(const QString &text);
    bool m_shown = false;
};
