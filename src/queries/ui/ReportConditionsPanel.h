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
    void FillOnce();

private:
    QString m_table, m_field, m_order, m_where;
};

// Panel1 of the bill reports: the three date ranges, the eleven text
// conditions with their boxes and 已作废. 全选 and 全清 tick and untick
// every check box of it, 已作废 included.
class ReportConditionsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ReportConditionsPanel(QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr;    // 开单日期
    QCheckBox *CheckBox20 = nullptr;   // 审核日期
    QCheckBox *CheckBox21 = nullptr;   // 作废日期
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QDateEdit *DateTimePicker5 = nullptr, *DateTimePicker6 = nullptr;
    QDateEdit *DateTimePicker7 = nullptr, *DateTimePicker8 = nullptr;
    // The text conditions in ReportConditions::Text order.
    std::array<QCheckBox *, ReportConditions::TextCount> textChecks{};
    QLineEdit *Edit2 = nullptr;                      // 单据编号
    ReportDropDownBox *BoxKDR = nullptr;             // 开单人
    ReportDropDownBox *BoxSHR = nullptr;             // 审核人
    ReportDropDownBox *BoxZFR = nullptr;             // 作废人
    ReportDropDownBox *Edit1 = nullptr;              // 户号
    ReportDropDownBox *ComboBox2 = nullptr;          // 户名
    QLineEdit *Edit5 = nullptr;                      // 联系人
    QLineEdit *Edit3 = nullptr;                      // 地址
    ReportDropDownBox *BoxSKR = nullptr;             // 收款人
    ReportDropDownBox *BoxDepartment = nullptr;      // 业务部门
    ReportDropDownBox *BoxSKFS = nullptr;            // 收款方式
    QCheckBox *CheckBox_ZF = nullptr;                // 已作废

    // The text of a text condition's control.
    QString text(ReportConditions::Text which) const;
    void setText(ReportConditions::Text which, const QString &text);

    // The pickers' defaults of the first show: today and the first day of
    // the current month.
    void SetDefaultDates(const QDate &today);
    ReportConditions conditions() const;
    void SetAllCheckBoxes(bool checked);
};
