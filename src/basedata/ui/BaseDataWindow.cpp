#include "BaseDataWindow.h"

#include "BaseDataEditor.h"
#include "basedata/BaseDataWrites.h"
#include "core/Rights.h"
#include "core/ui/MessageBoxes.h"
#include "queries/ui/ServerListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

BaseDataWindow::BaseDataWindow(const QString &objectName, const QString &module, QWidget *parent)
    : QDialog(parent), m_module(module)
{
    setObjectName(objectName);
}

QPushButton *BaseDataWindow::commandButton(const QString &text, const QString &name)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFlat(true);
    return b;
}

QHBoxLayout *BaseDataWindow::commandBar(const QList<QPushButton *> &commands)
{
    auto *top = new QHBoxLayout;
    for (QPushButton *b : commands)
        top->addWidget(b);
    top->addStretch();
    SpBtClose = commandButton(QStringLiteral("退出"), QStringLiteral("SpBtClose"));
    top->addWidget(SpBtClose);
    connect(SpBtClose, &QPushButton::clicked, this, &QDialog::reject);
    return top;
}

void BaseDataWindow::buildMenu(const QList<QAction *> &more)
{
    N6 = new QAction(QStringLiteral("刷新"), this);
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WindowShortcut);
    addAction(N6);
    N4 = new QAction(QStringLiteral("全部删除"), this);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(N6);
    PopupMenu1->addAction(N4);
    PopupMenu1->addSeparator();
    for (QAction *a : more)
        PopupMenu1->addAction(a);
}

void BaseDataWindow::attachList(ServerListView *list, const std::function<void()> &edit)
{
    list->info = [this](const QString &t) { tell(t); };
    list->m_tree->setToolTip(QStringLiteral("单击右键操作"));
    connect(list->m_tree, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint &pos) { PopupMenu1->popup(list->m_tree->viewport()->mapToGlobal(pos)); });
    connect(list->m_tree, &QTreeWidget::itemDoubleClicked, this, [edit] { edit(); });
}

bool BaseDataWindow::allowed(const QString &right, const QString &action)
{
    if (HasRight(right))
        return true;
    tell(BaseDataRefusal(m_module, action));
    return false;
}

bool BaseDataWindow::deleted(const WriteOutcome &out)
{
    if (out.failed)
        tell(QStringLiteral("删除失败！"));
    else if (!out.done)
        tell(out.message);
    return !out.failed && out.done;
}

void BaseDataWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool BaseDataWindow::ask(const QString &question)
{
    return confirm ? confirm(question) : ConfirmBox(question);
}
