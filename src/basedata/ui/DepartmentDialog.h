#pragma once

#include "BaseDataEditor.h"
#include "basedata/Departments.h"

class QLineEdit;

// 部门资料: one department of the directory's list.
class DepartmentDialog : public BaseDataEditor
{
    Q_OBJECT

public:
    explicit DepartmentDialog(QWidget *parent = nullptr);

    QLineEdit *m_nameEdit = nullptr;      // 部门
    QLineEdit *m_codeEdit = nullptr;      // 助记码
    QLineEdit *m_managerEdit = nullptr;   // 负责人
    QLineEdit *m_billMarkEdit = nullptr;  // 单据代号
    QLineEdit *m_remarkEdit = nullptr;    // 备注

    int m_departmentId = 0;
    DepartmentValues m_loadedValues;

    DepartmentValues shownValues() const;
    bool save(Mode mode) override;
    void showRecord(Show what) override;
    bool hasChanges() const override;
};

// The columns of a department row, and its hidden key (departmentid).
enum DepartmentColumn : int {
    DepartmentName = 0,
    DepartmentCode = 1,
    DepartmentController = 2,
    DepartmentBillmark = 3,
    DepartmentRemark = 4
};
enum DepartmentRowKey : int { DepartmentKey = 0 };
