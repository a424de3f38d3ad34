/*
 * Common parts for the base-data list windows: a command bar, a context menu, list wiring, and the
 * messages for missing rights and failed deletes. A derived window builds its bar and menu and
 * attaches its list; the menu must exist before the first right click, because the handler reads
 * m_listMenu then. Messages go through prompts, including those the list itself raises.
 */
#include "BaseDataWindow.h"

#include "BaseDataEditor.h"
#include "basedata/BaseDataWrites.h"
#include "core/Rights.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

BaseDataWindow::BaseDataWindow(const QString &objectName, const QString &module, QWidget *parent)
    : QDialog(parent), m_module(module)
{
    setObjectName(objectName);
}

QPushButton *BaseDataWindow::commandButton(const QString &text, const QString &name)
{
    return FlatCommandButton(text, name, this);
}

QHBoxLayout *BaseDataWindow::commandBar(const QList<QPushButton *> &commands)
{
    auto *top = new QHBoxLayout;
    for (QPushButton *b : commands)
        top->addWidget(b);
    top->addStretch();
    // m_closeButton stays null until this bar has been built.
    m_closeButton = commandButton(QStringLiteral("退出"), QStringLiteral("SpBtClose"));
    top->addWidget(m_closeButton);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    return top;
}

void BaseDataWindow::buildMenu(const QList<QAction *> &more)
{
    m_refreshAction = new QAction(QStringLiteral("刷新"), this);
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    m_refreshAction->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window itself makes F5 work while the menu is closed.
    addAction(m_refreshAction);
    m_deleteAllAction = new QAction(QStringLiteral("全部删除"), this);
    m_listMenu = new QMenu(this);
    m_listMenu->addAction(m_refreshAction);
    m_listMenu->addAction(m_deleteAllAction);
    m_listMenu->addSeparator();
    for (QAction *a : more)
        m_listMenu->addAction(a);
}

void BaseDataWindow::attachList(ServerListView *list, const std::function<void()> &edit)
{
    list->info = [this](const QString &t) { prompts.showInfo(t); };
    list->m_tree->setToolTip(QStringLiteral("单击右键操作"));
    list->leaveRefreshKeyToWindow();
    // The tree reports the position in viewport coordinates, so the viewport maps it to the
    // screen; mapping from the tree would shift the menu by its header and frame.
    connect(list->m_tree, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint &pos) { m_listMenu->popup(list->m_tree->viewport()->mapToGlobal(pos)); });
    // The callback is captured by copy because the reference may not outlive this call.
    connect(list->m_tree, &QTreeView::doubleClicked, this, [edit] { edit(); });
}

bool BaseDataWindow::allowed(const QString &right, const QString &action)
{
    if (HasRight(right))
        return true;
    prompts.showInfo(BaseDataRefusal(m_module, action));
    return false;
}

bool BaseDataWindow::deleted(const WriteOutcome &out)
{
    if (out.failed)
        prompts.showInfo(QStringLiteral("删除失败！"));
    else if (!out.done)
        prompts.showInfo(out.message);
    // A failed call counts as not deleted even if done is set.
    return !out.failed && out.done;
}

