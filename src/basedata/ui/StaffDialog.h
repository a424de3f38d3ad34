#pragma once

#include "BaseDataEditor.h"
#include "basedata/StaffRequests.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class RightsMatrix;
class RightsMatrixView;
class ServerListView;

// The columns of a staff row, and its hidden keys.
enum StaffColumn : int {
    StaffNumber = 0,
    StaffName = 1,
    StaffCode = 2,
    StaffDepartment = 3,
    StaffType = 4,
};
enum StaffRowKey : int {
    StaffKey = 0,
    StaffPcLogin = 1,
    StaffMobileLogin = 2,
};

// 员工资料: one staff member of the staff list with the rights he holds.
// The member's fields and every changed right go to the server in one save.
class StaffDialog : public BaseDataEditor
{
    Q_OBJECT

public:
    explicit StaffDialog(QWidget *parent = nullptr);

    QLineEdit *m_numberEdit = nullptr;       // 编号
    QLineEdit *m_nameEdit = nullptr;         // 姓名
    QLineEdit *m_codeEdit = nullptr;         // 助记码
    QComboBox *m_departmentBox = nullptr;    // 部门
    QComboBox *m_typeBox = nullptr;          // 类型
    QCheckBox *m_pcLoginBox = nullptr;       // PC端登陆标志
    QCheckBox *m_mobileLoginBox = nullptr;   // 手机端登陆标志
    RightsMatrix *m_rights = nullptr;
    RightsMatrixView *m_rightsView = nullptr;

    int m_staffId = 0;
    StaffValues m_loadedValues;

    // The form's values, the number trimmed.
    StaffValues shownValues() const;
    bool save(Mode mode) override;
    void showRecord(Show what) override;
    bool hasChanges() const override;

    static QString DemotionRefusal();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadDepartments();
    void loadRights();
};

// The values of a staff row of the list.
StaffValues StaffRowValues(const ServerListView *list, int row);
// Writes the member into a staff row, the flags as the editor writes them.
void WriteStaffRow(ServerListView *list, int row, const StaffValues &member, int staffId);
