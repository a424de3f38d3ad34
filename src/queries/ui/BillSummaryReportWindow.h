#pragma once

#include "core/ui/MdiChildForm.h"
#include "queries/BillReports.h"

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

    ReportConditionsPanel *m_conditionsPanel = nullptr;
    QGroupBox *m_summaryKindGroup = nullptr;        // 汇总类型
    QButtonGroup *m_summaryKindButtons = nullptr;   // its items, ids as ReportKind
    ReportListView *m_list = nullptr;
    QToolButton *m_queryButton = nullptr;        // 查询
    QToolButton *m_checkAllButton = nullptr;     // 全选
    QToolButton *m_uncheckAllButton = nullptr;   // 全清
    QToolButton *m_exportButton = nullptr;       // 导出
    QToolButton *m_exitButton = nullptr;         // 退出

    QString m_where;

    ReportKind summaryKind() const;
    void setSummaryKind(ReportKind kind);

    void readSummaryColumns();
    rpc::Result<rpc::DataSet> requestSummaryRows();
    void loadSummaryList();
    void runQuery();           // 查询
    void refresh();            // 刷新
    void exportToExcel();      // 导出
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
