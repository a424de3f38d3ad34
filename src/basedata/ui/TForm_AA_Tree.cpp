/*
 * Shows a category tree in a dialog that serves either to maintain the tree or to pick one node
 * from it, as PickMode decides each time the program shows the dialog. The add and edit handlers
 * check the right, fill an editor from the current node and hand it to openEditor, which reloads
 * the tree after a save. Deleting goes straight to the server and then adjusts the tree. In pick
 * mode PickClick records the choice and PickedId gives it to the caller.
 */
#include "TForm_AA_Tree.h"

#include "BaseDataEditor.h"
#include "TForm_AA_Tree_Edit1.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CompanyTypes.h"
#include "core/ui/CategoryTreeView.h"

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

// Gives -1 for a null node and for a top-level one, whose parent() is null, so SpBtAdd1Click and
// SpBtEditClick both use -1 for "no parent".
int parentIdOf(const QTreeWidgetItem *node)
{
    return node && node->parent() ? CategoryNodeOf(node->parent()).id : -1;
}
} // namespace

TForm_AA_Tree::TForm_AA_Tree(QWidget *parent) : BaseDataWindow(QStringLiteral("Form_AA_Tree"), kModule, parent)
{
    setMinimumSize(470, 500);
    resize(470, 500);

    auto *layout = new QVBoxLayout(this);
    SpBtAdd1 = commandButton(QStringLiteral("新增同级"), QStringLiteral("SpBtAdd1"));
    SpBtAdd2 = commandButton(QStringLiteral("新增下级"), QStringLiteral("SpBtAdd2"));
    SpBtEdit = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    SpBtDelete = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    SpeedButton1 = commandButton(QStringLiteral("开始更新"), QStringLiteral("SpeedButton1"));
    SpeedButton1->setVisible(false);
    layout->addLayout(commandBar({SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete, SpeedButton1}));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setToolTip(QStringLiteral("单击右键操作"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(TreeView1, 1);

    N8 = new QAction(QStringLiteral("展开全部"), this);
    N9 = new QAction(QStringLiteral("只显示第一级"), this);
    buildMenu({N8, N9});
    // The position arrives in viewport coordinates, so it is mapped through the viewport and not
    // through the tree widget.
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connect(N6, &QAction::triggered, this, &TForm_AA_Tree::N6Click);
    connect(N4, &QAction::triggered, this, &TForm_AA_Tree::N4Click);
    connect(N8, &QAction::triggered, this, &TForm_AA_Tree::N8Click);
    connect(N9, &QAction::triggered, this, &TForm_AA_Tree::N9Click);
    connect(SpBtAdd1, &QPushButton::clicked, this, &TForm_AA_Tree::SpBtAdd1Click);
    connect(SpBtAdd2, &QPushButton::clicked, this, &TForm_AA_Tree::SpBtAdd2Click);
    connect(SpBtEdit, &QPushButton::clicked, this, &TForm_AA_Tree::SpBtEditClick);
    connect(SpBtDelete, &QPushButton::clicked, this, &TForm_AA_Tree::SpBtDeleteClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm_AA_Tree::PickClick);
    // The signal's item and column are dropped, because PickClick reads currentItem(). In manage
    // mode a double-click picks nothing, since PickClick returns at once.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TForm_AA_Tree::PickClick);
}

void TForm_AA_Tree::applyMode()
{
    const bool manage = PickMode == 0;
    for (QPushButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        b->setVisible(manage);
    N4->setVisible(manage);
    SpeedButton1->setVisible(!manage);
}

void TForm_AA_Tree::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window; they
    // must not load the tree again.
    if (event->spontaneous())
        return;
    applyMode();
    LoadTree(PickMode == 1, TreeView1, TreeTable, TreeKey);
}

// Gives -1 unless PickClick has accepted a node. The id is read from the node that is current at
// the time of the call, so ask before the tree is reloaded or cleared.
int TForm_AA_Tree::PickedId() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    return Picked && node ? CategoryNodeOf(node).id : -1;
}

void TForm_AA_Tree::N6Click()
{
    LoadTree(false, TreeView1, TreeTable, TreeKey);
}

void TForm_AA_Tree::N8Click()
{
    TreeView1->expandAll();
}

void TForm_AA_Tree::N9Click()
{
    TreeView1->collapseAll();
}

// Common end of the add and edit handlers. The table and key must be set before the editor runs,
// and after a save the tree is loaded again instead of patching single nodes.
void TForm_AA_Tree::openEditor(TForm_AA_Tree_Edit1 &editor)
{
    editor.TreeTable = TreeTable;
    editor.TreeKey = TreeKey;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
    if (editor.Saved)
        LoadTree(false, TreeView1, TreeTable, TreeKey);
}

void TForm_AA_Tree::SpBtAdd1Click()
{
    if (!allowed(QStringLiteral("0100203"), QStringLiteral("新增")))
        return;
    TForm_AA_Tree_Edit1 editor(this);
    editor.EditMode = 0;
    // A sibling shares the current node's parent; with nothing selected or a top-level node the
    // new one gets -1.
    editor.ParentId = parentIdOf(TreeView1->currentItem());
    openEditor(editor);
}

void TForm_AA_Tree::SpBtAdd2Click()
{
    if (!allowed(QStringLiteral("0100203"), QStringLiteral("新增")))
        return;
    TForm_AA_Tree_Edit1 editor(this);
    editor.EditMode = 1;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    // The selected node itself becomes the parent; without a selection this falls back to -1, as
    // for a top-level addition.
    editor.ParentId = node ? CategoryNodeOf(node).id : -1;
    openEditor(editor);
}

void TForm_AA_Tree::SpBtEditClick()
{
    if (!allowed(QStringLiteral("0100204"), QStringLiteral("修改")))
        return;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const CompanyTypeNode data = CategoryNodeOf(node);
    TForm_AA_Tree_Edit1 editor(this);
    editor.EditMode = 2;
    editor.NodeId = data.id;
    editor.ParentId = parentIdOf(node);
    editor.Edit1->setText(data.name);
    editor.Edit2->setText(data.tablecode);
    openEditor(editor);
}

void TForm_AA_Tree::SpBtDeleteClick()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    if (!allowed(QStringLiteral("0100205"), QStringLiteral("删除")))
        return;
    if (!ask(QStringLiteral("是否确定删除数据？")))
        return;
    if (node->childCount() > 0) {
        tell(QStringLiteral("该类别包含下级分类，请先删除下级分类！"));
        return;
    }
    // The condition names the row by its key column, so id 12 gives the TreeKey text followed by
    // "=12". Deleting the QTreeWidgetItem also takes it out of the widget, so no reload is needed.
    if (deleted(RunDelete1(TreeTable, TreeKey + QLatin1Char('=') + QString::number(CategoryNodeOf(node).id))))
        delete node;
}

void TForm_AA_Tree::N4Click()
{
    if (!allowed(QStringLiteral("0100205"), QStringLiteral("删除")))
        return;
    if (!ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    const WriteOutcome out = RunTree1(TreeDeleteAll, QJsonArray{TreeTable});
    if (deleted(out))
        TreeView1->clear();
    else if (out.failed) // what is left on the server is not known
        LoadTree(false, TreeView1, TreeTable, TreeKey);
}

void TForm_AA_Tree::PickClick()
{
    if (PickMode != 1)
        return;
    if (!TreeView1->currentItem()) {
        tell(QStringLiteral("请先选择类别！"));
        return;
    }
    Picked = true;
    accept();
}
