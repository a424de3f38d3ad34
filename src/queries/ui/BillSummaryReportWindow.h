#pragma once

#include "ReportWindowBase.h"
#include "queries/BillReports.h"

class QButtonGroup;
class QGroupBox;

// 单据汇总: sums of the audited (or the voided) bills that the server
// computes, one row per group of the chosen 汇总类型, under the panel's
// conditions and the operator's restrictions, with the totals row below.
class BillSummaryReportWindow : public ReportWindowBase
{
    Q_OBJECT

public:
    explicit BillSummaryReportWindow(QWidget *parent = nullptr);
    ~BillSummaryReportWindow() override;

    static QString Caption() { return QStringLiteral("单据汇总"); }

    QGroupBox *m_summaryKindGroup = nullptr;        // 汇总类型
    QButtonGroup *m_summaryKindButtons = nullptr;   // its items, ids as ReportKind

    ReportKind summaryKind() const;
    void setSummaryKind(ReportKind kind);

protected:
    QString gridName() const override;
    rpc::Result<rpc::DataSet> sendReport(const QString &where) override;
    QString keyField() const override;
    // The columns are those of the 汇总类型 chosen at the load.
    bool readsColumnsForEveryLoad() const override { return true; }
};
