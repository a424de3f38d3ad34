#include "ServerListTree.h"

#include "core/ui/ServerListDelegate.h"
#include "core/ui/ServerListView.h"

#include <QKeyEvent>
#include <QMouseEvent>

ServerListTree::ServerListTree(ServerListView *owner) : QTreeView(owner), m_owner(owner) {}

bool ServerListTree::onCheckBox(const QPoint &viewportPos, int *row) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.column() != 0 || !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    if (!ServerListDelegate::checkBoxRect(visualRect(index), this).contains(viewportPos))
        return false;
    if (row)
        *row = m_owner->rowAt(index.row());
    return true;
}

void ServerListTree::mousePressEvent(QMouseEvent *event)
{
    int row = -1;
    // A hit on the check box changes only the check: the selection stays,
    // so that the change can spread to the selected rows.
    if (event->button() == Qt::LeftButton && m_owner->options().checkBoxes && onCheckBox(event->position().toPoint(), &row)) {
        m_checkPress = true;
        m_owner->clickCheck(row);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void ServerListTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_checkPress) {
        m_checkPress = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void ServerListTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click on the check box is another click on it.
    if (event->button() == Qt::LeftButton && m_owner->options().checkBoxes && onCheckBox(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ServerListTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && m_owner->options().checkBoxes) {
        m_owner->toggleSelectedCheck();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
