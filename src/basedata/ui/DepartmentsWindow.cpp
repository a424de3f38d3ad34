/*
 * Lists the rows of aa_department and lets the operator add, edit, delete and export them. The
 * constructor sets up the list's query, columns and hidden key, and each programmatic show runs
 * the query. Adding and editing both go through openEditor, which hands the list to a
 * DepartmentDialog that updates the rows itself, so no reload follows. Deleting goes the other
 * way: the window removes the rows from the list once the delete has succeeded. Rights are checked
 * here before an editor opens or a delete is sent.
 */
#include "DepartmentsWindow.h"

#include "BaseDataEditor.h"
#include "DepartmentDialog.h"
#include "basedata/BaseDataWrites.h"
#include "platform/rpc/DataSet.h"
#include "core/ui/ServerListView.h"
#include "core/Rights.h"

#include <QAction>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QString kModule = QStringLiteral("部门目录");
}

DepartmentsWindow::DepartmentsWindow(QWidget *parent)
    : BaseDataWindow(QStringLiteral("Form_AA_Department"), kModule, parent)
{
    setWindowTitle(QStringLiteral("部门目录"));
    setMinimumSize(520, 580);
    resize(520, 580);

    auto *layout = new QVBoxLayout(this);
    m_addButton = commandButton(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    m_editButton = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    m_deleteButton = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    layout->addLayout(commandBar({m_addButton, m_editButton, m_deleteButton}));

    ServerListOptions options;
    options.from = QStringLiteral("aa_department");
    options.order = QStringLiteral("name asc");
    options.initialSortOrder = SortOrder::Reversed;
    options.exportRight = Right::DepartmentsExport;
    options.exportRefusal =
        RefusalText(QStringLiteral("建议：请联系管理员在权限组->资料->部门目录中添加【导出】权限！"));
    m_listView = new ServerListView(options, this);
    // The order must match DepartmentColumn, because the dialog reads the row's texts by those
    // indexes.
    m_listView->setFixedColumns({{QStringLiteral("name"), QStringLiteral("部门"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 80, 0},
                           {QStringLiteral("controller"), QStringLiteral("负责人"), 80, 0},
                           {QStringLiteral("billmark"), QStringLiteral("单据代号"), 80, 0},
                           {QStringLiteral("remark"), QStringLiteral("备注"), 125, 0}});
    m_listView->m_fields = QStringLiteral("*");
    // The id is in none of the visible columns. It becomes the row's only key, at index 0, which
    // is what DepartmentKey addresses when a row is edited or deleted.
    m_listView->model()->keyReader = [](const rpc::DataSet &row) {
        return QStringList{row.text(QStringLiteral("departmentid"))};
    };
    layout->addWidget(m_listView, 1);

    m_exportAction = new QAction(QStringLiteral("导出Excel"), this);
    buildMenu({m_exportAction});
    attachList(m_listView, [this] { editDepartment(); });
    connect(m_refreshAction, &QAction::triggered, this, [this] { loadDepartments(); });
    connect(m_deleteAllAction, &QAction::triggered, this, &DepartmentsWindow::deleteAllDepartments);
    connect(m_exportAction, &QAction::triggered, this, &DepartmentsWindow::exportList);

    connect(m_addButton, &QPushButton::clicked, this, &DepartmentsWindow::addDepartment);
    connect(m_editButton, &QPushButton::clicked, this, &DepartmentsWindow::editDepartment);
    connect(m_deleteButton, &QPushButton::clicked, this, &DepartmentsWindow::deleteDepartment);
}

void DepartmentsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Skipping them avoids a new query each time.
    if (!event->spontaneous())
        loadDepartments();
}

bool DepartmentsWindow::loadDepartments()
{
    return m_listView->runQuery(QString());
}

void DepartmentsWindow::openEditor(BaseDataEditor::Mode mode)
{
    // The editor lives on the stack, so it exists only until runEditor or exec returns. Mode and
    // list must be set before that, since showing and saving a record depend on them.
    DepartmentDialog editor(this);
    editor.m_mode = mode;
    editor.m_ownerList = m_listView;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void DepartmentsWindow::addDepartment()
{
    if (allowed(Right::DepartmentsAdd, QStringLiteral("新增")))
        openEditor(BaseDataEditor::Mode::Add);
}

void DepartmentsWindow::editDepartment()
{
    // The right is tested before the selection, so a missing right is handled even when no row is
    // selected.
    if (!allowed(Right::DepartmentsModify, QStringLiteral("修改")))
        return;
    if (m_listView->selectedRow() >= 0)
        openEditor(BaseDataEditor::Mode::Modify);
}

void DepartmentsWindow::deleteDepartment()
{
    const int row = m_listView->selectedRow();
    if (row < 0)
        return;
    // The right comes first in the condition: without it the question is not asked.
    if (!allowed(Right::DepartmentsDelete, QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除数据？")))
        return;
    // The key is turned into a number and back, so the condition is always a plain integer test:
    // key 12 gives "departmentid=12".
    const int id = m_listView->key(row, DepartmentKey).toInt();
    if (deleted(DeleteRows(QStringLiteral("aa_department"), QStringLiteral("departmentid=") + QString::number(id)))) {
        // The list changes only after a successful delete; otherwise the row stays in view and can
        // be tried again.
        m_listView->removeRows({row});
        m_listView->reselectAfterRemoval();
    }
}

void DepartmentsWindow::deleteAllDepartments()
{
    if (m_listView->rowCount() == 0)
        return;
    if (!allowed(Right::DepartmentsDelete, QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    // Passes an empty condition instead of a key test, then empties the list in one step rather
    // than row by row.
    if (deleted(DeleteRows(QStringLiteral("aa_department"), QString()))) {
        m_listView->model()->clear();
        m_listView->reselectAfterRemoval();
    }
}

void DepartmentsWindow::exportList()
{
    m_listView->exportToExcel();
}
