/*
 * Declares the window that lists the departments and opens an editor to add or change one. The
 * widget and action pointers start null, so they may be used only once something has assigned
 * them. Messages, questions and the run of the editor have function members that a caller can
 * fill, which lets the public click methods be driven without a box waiting for the user.
 */
#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class ServerListView;
class TForm_AA_Department_Edit1;

// 部门目录: the departments, with their editor 部门资料.
class TForm_AA_Department : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_AA_Department(QWidget *parent = nullptr);

    QPushButton *SpBtAdd = nullptr;
    QPushButton *SpBtEdit = nullptr;
    QPushButton *SpBtDelete = nullptr;
    QPushButton *SpBtClose = nullptr;
    ServerListView *List = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N6 = nullptr;   // 刷新
    QAction *N4 = nullptr;   // 全部删除
    QAction *N8 = nullptr;   // 导出Excel

    // The boxes and the editor's run; tests replace them.
    std::function<void(const QString &)> info;
    std::function<bool(const QString &)> confirm;
    std::function<void(TForm_AA_Department_Edit1 &)> runEditor;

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
    void tell(const QString &text);
    bool ask(const QString &question);
};
