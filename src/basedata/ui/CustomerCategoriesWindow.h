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

    enum class Mode { Manage, Pick };

    // Set by the opener before showing.
    Mode m_mode = Mode::Manage;
    QString m_table = QStringLiteral("aa_companytype");
    QString m_keyColumn = QStringLiteral("companytypeid");
    bool m_picked = false;

    QPushButton *m_addSiblingButton = nullptr;  // 新增同级
    QPushButton *m_addChildButton = nullptr;    // 新增下级
    QPushButton *m_editButton = nullptr;        // 修改
    QPushButton *m_deleteButton = nullptr;      // 删除
    QPushButton *m_pickButton = nullptr;        // 开始更新
    QTreeWidget *m_tree = nullptr;
    QAction *m_expandAllAction = nullptr;   // 展开全部
    QAction *m_firstLevelAction = nullptr;  // 只显示第一级

    // The id of the picked category, -1 for 全部 (or nothing picked).
    int pickedId() const;

    // The editor's run; tests replace it.
    std::function<void(CategoryDialog &)> runEditor;

    void reloadTree();
    void expandTree();
    void showFirstLevelOnly();
    void addSibling();
    void addChild();
    void editCategory();
    void deleteCategory();
    void deleteAllCategories();
    void pickCategory();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The selected node, null when none is.
    QTreeWidgetItem *selectedNode() const;
    // The tree from the server, with or without the root 全部, in the node images.
    void loadTree(bool withRoot);
    void openEditor(CategoryDialog &editor);
    void applyMode();
};
