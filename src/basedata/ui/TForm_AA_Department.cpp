/*
 * Shows the departments in a list inside a dialog and offers add, modify, delete, delete all and
 * export. The constructor ties buttons, popup menu and double click to the same few handlers,
 * which check the right, ask where data would be lost, and then write or open the editor. Deletes
 * change the visible list only after the write is done, without a new query. Messages and
 * questions pass through tell and ask, which use the replaceable callbacks when these are set.
 */
#include "TForm_AA_Department.h"

#include "BaseDataEditor.h"
#include "TForm_AA_Department_Edit1.h"
#include "basedata/BaseDataWrites.h"
#include "core/Rights.h"
#include "core/ui/MessageBoxes.h"
#include "platform/rpc/DataSet.h"
#include "queries/ui/ServerListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QString kModule = QStringLiteral("部门目录");
}

TForm_AA_Department::TForm_AA_Department(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_Department"));
    setWindowTitle(QStringLiteral("部门目录"));
    setMinimumSize(520, 580);
    resize(520, 580);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        b->setFlat(true);
        return b;
    };
    SpBtAdd = button(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    SpBtEdit = button(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    SpBtDelete = button(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    SpBtClose = button(QStringLiteral("退出"), QStringLiteral("SpBtClose"));
    top->addWidget(SpBtAdd);
    top->addWidget(SpBtEdit);
    top->addWidget(SpBtDelete);
    top->addStretch();
    top->addWidget(SpBtClose);
    layout->addLayout(top);

    ServerListOptions options;
    options.from = QStringLiteral("aa_department");
    options.order = QStringLiteral("name asc");
    options.sortFlagStart = 1;
    options.hiddenColumns = 1;
    options.exportRight = QStringLiteral("0100410");
    options.exportRefusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在权限组->资料->部门目录中添加【导出】权限！");
    List = new ServerListView(options, this);
    List->SetFixedColumns({{QStringLiteral("name"), QStringLiteral("部门"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 80, 0},
                           {QStringLiteral("controller"), QStringLiteral("负责人"), 80, 0},
                           {QStringLiteral("billmark"), QStringLiteral("单据代号"), 80, 0},
                           {QStringLiteral("remark"), QStringLiteral("备注"), 125, 0}});
    List->ListFields = QStringLiteral("*");
    // Each row carries its departmentid at DepartmentKey. SpBtDeleteClick reads it back to name
    // the record, so both must use the same position.
    List->decorateRow = [](QTreeWidgetItem *row, const rpc::DataSet &rows) {
        ServerListView::SetSubItem(row, DepartmentKey, rows.text(QStringLiteral("departmentid")));
    };
    List->info = [this](const QString &t) { tell(t); };
    List->ListView1->setToolTip(QStringLiteral("单击右键操作"));
    layout->addWidget(List, 1);

    N6 = new QAction(QStringLiteral("刷新"), this);
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works wherever the focus is within this dialog.
    N6->setShortcutContext(Qt::WindowShortcut);
    addAction(N6);
    N4 = new QAction(QStringLiteral("全部删除"), this);
    N8 = new QAction(QStringLiteral("导出Excel"), this);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(N6);
    PopupMenu1->addAction(N4);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(N8);
    connect(N6, &QAction::triggered, this, [this] { LoadDepartmentList(); });
    connect(N4, &QAction::triggered, this, &TForm_AA_Department::N4Click);
    connect(N8, &QAction::triggered, this, &TForm_AA_Department::N8Click);
    connect(List->ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(List->ListView1->viewport()->mapToGlobal(pos)); });
    connect(List->ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { SpBtEditClick(); });

    connect(SpBtAdd, &QPushButton::clicked, this, &TForm_AA_Department::SpBtAddClick);
    connect(SpBtEdit, &QPushButton::clicked, this, &TForm_AA_Department::SpBtEditClick);
    connect(SpBtDelete, &QPushButton::clicked, this, &TForm_AA_Department::SpBtDeleteClick);
    connect(SpBtClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_AA_Department::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loads on each showing by the program, but not when the window system merely restores the
    // window, which would cost the selection.
    if (!event->spontaneous())
        LoadDepartmentList();
}

bool TForm_AA_Department::LoadDepartmentList()
{
    // The result tells the caller whether the query succeeded; the handlers in this dialog ignore
    // it.
    return List->NewQuery(QString());
}

void TForm_AA_Department::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool TForm_AA_Department::ask(const QString &question)
{
    return confirm ? confirm(question) : ConfirmBox(question);
}

// Mode 0 adds and mode 1 modifies, as the two callers pass it. Mode and list are set before the
// run, and the editor is destroyed on return, so runEditor may not keep the reference.
void TForm_AA_Department::openEditor(int mode)
{
    TForm_AA_Department_Edit1 editor(this);
    editor.EditorMode = mode;
    editor.OwnerList = List;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
}

void TForm_AA_Department::SpBtAddClick()
{
    if (!HasRight(QStringLiteral("0100403"))) {
        tell(BaseDataRefusal(kModule, QStringLiteral("新增")));
        return;
    }
    openEditor(0);
}

void TForm_AA_Department::SpBtEditClick()
{
    if (!HasRight(QStringLiteral("0100404"))) {
        tell(BaseDataRefusal(kModule, QStringLiteral("修改")));
        return;
    }
    // Without a selected row nothing opens. The right was tested before, so its refusal appears
    // even then.
    if (List->SelectedRow())
        openEditor(1);
}

void TForm_AA_Department::SpBtDeleteClick()
{
    // With no row selected this ends silently, before the right is tested or anything is asked.
    QTreeWidgetItem *row = List->SelectedRow();
    if (!row)
        return;
    if (!HasRight(QStringLiteral("0100405"))) {
        tell(BaseDataRefusal(kModule, QStringLiteral("删除")));
        return;
    }
    if (!ask(QStringLiteral("是否确定删除数据？")))
        return;
    // The key goes through toInt, so only a number can enter the condition: a key of "12" gives
    // departmentid=12.
    const int id = ServerListView::SubItem(row, DepartmentKey).toInt();
    const WriteOutcome out = RunDelete1(QStringLiteral("aa_department"), QStringLiteral("departmentid=") + QString::number(id));
    if (out.failed)
        tell(QStringLiteral("删除失败！"));
    else if (!out.done)
        tell(out.message);
    else {
        // The row is removed first and AfterRowsRemoved follows, so that it sees the rows that are
        // left. The row pointer is not used again after the removal.
        List->RemoveRow(row);
        List->AfterRowsRemoved();
    }
}

void TForm_AA_Department::N4Click()
{
    // An empty list ends the command before the right is tested or the question asked.
    if (List->ListView1->topLevelItemCount() == 0)
        return;
    // The same right as for deleting one department; there is no separate one for deleting all.
    if (!HasRight(QStringLiteral("0100405"))) {
        tell(BaseDataRefusal(kModule, QStringLiteral("删除")));
        return;
    }
    if (!ask(QStringLiteral("是否确定删除所有数据？")))
        return;
    // No condition is passed, where the single delete names one departmentid.
    const WriteOutcome out = RunDelete1(QStringLiteral("aa_department"), QString());
    if (out.failed)
        tell(QStringLiteral("删除失败！"));
    else if (!out.done)
        tell(out.message);
    else {
        // Every row goes at once, so the list is emptied directly. A failed or refused delete
        // never gets here and leaves the rows visible.
        List->ListView1->clear();
        List->AfterRowsRemoved();
    }
}

void TForm_AA_Department::N8Click()
{
    // The list got the export right and the refusal text in its options, so no right is tested
    // here.
    List->ExportList();
}
