#pragma once

#include "BaseDataWindow.h"

#include <functional>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CategoryDialog;

// The category tree (客户分类): managed here with its editor 分类资料, or,
// in pick mode, the place where the operator picks one category (or 全部).
class CustomerCategoriesWindow : public BaseDataWindow
{
    Q_OBJECT

public:
    explicit CustomerCategoriesWindow(QWidget *parent = nullptr);

    // Set by the opener before showing.
    int PickMode = 0;   // 0 manage, 1 pick
    QString TreeTable = QStringLiteral("aa_companytype");
    QString TreeKey = QStringLiteral("companytypeid");
    bool Picked = false;

    QPushButton *SpBtAdd1 = nullptr;      // 新增同级
    QPushButton *SpBtAdd2 = nullptr;      // 新增下级
    QPushButton *SpBtEdit = nullptr;      // 修改
    QPushButton *SpBtDelete = nullptr;    // 删除
    QPushButton *SpeedButton1 = nullptr;  // 开始更新
    QTreeWidget *TreeView1 = nullptr;
    QAction *N8 = nullptr;   // 展开全部
    QAction *N9 = nullptr;   // 只显示第一级

    // The id of the picked category, -1 for 全部 (or nothing picked).
    int PickedId() const;

    // The editor's run; tests replace it.
    std::function<void(CategoryDialog &)> runEditor;

    void N6Click();
    void N8Click();
    void N9Click();
    void SpBtAdd1Click();
    void SpBtAdd2Click();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void PickClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openEditor(CategoryDialog &editor);
    void applyMode();
};
