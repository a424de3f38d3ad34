/*
 * Lists the staff members and offers add, modify, delete, password reset and export on them. Each
 * command takes the selected row of m_listView and finds the member by the hidden staffid key,
 * which the key reader set up in the constructor supplies. Adding and modifying run a StaffDialog
 * that writes its result straight into the same list, so the list is queried again only on showing
 * and on refresh. After the editor or a delete, writeCounts brings the status bar in line with the
 * rows.
 */
#include "StaffListWindow.h"

#include "StaffDialog.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/StaffRequests.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/WidgetHelpers.h"
#include "platform/rpc/DataSet.h"
#include "core/ui/ServerListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kModule = QStringLiteral("员工目录");
}

QString StaffListWindow::LastAdministratorRefusal()
{
    return QStringLiteral(
        "操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：先新增或修改一个员工的类型为“管理员”！\r\n"
        "如果员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
}

StaffListWindow::StaffListWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_AA_Staff"));
    sizeToMainClientArea(QSize(430, 500));

    auto *layout = new QVBoxLayout(this);
    auto button = [this](const QString &text, const QString &name) { return FlatCommandButton(text, name, this); };
    m_addButton = button(QStringLiteral("新增"), QStringLiteral("SpBtAdd"));
    m_editButton = button(QStringLiteral("修改"), QStringLiteral("SpBtEdit"));
    m_deleteButton = button(QStringLiteral("删除"), QStringLiteral("SpBtDelete"));
    m_closeButton = button(QStringLiteral("退出"), QStringLiteral("SpBtClose"));
    auto *top = new QHBoxLayout;
    for (QPushButton *b : {m_addButton, m_editButton, m_deleteButton})
        top->addWidget(b);
    top->addStretch();
    top->addWidget(m_closeButton);
    layout->addLayout(top);

    ServerListOptions options;
    options.from = QStringLiteral("aa_staff");
    options.order = QStringLiteral("tablecode asc");
    options.statusBar = ListStatusBar::TotalAndRow;
    // The right and its refusal text are handed to the list, which is why exportList makes no
    // check of its own while the other commands do.
    options.exportRight = Right::StaffExport;
    options.exportRefusal = RightRefusalText(kModule, QStringLiteral("导出"));
    m_listView = new ServerListView(options, this);
    m_listView->setFixedColumns({{QStringLiteral("tablecode"), QStringLiteral("编号"), 160, 0},
                                 {QStringLiteral("name"), QStringLiteral("姓名"), 200, 0},
                                 {QStringLiteral("namecode"), QStringLiteral("助记码"), 100, 0},
                                 {QStringLiteral("departmentname"), QStringLiteral("部门"), 200, 0},
                                 {QStringLiteral("type"), QStringLiteral("类型"), 200, 0}});
    m_listView->m_fields = QStringLiteral("*");
    // The order of the returned keys must match StaffRowKey: staffid at 0, the PC flag at 1, the
    // mobile flag at 2. With another order, delete and password reset would use a flag as the
    // member's id.
    m_listView->model()->keyReader = [](const rpc::DataSet &row) {
        // The list keeps the flags as -1 and 0; the editor reads any non-zero as on.
        auto flag = [&](const char *column) {
            return row.integer(QLatin1String(column)) != 0 ? QStringLiteral("-1") : QStringLiteral("0");
        };
        return QStringList{row.text(QStringLiteral("staffid")), flag("loginflag"), flag("loginflag_mobile")};
    };
    m_listView->info = [this](const QString &t) { tell(t); };
    layout->addWidget(m_listView, 1);

    m_refreshAction = new QAction(QStringLiteral("刷新"), this);
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 fires only while the focus is in this window or one of its children, so other windows
    // open in the same main window can have an F5 of their own.
    m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_refreshAction);
    m_listView->leaveRefreshKeyToWindow();
    m_resetPasswordAction = new QAction(QStringLiteral("重置登陆密码为空"), this);
    m_exportAction = new QAction(QStringLiteral("导出Excel"), this);
    m_listMenu = new QMenu(this);
    m_listMenu->addAction(m_refreshAction);
    m_listMenu->addAction(m_resetPasswordAction);
    m_listMenu->addSeparator();
    m_listMenu->addAction(m_exportAction);

    connect(m_listView->m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_listMenu->popup(m_listView->m_tree->viewport()->mapToGlobal(pos)); });
    connect(m_listView->m_tree, &QTreeView::doubleClicked, this, [this] { editMember(); });

    connect(m_refreshAction, &QAction::triggered, this, [this] { loadStaff(); });
    connect(m_resetPasswordAction, &QAction::triggered, this, &StaffListWindow::resetPassword);
    connect(m_exportAction, &QAction::triggered, this, &StaffListWindow::exportList);
    connect(m_addButton, &QPushButton::clicked, this, &StaffListWindow::addMember);
    connect(m_editButton, &QPushButton::clicked, this, &StaffListWindow::editMember);
    connect(m_deleteButton, &QPushButton::clicked, this, &StaffListWindow::deleteMember);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void StaffListWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    // Restoring a minimized window also sends a show event, a spontaneous one. Skipping it keeps
    // the selection and saves a query.
    if (!event->spontaneous())
        loadStaff();
}

bool StaffListWindow::loadStaff()
{
    return m_listView->runQuery(QString());
}

void StaffListWindow::writeCounts()
{
    // Rows the editor added or a delete removed count at once, as a reload would.
    if (QLabel *total = m_listView->panel(0))
        total->setText(QStringLiteral("总记录：") + QString::number(m_listView->rowCount()));
    m_listView->writePanels();
}

void StaffListWindow::tell(const QString &text) { prompts.showInfo(text); }

bool StaffListWindow::ask(const QString &question) { return prompts.ask(question); }

// Tells the user about a missing right itself, so callers just stop on false.
bool StaffListWindow::allowed(const QString &right, const QString &action)
{
    if (HasRight(right))
        return true;
    tell(RightRefusalText(kModule, action));
    return false;
}

// Mode and owner list must be set before the editor runs, because it finds its record in the
// selected row of that list. The editor lives on the stack, so runEditor must be finished with the
// reference when it returns. The counts are written after either way of running it.
void StaffListWindow::openEditor(bool modify)
{
    StaffDialog editor(this);
    editor.m_mode = modify ? StaffDialog::Mode::Modify : StaffDialog::Mode::Add;
    editor.m_ownerList = m_listView;
    if (runEditor)
        runEditor(editor);
    else
        editor.exec();
    writeCounts();
}

void StaffListWindow::addMember()
{
    if (allowed(Right::StaffAdd, QStringLiteral("新增")))
        openEditor(false);
}

void StaffListWindow::editMember()
{
    // The right is tested first, so a user without it is told so even when no row is selected.
    // deleteMember and resetPassword do it the other way round and end silently without a row.
    if (allowed(Right::StaffModify, QStringLiteral("修改")) && m_listView->selectedRow() >= 0)
        openEditor(true);
}

void StaffListWindow::deleteMember()
{
    const int row = m_listView->selectedRow();
    if (row < 0 || !allowed(Right::StaffDelete, QStringLiteral("删除")))
        return;
    const int id = m_listView->key(row, StaffKey).toInt();
    // Both conditions are needed to refuse: the row's type names 管理员, and no member other than
    // this id is an administrator. An ordinary member skips the second question. The check comes
    // before the confirmation, so nobody confirms a delete that is then refused.
    if (m_listView->text(row, StaffType).contains(QStringLiteral("管理员")) && !OtherAdministratorExists(id)) {
        tell(LastAdministratorRefusal());
        return;
    }
    if (!ask(QStringLiteral("是否确定删除数据？")))
        return;
    // There are three outcomes: failed gives a fixed text, not done gives the message that came
    // back, and only done goes on to touch the list.
    const WriteOutcome out = DeleteRows(QStringLiteral("aa_staff"), QStringLiteral("staffid=") + QString::number(id));
    if (out.failed) {
        tell(QStringLiteral("删除失败！"));
        return;
    }
    if (!out.done) {
        tell(out.message);
        return;
    }
    // The row leaves the list only after the delete is done. The selection and the counts depend
    // on the remaining rows, so they follow the removal.
    m_listView->removeRows({row});
    m_listView->reselectAfterRemoval();
    writeCounts();
}

void StaffListWindow::resetPassword()
{
    const int row = m_listView->selectedRow();
    if (row < 0)
        return;
    // Bound to being an administrator, not to a single right as add, modify and delete are.
    if (!isAdministrator()) {
        tell(AdministratorRefusalText());
        return;
    }
    if (!ask(QStringLiteral("是否确定重置登陆密码为空？")))
        return;
    const SessionState &s = Session();
    const int id = m_listView->key(row, StaffKey).toInt();
    const WriteOutcome out = ResetStaffPassword(ResetStaffPasswordRequest(id, s.OperatorId, s.OperatorName));
    // failed is tested before done, so a failed call never reports success. When neither is set,
    // the message of the outcome explains why.
    tell(out.failed ? QStringLiteral("重置密码失败！") : out.done ? QStringLiteral("重置密码成功！") : out.message);
}

void StaffListWindow::exportList()
{
    m_listView->exportToExcel();
}
