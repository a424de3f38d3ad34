/*
 * Lists the log lines of one record in a modal window and lets the operator export them.
 * ShowOperationLog stores the record id and kind in the window before exec, and the first show
 * then builds the filter from them and loads the list. Calling loadLog again reads with the id and
 * kind set at that time.
 */
#include "OperationLogDialog.h"

#include "core/ui/FirstShow.h"
#include "core/ui/ServerListView.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

OperationLogDialog::OperationLogDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_OperatorLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    // Client 422 x 473, which with its frame is the smallest the window gets.
    setMinimumSize(422, 473);
    resize(422, 473);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    m_exportButton = new QToolButton(this);
    m_exportButton->setText(QStringLiteral("导出"));
    m_exportButton->setAutoRaise(true);
    m_exitButton = new QToolButton(this);
    m_exitButton->setText(QStringLiteral("退出"));
    m_exitButton->setAutoRaise(true);
    top->addWidget(m_exportButton);
    top->addStretch();
    top->addWidget(m_exitButton);
    layout->addLayout(top);

    ServerListOptions options;
    options.from = QStringLiteral("xt_log");
    options.baseFields = QStringLiteral("*");
    options.order = QStringLiteral("logid asc");
    options.initialSortOrder = SortOrder::Reversed;
    m_list = new ServerListView(options, this);
    m_list->setFixedColumns({{QStringLiteral("opname"), QStringLiteral("操作员"), 110, 0},
                           {QStringLiteral("opdate"), QStringLiteral("操作时间"), 135, 0},
                           {QStringLiteral("opcontent"), QStringLiteral("操作事件"), 155, 0}});
    // The stretch gives the list the height gained when the window is enlarged.
    layout->addWidget(m_list, 1);

    // Every operator may export the lines he sees.
    connect(m_exportButton, &QToolButton::clicked, m_list, &ServerListView::exportToExcel);
    connect(m_exitButton, &QToolButton::clicked, this, &QDialog::reject);
    // The constructor runs before ShowOperationLog sets the record, so reading here would ask for
    // record 0; the first show comes after.
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

void OperationLogDialog::loadOnFirstShow()
{
    loadLog();
}

void OperationLogDialog::loadLog()
{
    // Both values are integers and need no quoting; bill 57 gives "billid=57 and logflag=1".
    m_list->m_where = QStringLiteral("billid=%1 and logflag=%2").arg(m_recordId).arg(int(m_kind));
    m_list->load();
}

void ShowOperationLog(int recordId, OperationLogKind kind)
{
    OperationLogDialog window;
    window.m_recordId = recordId;
    window.m_kind = kind;
    window.exec();
}
