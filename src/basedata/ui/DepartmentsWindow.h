#pragma once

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

    QPushButton *SpBtAdd = nullptr;
    QPushButton *SpBtEdit = nullptr;
    QPushButton *SpBtDelete = nullptr;
    ServerListView *List = nullptr;
    QAction *N8 = nullptr;   // 导出Excel

    // The editor's run; tests replace it.
    std::function<void(DepartmentDialog &)> runEditor;

    bool LoadDepartmentList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void N8Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openEditor(int mode);
};
