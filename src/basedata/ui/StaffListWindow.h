#pragma once

#include "core/ui/SessionPrompts.h"

#include "core/ui/MdiChildForm.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class ServerListView;
class StaffDialog;

// 员工目录: every staff member (who are also the operators that log in), by
// number, with the editor 员工资料 and its rights. At least one member
// whose type names 管理员 stays.
class StaffListWindow : public MdiChildForm
{
    Q_OBJECT

public:
    explicit StaffListWindow(QWidget *parent = nullptr);

    static QString Caption() { return QStringLiteral("员工目录"); }
    static QString LastAdministratorRefusal();

    QPushButton *m_addButton = nullptr;      // 新增
    QPushButton *m_editButton = nullptr;     // 修改
    QPushButton *m_deleteButton = nullptr;   // 删除
    QPushButton *m_closeButton = nullptr;    // 退出
    ServerListView *m_listView = nullptr;
    QMenu *m_listMenu = nullptr;
    QAction *m_refreshAction = nullptr;         // 刷新 (F5)
    QAction *m_resetPasswordAction = nullptr;   // 重置登陆密码为空
    QAction *m_exportAction = nullptr;          // 导出Excel

    // The boxes and the editor's run; tests replace them.
    SessionPrompts prompts;
    std::function<void(StaffDialog &)> runEditor;

    bool loadStaff();
    void addMember();
    void editMember();
    void deleteMember();
    void resetPassword();
    void exportList();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openEditor(bool modify);
    void writeCounts();
    bool allowed(const QString &right, const QString &action);
    void tell(const QString &text);
    bool ask(const QString &question);
};
