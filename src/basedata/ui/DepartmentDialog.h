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

    QLineEdit *Edit1 = nullptr;   // 部门
    QLineEdit *Edit5 = nullptr;   // 助记码
    QLineEdit *Edit2 = nullptr;   // 负责人
    QLineEdit *Edit4 = nullptr;   // 单据代号
    QLineEdit *Edit3 = nullptr;   // 备注

    int DepartmentId = 0;
    DepartmentValues LoadedRecord;

    DepartmentValues shownValues() const;
    void LoadDepartmentRecord(int mode) { ShowRecord(mode); }
    bool SaveDepartment(int mode) { return Save(mode); }
    bool ConfirmSaveDepartment() { return AskSaveChanges(); }

    bool Save(int mode) override;
    void ShowRecord(int mode) override;
    bool Changed() const override;
};

// The sub-items of a department row after the caption 部门.
enum DepartmentSubItem : int {
    DepartmentCode = 0,
    DepartmentController = 1,
    DepartmentBillmark = 2,
    DepartmentRemark = 3,
    DepartmentKey = 4
};
