#include "DictionaryWindow.h"

#include "BaseDataEditor.h"
#include "DictionaryEntryDialog.h"
#include "basedata/BaseDataWrites.h"
#include "platform/rpc/DataSet.h"
#include "queries/ui/ServerListView.h"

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
    SpBtAdd = commandButton(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    SpBtEdit = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    SpBtDelete = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    layout->addLayout(commandBar({SpBtAdd, SpBtEdit, SpBtDelete}));

    auto *body = new QHBoxLayout;
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFrameShape(QFrame::NoFrame);
    TreeView1->setFixedWidth(145);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const BaseInfoList &l : BaseInfoLists())
        TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{l.node}));
    body->addWidget(TreeView1);
    m_listPlace = new QVBoxLayout;
    body->addLayout(m_listPlace, 1);
    layout->addLayout(body, 1);

    N8 = new QAction(QStringLiteral("导出Excel"), this);
    buildMenu({N8});
    connect(N6, &QAction::triggered, this, [this] { LoadBaseInfoList(); });
    connect(N4, &QAction::triggered, this, &DictionaryWindow::N4Click);
    connect(N8, &QAction::triggered, this, &DictionaryWindow::N8Click);

    connect(SpBtAdd, &QPushButton::clicked, this, &DictionaryWindow::SpBtAddClick);
    connect(SpBtEdit, &QPushButton::clicked, this, &DictionaryWindow::SpBtEditClick);
    connect(SpBtDelete, &QPushButton::clicked, this, &DictionaryWindow::SpBtDeleteClick);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { nodeClicked(node); });

    List = BaseInfoLists().first();
    newList();
}

void DictionaryWindow::newList()
{
    // Each table gets a list of its own: the rows of one table never stand
    // under another table's key column and label, not even after a failed read.
    ServerListOptions options;
    options.from = List.table;
    options.order = QStringLiteral("name asc");
    options.initialSortOrder = SortOrder::Reversed;
    options.hiddenColumns = 3;
    options.exportRight = QStringLiteral("0100110");
    options.exportRefusal = BaseDataRefusal(kModule, QStringLiteral("导出"));
    auto *list = new ServerListView(options, this);
    list->setFixedColumns({{NameColumn, QStringLiteral("名称"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 90, 0},
                           {QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 65, 0}});
    list->m_fields = QStringLiteral("*");
    list->decorateRow = [this](QTreeWidgetItem *row, const rpc::DataSet &rows) {
        const bool flag = rows.field(QStringLiteral("defaultflag")).toInt() != 0;
        ServerListView::setSubItem(row, BaseInfoTick, flag ? QStringLiteral("√") : QString());
        ServerListView::setSubItem(row, BaseInfoFlag, FlagText(flag));
        ServerListView::setSubItem(row, BaseInfoMark, QStringLiteral("-99"));
        ServerListView::setSubItem(row, BaseInfoKey, rows.text(List.key));
    };
    attachList(list, [this] { SpBtEditClick(); });
    if (m_list) {
        m_listPlace->removeWidget(m_list);
        m_list->deleteLater();
        m_list->hide();
    }
    m_list = list;
    m_listPlace->addWidget(list);
}

void DictionaryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (QTreeWidgetItem *first = TreeView1->topLevelItem(0)) {
        TreeView1->setCurrentItem(first);
        nodeClicked(first);
    }
}

void DictionaryWindow::SelectNode(const QString &node)
{
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        if (TreeView1->topLevelItem(i)->text(0) == node) {
            TreeView1->setCurrentItem(TreeView1->topLevelItem(i));
            nodeClicked(TreeView1->topLevelItem(i));
        }
    }
}

void DictionaryWindow::nodeClicked(QTreeWidgetItem *node)
{
    const BaseInfoList *l = node ? BaseInfoListOf(node->text(0)) : nullptr;
    if (!l)
        return;
    List = *l;
    NameColumn = QStringLiteral("name");
    WhereText.clear();
    newList();
    LoadBaseInfoList();
}

bool DictionaryWindow::LoadBaseInfoList()
{
    return m_list->runQuery(WhereText);
}

void DictionaryWindow::openEditor(int mode)
{
    DictionaryEntryDialog editor(this);
    editor.List = List;
    editor.NameColumn = NameColumn;
    editor.EditorMode = mode;
    editor.OwnerList = m_list;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void DictionaryWindow::SpBtAddClick()
{
    if (allowed(QStringLiteral("0100103"), QStringLiteral("新增")))
        openEditor(0);
}

void DictionaryWindow::SpBtEditClick()
{
    if (!allowed(QStringLiteral("0100104"), QStringLiteral("修改")))
        return;
    if (m_list->selectedRow())
        openEditor(1);
}

void DictionaryWindow::SpBtDeleteClick()
{
    QTreeWidgetItem *row = m_list->selectedRow();
    if (!row)
        return;
    if (!allowed(QStringLiteral("0100105"), QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除数据？")))
        return;
    const int id = ServerListView::subItem(row, BaseInfoKey).toInt();
    if (deleted(RunDelete1(List.table, List.key + QLatin1Char('=') + QString::number(id)))) {
        m_list->removeRow(row);
        m_list->reselectAfterRemoval();
    }
}

void DictionaryWindow::N4Click()
{
    if (m_list->m_tree->topLevelItemCount() == 0)
        return;
    if (!allowed(QStringLiteral("0100105"), QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    if (deleted(RunDelete1(List.table, QString()))) {
        m_list->m_tree->clear();
        m_list->reselectAfterRemoval();
    }
}

void DictionaryWindow::N8Click()
{
    m_list->exportToExcel();
}
