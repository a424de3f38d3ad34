#include "OperationLogDialog.h"

#include "ServerListView.h"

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
    ExportButton = new QToolButton(this);
    ExportButton->setText(QStringLiteral("导出"));
    ExportButton->setAutoRaise(true);
    ExitButton = new QToolButton(this);
    ExitButton->setText(QStringLiteral("退出"));
    ExitButton->setAutoRaise(true);
    top->addWidget(ExportButton);
    top->addStretch();
    top->addWidget(ExitButton);
    layout->addLayout(top);

    ServerListOptions options;
    options.from = QStringLiteral("xt_log");
    options.baseFields = QStringLiteral("*");
    options.order = QStringLiteral("logid asc");
    options.initialSortOrder = SortOrder::Reversed;
    List = new ServerListView(options, this);
    List->setFixedColumns({{QStringLiteral("opname"), QStringLiteral("操作员"), 110, 0},
                           {QStringLiteral("opdate"), QStringLiteral("操作时间"), 135, 0},
                           {QStringLiteral("opcontent"), QStringLiteral("操作事件"), 155, 0}});
    layout->addWidget(List, 1);

    // Every operator may export the lines he sees.
    connect(ExportButton, &QToolButton::clicked, List, &ServerListView::exportToExcel);
    connect(ExitButton, &QToolButton::clicked, this, &QDialog::reject);
}

void OperationLogDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    LoadOperatorLog();
}

void OperationLogDialog::LoadOperatorLog()
{
    List->m_where = QStringLiteral("billid=%1 and logflag=%2").arg(LogBillId).arg(LogFlag);
    List->load();
}

void ShowOperatorLog(int id, int kind)
{
    OperationLogDialog window;
    window.LogBillId = id;
    window.LogFlag = kind;
    window.exec();
}
