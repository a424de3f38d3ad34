#include "CustomerCategoriesWindow.h"

#include "BaseDataEditor.h"
#include "CategoryDialog.h"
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
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connect(N6, &QAction::triggered, this, &CustomerCategoriesWindow::N6Click);
    connect(N4, &QAction::triggered, this, &CustomerCategoriesWindow::N4Click);
    connect(N8, &QAction::triggered, this, &CustomerCategoriesWindow::N8Click);
    connect(N9, &QAction::triggered, this, &CustomerCategoriesWindow::N9Click);
    connect(SpBtAdd1, &QPushButton::clicked, this, &CustomerCategoriesWindow::SpBtAdd1Click);
    connect(SpBtAdd2, &QPushButton::clicked, this, &CustomerCategoriesWindow::SpBtAdd2Click);
    connect(SpBtEdit, &QPushButton::clicked, this, &CustomerCategoriesWindow::SpBtEditClick);
    connect(SpBtDelete, &QPushButton::clicked, this, &CustomerCategoriesWindow::SpBtDeleteClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &CustomerCategoriesWindow::PickClick);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &CustomerCategoriesWindow::PickClick);
}

void CustomerCategoriesWindow::applyMode()
{
    const bool manage = PickMode == 0;
    for (QPushButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        b->setVisible(manage);
    N4->setVisible(manage);
    SpeedButton1->setVisible(!manage);
}

void CustomerCategoriesWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    applyMode();
    LoadTree(PickMode == 1, TreeView1, TreeTable, TreeKey);
}

int CustomerCategoriesWindow::PickedId() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    return Picked && node ? CategoryNodeOf(node).id : -1;
}

void CustomerCategoriesWindow::N6Click()
{
    LoadTree(false, TreeView1, TreeTable, TreeKey);
}

void CustomerCategoriesWindow::N8Click()
{
    TreeView1->expandAll();
}

void CustomerCategoriesWindow::N9Click()
{
    TreeView1->collapseAll();
}

void CustomerCategoriesWindow::openEditor(CategoryDialog &editor)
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

void CustomerCategoriesWindow::SpBtAdd1Click()
{
    if (!allowed(QStringLiteral("0100203"), QStringLiteral("新增")))
        return;
    CategoryDialog editor(this);
    editor.EditMode = 0;
    editor.ParentId = parentIdOf(TreeView1->currentItem());
    openEditor(editor);
}

void CustomerCategoriesWindow::SpBtAdd2Click()
{
    if (!allowed(QStringLiteral("0100203"), QStringLiteral("新增")))
        return;
    CategoryDialog editor(this);
    editor.EditMode = 1;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    editor.ParentId = node ? CategoryNodeOf(node).id : -1;
    openEditor(editor);
}

void CustomerCategoriesWindow::SpBtEditClick()
{
    if (!allowed(QStringLiteral("0100204"), QStringLiteral("修改")))
        return;
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const CompanyTypeNode data = CategoryNodeOf(node);
    CategoryDialog editor(this);
    editor.EditMode = 2;
    editor.NodeId = data.id;
    editor.ParentId = parentIdOf(node);
    editor.Edit1->setText(data.name);
    editor.Edit2->setText(data.tablecode);
    openEditor(editor);
}

void CustomerCategoriesWindow::SpBtDeleteClick()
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
    if (deleted(RunDelete1(TreeTable, TreeKey + QLatin1Char('=') + QString::number(CategoryNodeOf(node).id))))
        delete node;
}

void CustomerCategoriesWindow::N4Click()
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

void CustomerCategoriesWindow::PickClick()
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
