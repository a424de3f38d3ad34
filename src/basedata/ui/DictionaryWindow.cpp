/*
 * Shows several small dictionary tables in one window, one at a time, chosen from a tree on the
 * left. Clicking a node, or calling selectList, leads to openList, which copies the node's
 * DictionaryList into m_list, builds a fresh list view for that table and loads it. The other
 * commands read m_list and m_listView when they run, so they act on the table currently shown.
 * Adding and editing hand both to a DictionaryEntryDialog; deleting changes the view only after
 * the delete has succeeded.
 */
#include "DictionaryWindow.h"

#include "BaseDataEditor.h"
#include "DictionaryEntryDialog.h"
#include "basedata/BaseDataWrites.h"
#include "platform/rpc/DataSet.h"
#include "core/ui/ServerListView.h"
#include "core/ui/SharedIcons.h"
#include "core/Rights.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kModule = QStringLiteral("系统字典");
}

DictionaryWindow::DictionaryWindow(QWidget *parent)
    : BaseDataWindow(QStringLiteral("Form_AA_BaseInfo"), kModule, parent)
{
    setWindowTitle(QStringLiteral("系统字典"));
    setMinimumSize(430, 500);
    resize(430, 500);

    auto *layout = new QVBoxLayout(this);
    m_addButton = commandButton(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    m_editButton = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    m_deleteButton = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    layout->addLayout(commandBar({m_addButton, m_editButton, m_deleteButton}));

    auto *body = new QHBoxLayout;
    m_listsTree = new QTreeWidget(this);
    m_listsTree->setObjectName(QStringLiteral("TreeView1"));
    m_listsTree->setHeaderHidden(true);
    m_listsTree->setFrameShape(QFrame::NoFrame);
    m_listsTree->setFixedWidth(145);
    m_listsTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const DictionaryList &l : DictionaryLists())
        m_listsTree->addTopLevelItem(new QTreeWidgetItem(QStringList{l.node}));
    // The shared icons may not exist; the tree then keeps its plain look.
    if (const SharedIcons *icons = SharedIcons::instance())
        icons->useTreeImages(m_listsTree);
    body->addWidget(m_listsTree);
    m_listPlace = new QVBoxLayout;
    body->addLayout(m_listPlace, 1);
    layout->addLayout(body, 1);

    m_exportAction = new QAction(QStringLiteral("导出Excel"), this);
    buildMenu({m_exportAction});
    // Goes through loadList rather than a fixed view pointer, because m_listView is replaced with
    // every table.
    connect(m_refreshAction, &QAction::triggered, this, [this] { loadList(); });
    connect(m_deleteAllAction, &QAction::triggered, this, &DictionaryWindow::deleteAllEntries);
    connect(m_exportAction, &QAction::triggered, this, &DictionaryWindow::exportList);

    connect(m_addButton, &QPushButton::clicked, this, &DictionaryWindow::addEntry);
    connect(m_editButton, &QPushButton::clicked, this, &DictionaryWindow::editEntry);
    connect(m_deleteButton, &QPushButton::clicked, this, &DictionaryWindow::deleteEntry);
    connect(m_listsTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { openList(node); });

    // newListView reads the table and key column from m_list, so a list has to be chosen first.
    // first() requires DictionaryLists to hold at least one entry.
    m_list = DictionaryLists().first();
    newListView();
}

void DictionaryWindow::newListView()
{
    // Each table gets a list of its own: the rows of one table never stand
    // under another table's key column and label, not even after a failed read.
    ServerListOptions options;
    options.from = m_list.table;
    options.order = QStringLiteral("name asc");
    options.initialSortOrder = SortOrder::Reversed;
    options.exportRight = Right::DictionaryExport;
    options.exportRefusal = BaseDataRefusal(kModule, QStringLiteral("导出"));
    auto *list = new ServerListView(options, this);
    // The order must match DictionaryColumn: the tick format below and the entry editor address
    // the columns by those indexes.
    list->setFixedColumns({{m_nameColumn, QStringLiteral("名称"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 90, 0},
                           {QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 65, 0}});
    list->m_fields = QStringLiteral("*");
    // Shows the stored number as a tick: 1 or -1 gives √, 0 gives an empty cell.
    list->model()->setColumnFormat(DictionaryTick, [](const QVariant &flag) {
        return flag.toInt() != 0 ? QStringLiteral("√") : QString();
    });
    // Builds the hidden keys in the order of DictionaryRowKey: flag, mark, record key. The key
    // column's name is captured by value, so this view keeps its own even after m_list has moved
    // to another table.
    list->model()->keyReader = [key = m_list.key](const rpc::DataSet &row) {
        return QStringList{FlagText(row.field(QStringLiteral("defaultflag")).toInt() != 0), QStringLiteral("-99"),
                           row.text(key)};
    };
    attachList(list, [this] { editEntry(); });
    // There is no earlier view on the first call, from the constructor. Later, deleteLater removes
    // the old one only when control returns to the event loop, so it is hidden at once to keep it
    // from showing beside its successor.
    if (m_listView) {
        m_listPlace->removeWidget(m_listView);
        m_listView->deleteLater();
        m_listView->hide();
    }
    m_listView = list;
    m_listPlace->addWidget(list);
}

void DictionaryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimized window must not throw the operator back to the first table; only a
    // programmatic show starts there.
    if (event->spontaneous())
        return;
    if (QTreeWidgetItem *first = m_listsTree->topLevelItem(0)) {
        m_listsTree->setCurrentItem(first);
        // Changing the current item does not emit itemClicked, so the list has to be opened
        // explicitly, here and in selectList.
        openList(first);
    }
}

void DictionaryWindow::selectList(const QString &node)
{
    // A name that matches no node leaves the window as it is.
    for (int i = 0; i < m_listsTree->topLevelItemCount(); ++i) {
        if (m_listsTree->topLevelItem(i)->text(0) == node) {
            m_listsTree->setCurrentItem(m_listsTree->topLevelItem(i));
            openList(m_listsTree->topLevelItem(i));
        }
    }
}

void DictionaryWindow::openList(QTreeWidgetItem *node)
{
    const DictionaryList *l = node ? DictionaryListOf(node->text(0)) : nullptr;
    // A null node or a name without a known list keeps the present table and its rows.
    if (!l)
        return;
    m_list = *l;
    m_nameColumn = QStringLiteral("name");
    // The condition belongs to the previous table and is dropped before loadList uses it.
    m_where.clear();
    newListView();
    loadList();
}

bool DictionaryWindow::loadList()
{
    return m_listView->runQuery(m_where);
}

void DictionaryWindow::openEditor(BaseDataEditor::Mode mode)
{
    DictionaryEntryDialog editor(this);
    // The dialog takes its captions, table and columns from these fields, so all of them must be
    // set before it runs.
    editor.m_list = m_list;
    editor.m_nameColumn = m_nameColumn;
    editor.m_mode = mode;
    editor.m_ownerList = m_listView;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void DictionaryWindow::addEntry()
{
    if (allowed(Right::DictionaryAdd, QStringLiteral("新增")))
        openEditor(BaseDataEditor::Mode::Add);
}

void DictionaryWindow::editEntry()
{
    if (!allowed(Right::DictionaryModify, QStringLiteral("修改")))
        return;
    // Without a selected row there is no record to modify, and the command ends quietly.
    if (m_listView->selectedRow() >= 0)
        openEditor(BaseDataEditor::Mode::Modify);
}

void DictionaryWindow::deleteEntry()
{
    const int row = m_listView->selectedRow();
    if (row < 0)
        return;
    // The right is tested first, so an operator without it is not asked to confirm.
    if (!allowed(Right::DictionaryDelete, QStringLiteral("删除")) || !prompts.ask(QStringLiteral("是否确定删除数据？")))
        return;
    const int id = m_listView->key(row, DictionaryKey).toInt();
    // The condition is made from the shown table's own key column and the row's number: with a key
    // column named id and record 7 it reads "id=7".
    if (deleted(DeleteRows(m_list.table, m_list.key + QLatin1Char('=') + QString::number(id)))) {
        m_listView->removeRows({row});
        m_listView->reselectAfterRemoval();
    }
}

void DictionaryWindow::deleteAllEntries()
{
    // With no rows in view neither the right nor the confirmation is asked for.
    if (m_listView->rowCount() == 0)
        return;
    if (!allowed(Right::DictionaryDelete, QStringLiteral("删除")) || !prompts.ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    // The empty condition names no single record; the table is the one currently shown.
    if (deleted(DeleteRows(m_list.table, QString()))) {
        m_listView->model()->clear();
        m_listView->reselectAfterRemoval();
    }
}

void DictionaryWindow::exportList()
{
    m_listView->exportToExcel();
}
