#include "DepartmentsWindow.h"

#include "BaseDataEditor.h"
#include "DepartmentDialog.h"
#include "basedata/BaseDataWrites.h"
#include "platform/rpc/DataSet.h"
#include "queries/ui/ServerListView.h"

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
    SpBtAdd = commandButton(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    SpBtEdit = commandButton(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    SpBtDelete = commandButton(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    layout->addLayout(commandBar({SpBtAdd, SpBtEdit, SpBtDelete}));

    ServerListOptions options;
    options.from = QStringLiteral("aa_department");
    options.order = QStringLiteral("name asc");
    options.initialSortOrder = SortOrder::Reversed;
    options.hiddenColumns = 1;
    options.exportRight = QStringLiteral("0100410");
    options.exportRefusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在权限组->资料->部门目录中添加【导出】权限！");
    List = new ServerListView(options, this);
    List->setFixedColumns({{QStringLiteral("name"), QStringLiteral("部门"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 80, 0},
                           {QStringLiteral("controller"), QStringLiteral("负责人"), 80, 0},
                           {QStringLiteral("billmark"), QStringLiteral("单据代号"), 80, 0},
                           {QStringLiteral("remark"), QStringLiteral("备注"), 125, 0}});
    List->m_fields = QStringLiteral("*");
    List->decorateRow = [](QTreeWidgetItem *row, const rpc::DataSet &rows) {
        ServerListView::setSubItem(row, DepartmentKey, rows.text(QStringLiteral("departmentid")));
    };
    layout->addWidget(List, 1);

    N8 = new QAction(QStringLiteral("导出Excel"), this);
    buildMenu({N8});
    attachList(List, [this] { SpBtEditClick(); });
    connect(N6, &QAction::triggered, this, [this] { LoadDepartmentList(); });
    connect(N4, &QAction::triggered, this, &DepartmentsWindow::N4Click);
    connect(N8, &QAction::triggered, this, &DepartmentsWindow::N8Click);

    connect(SpBtAdd, &QPushButton::clicked, this, &DepartmentsWindow::SpBtAddClick);
    connect(SpBtEdit, &QPushButton::clicked, this, &DepartmentsWindow::SpBtEditClick);
    connect(SpBtDelete, &QPushButton::clicked, this, &DepartmentsWindow::SpBtDeleteClick);
}

void DepartmentsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        LoadDepartmentList();
}

bool DepartmentsWindow::LoadDepartmentList()
{
    return List->runQuery(QString());
}

void DepartmentsWindow::openEditor(int mode)
{
    DepartmentDialog editor(this);
    editor.EditorMode = mode;
    editor.OwnerList = List;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void DepartmentsWindow::SpBtAddClick()
{
    if (allowed(QStringLiteral("0100403"), QStringLiteral("新增")))
        openEditor(0);
}

void DepartmentsWindow::SpBtEditClick()
{
    if (!allowed(QStringLiteral("0100404"), QStringLiteral("修改")))
        return;
    if (List->selectedRow())
        openEditor(1);
}

void DepartmentsWindow::SpBtDeleteClick()
{
    QTreeWidgetItem *row = List->selectedRow();
    if (!row)
        return;
    if (!allowed(QStringLiteral("0100405"), QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除数据？")))
        return;
    const int id = ServerListView::subItem(row, DepartmentKey).toInt();
    if (deleted(RunDelete1(QStringLiteral("aa_department"), QStringLiteral("departmentid=") + QString::number(id)))) {
        List->removeRow(row);
        List->reselectAfterRemoval();
    }
}

void DepartmentsWindow::N4Click()
{
    if (List->m_tree->topLevelItemCount() == 0)
        return;
    if (!allowed(QStringLiteral("0100405"), QStringLiteral("删除")) || !ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    if (deleted(RunDelete1(QStringLiteral("aa_department"), QString()))) {
        List->m_tree->clear();
        List->reselectAfterRemoval();
    }
}

void DepartmentsWindow::N8Click()
{
    List->exportToExcel();
}
