/*
 * Shows a category tree in one of two modes: managing it, with CategoryDialog for adding and
 * modifying, or picking one node for the opener. The opener sets m_mode, m_table and m_keyColumn
 * before showing, because showEvent fits the buttons to the mode and loads the tree from them.
 * Saved edits bring a fresh load, while confirmed deletions only take nodes out of the widget.
 * After a pick the dialog closes accepted, and the id is read from the node that is still
 * selected.
 */
#include "CustomerCategoriesWindow.h"

#include "BaseDataEditor.h"
#include "CategoryDialog.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CategoryRequests.h"
#include "core/ui/CategoryTreeView.h"
#include "core/Rights.h"

#include <QJsonArray>

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kModule = QStringLiteral("客户分类");

// Gives -1 for a null node and for a top-level one, so adding a sibling with nothing selected asks
// for the same parent as adding one beside a top-level node.
int parentIdOf(const QTreeWidgetItem *node)
{
    return node && node->parent() ? CategoryNodeOf(node->parent()).id : -1;
}
} // namespace

CustomerCategoriesWindow::CustomerCategoriesWindow(QWidget *parent) : BaseDataWindow(QStringLiteral("Form_AA_Tree"), kModule, parent)
{
    setMinimumSize(470, 500);
    resize(470, 500);

    auto *layout = new QVBoxLayout(this);
    m_addSiblingButton = commandButton(QStringLiteral("新增同级"), QStringLiteral("SpBtAdd1"));
    m_addChildButton = commandButton(QStringLiteral("新增下级"), QStringLiteral("SpBtAdd2"));
    m_editButton = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    m_deleteButton = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    m_pickButton = commandButton(QStringLiteral("开始更新"), QStringLiteral("SpeedButton1"));
    m_pickButton->setVisible(false);
    layout->addLayout(commandBar({m_addSiblingButton, m_addChildButton, m_editButton, m_deleteButton, m_pickButton}));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setToolTip(QStringLiteral("单击右键操作"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);

    m_expandAllAction = new QAction(QStringLiteral("展开全部"), this);
    m_firstLevelAction = new QAction(QStringLiteral("只显示第一级"), this);
    buildMenu({m_expandAllAction, m_firstLevelAction});
    // The signal gives the position in viewport coordinates, so the viewport and not the tree
    // itself has to map it to the screen.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_listMenu->popup(m_tree->viewport()->mapToGlobal(pos)); });
    connect(m_refreshAction, &QAction::triggered, this, &CustomerCategoriesWindow::reloadTree);
    connect(m_deleteAllAction, &QAction::triggered, this, &CustomerCategoriesWindow::deleteAllCategories);
    connect(m_expandAllAction, &QAction::triggered, this, &CustomerCategoriesWindow::expandTree);
    connect(m_firstLevelAction, &QAction::triggered, this, &CustomerCategoriesWindow::showFirstLevelOnly);
    connect(m_addSiblingButton, &QPushButton::clicked, this, &CustomerCategoriesWindow::addSibling);
    connect(m_addChildButton, &QPushButton::clicked, this, &CustomerCategoriesWindow::addChild);
    connect(m_editButton, &QPushButton::clicked, this, &CustomerCategoriesWindow::editCategory);
    connect(m_deleteButton, &QPushButton::clicked, this, &CustomerCategoriesWindow::deleteCategory);
    connect(m_pickButton, &QPushButton::clicked, this, &CustomerCategoriesWindow::pickCategory);
    // Connected in both modes; the slot returns at once unless the window is picking.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CustomerCategoriesWindow::pickCategory);
}

void CustomerCategoriesWindow::applyMode()
{
    const bool manage = m_mode == Mode::Manage;
    for (QPushButton *b : {m_addSiblingButton, m_addChildButton, m_editButton, m_deleteButton})
        b->setVisible(manage);
    m_deleteAllAction->setVisible(manage);
    m_pickButton->setVisible(!manage);
}

void CustomerCategoriesWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimized window is
    // restored. The mode and the loaded tree still hold then.
    if (event->spontaneous())
        return;
    applyMode();
    loadTree(m_mode == Mode::Pick);
}

QTreeWidgetItem *CustomerCategoriesWindow::selectedNode() const
{
    // The current node without the selection on it (after a Ctrl+click, or
    // beside a deleted one) is not what the operator sees chosen.
    QTreeWidgetItem *node = m_tree->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

// Reads the node from the tree at the time of the call, so ask before the tree is loaded again.
// Since 全部 and a cancelled dialog both give -1, only m_picked tells them apart.
int CustomerCategoriesWindow::pickedId() const
{
    const QTreeWidgetItem *node = selectedNode();
    return m_picked && node ? CategoryNodeOf(node).id : -1;
}

void CustomerCategoriesWindow::loadTree(bool withRoot)
{
    LoadTree(withRoot, m_tree, m_table, m_keyColumn);
}

void CustomerCategoriesWindow::reloadTree()
{
    loadTree(false);
}

void CustomerCategoriesWindow::expandTree()
{
    m_tree->expandAll();
}

void CustomerCategoriesWindow::showFirstLevelOnly()
{
    m_tree->collapseAll();
}

void CustomerCategoriesWindow::openEditor(CategoryDialog &editor)
{
    editor.m_table = m_table;
    editor.m_keyColumn = m_keyColumn;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
    // m_saved decides and not the dialog's result, because it records a successful write however
    // the editor was closed.
    if (editor.m_saved)
        loadTree(false);
}

void CustomerCategoriesWindow::addSibling()
{
    if (!allowed(Right::CategoriesAdd, QStringLiteral("新增")))
        return;
    CategoryDialog editor(this);
    editor.m_mode = CategoryDialog::Mode::AddSibling;
    editor.m_parentId = parentIdOf(selectedNode());
    openEditor(editor);
}

void CustomerCategoriesWindow::addChild()
{
    if (!allowed(Right::CategoriesAdd, QStringLiteral("新增")))
        return;
    CategoryDialog editor(this);
    editor.m_mode = CategoryDialog::Mode::AddChild;
    const QTreeWidgetItem *node = selectedNode();
    // The selected node itself becomes the parent. With node 7 under node 3 selected, a child gets
    // parent 7 and a sibling gets parent 3.
    editor.m_parentId = node ? CategoryNodeOf(node).id : -1;
    openEditor(editor);
}

void CustomerCategoriesWindow::editCategory()
{
    if (!allowed(Right::CategoriesModify, QStringLiteral("修改")))
        return;
    const QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    const CompanyTypeNode data = CategoryNodeOf(node);
    CategoryDialog editor(this);
    editor.m_mode = CategoryDialog::Mode::Modify;
    editor.m_categoryId = data.id;
    editor.m_parentId = parentIdOf(node);
    // The texts come from the tree node, not from a new read, so the editor shows what the last
    // load brought.
    editor.m_nameEdit->setText(data.name);
    editor.m_codeEdit->setText(data.tablecode);
    openEditor(editor);
}

void CustomerCategoriesWindow::deleteCategory()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    if (!allowed(Right::CategoriesDelete, QStringLiteral("删除")))
        return;
    if (!prompts.ask(QStringLiteral("是否确定删除数据？")))
        return;
    // Deleting only this row would leave its children pointing to a parent that is gone.
    if (node->childCount() > 0) {
        prompts.showInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"));
        return;
    }
    // With the default key column and id 12 the condition is companytypeid=12. The node goes only
    // after deleted() accepts the outcome; destroying the item also takes it out of the tree, so
    // no reload is needed.
    if (deleted(DeleteRows(m_table, m_keyColumn + QLatin1Char('=') + QString::number(CategoryNodeOf(node).id))))
        delete node;
}

void CustomerCategoriesWindow::deleteAllCategories()
{
    if (!allowed(Right::CategoriesDelete, QStringLiteral("删除")))
        return;
    if (!prompts.ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    const WriteOutcome out = WriteTree(TreeWrite::DeleteAll, QJsonArray{m_table});
    // An accepted outcome empties the widget without a reload. One that is neither accepted nor
    // marked as failed leaves the tree as it is.
    if (deleted(out))
        m_tree->clear();
    else if (out.failed) // what is left on the server is not known
        loadTree(false);
}

void CustomerCategoriesWindow::pickCategory()
{
    if (m_mode != Mode::Pick)
        return;
    if (!selectedNode()) {
        prompts.showInfo(QStringLiteral("请先选择类别！"));
        return;
    }
    // Set before accept(), so that pickedId() answers as soon as the opener's exec() returns.
    m_picked = true;
    accept();
}
