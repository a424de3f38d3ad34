#pragma once

#include "queries/AdvancedQuery.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// 高级查询: the conditions of the bill query's advanced query. 确定(&O)
// turns the ticked ones into m_resultWhere; cancelling leaves it empty.
class AdvancedQueryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdvancedQueryDialog(QWidget *parent = nullptr);

    QString m_resultWhere;

    // The check box and the input of every condition.
    std::array<QCheckBox *, QueryDateRangeCount> m_rangeChecks{};
    std::array<QDateEdit *, QueryDateRangeCount> m_fromEdits{};
    std::array<QDateEdit *, QueryDateRangeCount> m_toEdits{};
    std::array<QCheckBox *, QueryTextConditionCount> m_textChecks{};
    // A QLineEdit for 单据编号, 联系人, 地址; an editable QComboBox elsewhere.
    std::array<QWidget *, QueryTextConditionCount> m_textInputs{};
    QCheckBox *m_stateCheck = nullptr;       // 单据状态
    QComboBox *m_stateBox = nullptr;         // the states
    QPushButton *m_okButton = nullptr;       // 确定(&O)
    QPushButton *m_cancelButton = nullptr;   // 取消(&C)

    QComboBox *combo(QueryTextCondition condition) const;
    QString inputText(QueryTextCondition condition) const;

    // What the dialog shows now.
    AdvancedQueryConditions conditions() const;
    // Fills a combo's list from its source when it has no items yet; a
    // failed read leaves it empty for the next try.
    void fillCombo(QueryTextCondition condition);
    // 确定(&O).
    void confirm();

private:
    void setDefaults();
};
