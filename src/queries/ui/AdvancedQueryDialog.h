#pragma once

#include "queries/GroupCondition.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// 高级查询: the conditions of the bill query's advanced query. 确定(&O)
// turns the ticked ones into ResultWhere; cancelling leaves it empty.
class AdvancedQueryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdvancedQueryDialog(QWidget *parent = nullptr);

    QString ResultWhere;

    // The check box and the input of every condition.
    std::array<QCheckBox *, GroupDateRangeCount> rangeBoxes{};
    std::array<QDateEdit *, GroupDateRangeCount> fromPickers{};   // DateTimePicker1, 5, 7
    std::array<QDateEdit *, GroupDateRangeCount> toPickers{};     // DateTimePicker2, 6, 8
    std::array<QCheckBox *, GroupTextConditionCount> textBoxes{};
    // A QLineEdit for 单据编号, 联系人, 地址; an editable QComboBox elsewhere.
    std::array<QWidget *, GroupTextConditionCount> inputs{};
    QCheckBox *StateBox = nullptr;        // 单据状态
    QComboBox *ComboBox1 = nullptr;       // the states
    QPushButton *BitBtn2 = nullptr;       // 确定(&O)
    QPushButton *CancelButton = nullptr;  // 取消(&C)

    QComboBox *combo(GroupTextCondition condition) const;
    QString inputText(GroupTextCondition condition) const;

    // What the dialog shows now.
    GroupConditions conditions() const;
    // Fills a combo's list from its source when it has no items yet; a
    // failed read leaves it empty for the next try.
    void FillCombo(GroupTextCondition condition);
    // 确定(&O).
    void Confirm();

private:
    void setDefaults();
};
