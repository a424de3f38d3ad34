#pragma once

#include "queries/BillReports.h"

#include <QComboBox>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;

// A box of the conditions that fills itself from the server on its first
// drop-down, and again at a later drop-down when that read failed.
class ReportDropDownBox : public QComboBox
{
    Q_OBJECT

public:
    ReportDropDownBox(QString table, QString field, QString order, QString where, QWidget *parent = nullptr);
    void showPopup() override;
    // The first drop-down's fill, without showing the list.
    void fillOnce();

private:
    QString m_table, m_field, m_order, m_where;
};

// The conditions panel of the bill reports: the three date ranges, the eleven text
// conditions with their boxes and 已作废. 全选 and 全清 tick and untick
// every check box of it, 已作废 included.
class ReportConditionsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ReportConditionsPanel(QWidget *parent = nullptr);

    QCheckBox *m_billDateCheck = nullptr;    // 开单日期
    QCheckBox *m_auditDateCheck = nullptr;   // 审核日期
    QCheckBox *m_voidDateCheck = nullptr;    // 作废日期
    QDateEdit *m_billDateFromEdit = nullptr, *m_billDateToEdit = nullptr;
    QDateEdit *m_auditDateFromEdit = nullptr, *m_auditDateToEdit = nullptr;
    QDateEdit *m_voidDateFromEdit = nullptr, *m_voidDateToEdit = nullptr;
    // The text conditions in ReportConditions::Text order.
    std::array<QCheckBox *, ReportConditions::TextCount> m_textChecks{};
    QLineEdit *m_billCodeEdit = nullptr;              // 单据编号
    ReportDropDownBox *m_issuerBox = nullptr;         // 开单人
    ReportDropDownBox *m_auditorBox = nullptr;        // 审核人
    ReportDropDownBox *m_voiderBox = nullptr;         // 作废人
    ReportDropDownBox *m_customerNoBox = nullptr;     // 户号
    ReportDropDownBox *m_customerNameBox = nullptr;   // 户名
    QLineEdit *m_contactEdit = nullptr;               // 联系人
    QLineEdit *m_addressEdit = nullptr;               // 地址
    ReportDropDownBox *m_payeeBox = nullptr;          // 收款人
    ReportDropDownBox *m_departmentBox = nullptr;     // 业务部门
    ReportDropDownBox *m_chargeTypeBox = nullptr;     // 收款方式
    QCheckBox *m_voidedCheck = nullptr;               // 已作废

    // The text of a text condition's control.
    QString text(ReportConditions::Text which) const;
    void setText(ReportConditions::Text which, const QString &text);

    // The pickers' defaults of the first show: today and the first day of
    // the current month.
    void setDefaultDates(const QDate &today);
    ReportConditions conditions() const;
    void setAllChecked(bool checked);
};
