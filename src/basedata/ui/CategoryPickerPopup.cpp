/*
 * Builds a small fixed-size frame around one read-only tree and starts it hidden; the tree is
 * filled by a separate call that asks LoadTree for the root node as well.
 */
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
    // The margin keeps the tree off the frame's own line.
    layout->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: #FFFFE1; }"));
    m_tree->setToolTip(QStringLiteral("提示：双击选择。选择全部则类别为空。"));
    layout->addWidget(m_tree);
    // Hidden explicitly, as a child would otherwise appear together with its parent.
    setVisible(false);
}

bool LoadCategoryTree(CategoryPickerPopup &frame, const QString &table, const QString &keyColumn)
{
    return LoadTree(true, frame.m_tree, table, keyColumn);
}
