#include "CategoryPickerPopup.h"

#include "core/ui/CategoryTreeView.h"

#include <QTreeWidget>
#include <QVBoxLayout>

CategoryPickerPopup::CategoryPickerPopup(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Form_AA_Tree_Select11"));
    setFixedSize(180, 120);
    // A one-pixel line on each side.
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setStyleSheet(QStringLiteral("QTreeWidget { background: #FFFFE1; }"));
    TreeView1->setToolTip(QStringLiteral("提示：双击选择。选择全部则类别为空。"));
    layout->addWidget(TreeView1);
    setVisible(false);
}

bool LoadTypeTree(CategoryPickerPopup &frame, const QString &table, const QString &keyColumn)
{
    return LoadTree(true, frame.TreeView1, table, keyColumn);
}
