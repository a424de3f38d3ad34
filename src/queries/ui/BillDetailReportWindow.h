#pragma once

#include "ReportWindowBase.h"

class QListWidget;
class QTabWidget;

// 单据明细: the fee lines of non-zero amount of the audited (or the voided)
// bills under the panel's conditions, the operator's restrictions and the
// chosen fee items, one row per line keyed by its bill, with the totals row
// below.
class BillDetailReportWindow : public ReportWindowBase
{
    Q_OBJECT

public:
    explicit BillDetailReportWindow(QWidget *parent = nullptr);
    ~BillDetailReportWindow() override;

    static QString Caption() { return QStringLiteral("单据明细"); }

    QTabWidget *m_conditionTabs = nullptr;   // 查询条件1, 查询条件2
    QListWidget *m_feeItemList = nullptr;            // the eight fee items
    QToolButton *m_checkAllFeesButton = nullptr;     // 全选 (fee items)
    QToolButton *m_uncheckAllFeesButton = nullptr;   // 全清 (fee items)

    QString m_feeFilter;

    QStringList tickedFeeItems() const;
    void setFeeItemsTicked(bool ticked);

protected:
    QString gridName() const override;
    void sendReport(const QString &where) override;
    QString keyField() const override;
    QSet<QString> unsummedFields() const override;
    void prepareFirstShow() override;
};
