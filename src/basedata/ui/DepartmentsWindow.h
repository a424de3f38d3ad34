/*
 * Declares the department list window. Its buttons, list and commands are public, so they can be
 * reached from outside, while opening the editor stays private behind addDepartment and
 * editDepartment, which check the rights first.
 */
#pragma once

#include "BaseDataEditor.h"
#include "BaseDataWindow.h"

#include <functional>

class QAction;
class QPushButton;
class ServerListView;
class DepartmentDialog;

// 部门目录: the departments, with their editor 部门资料.
class DepartmentsWindow : public BaseDataWindow
{
    Q_OBJECT

public:
    explicit DepartmentsWindow(QWidget *parent = nullptr);

    QPushButton *m_addButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    ServerListView *m_listView = nullptr;
    QAction *m_exportAction = nullptr;   // 导出Excel

    // The editor's run; tests replace it.
    std::function<void(DepartmentDialog &)> runEditor;

    bool loadDepartments();
    void addDepartment();
    void editDepartment();
    void deleteDepartment();
    void deleteAllDepartments();
    void exportList();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Runs one editor on m_listView; callers check the right beforehand.
    void openEditor(BaseDataEditor::Mode mode);
};
