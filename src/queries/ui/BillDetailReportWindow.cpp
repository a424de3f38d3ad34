#include "BillDetailReportWindow.h"

#include "ReportConditionsPanel.h"
#include "ReportListView.h"
#include "ReportWindowParts.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/ListExportView.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/MainWindow.h"
#include "platform/rpc/DataSet.h"
#include "queries/BillReports.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

BillDetailReportWindow::BillDetailReportWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_SS_Detail1"));
    const SessionState &s = Session();
    setMinimumSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    resize(std::max(s.MainClientWidth, MainWindow::kMinimumWidth), std::max(s.MainClientHeight, MainWindow::kMinimumHeight));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(left);
    Panel1 = new ReportConditionsPanel(PageControl1);
    PageControl1->addTab(Panel1, QStringLiteral("查询条件1"));
    auto *fees = new QWidget(PageControl1);
    auto *feesLayout = new QVBoxLayout(fees);
    CheckListBox1 = new QListWidget(fees);
    CheckListBox1->setViewMode(QListView::IconMode);
    CheckListBox1->setFlow(QListView::LeftToRight);
    CheckListBox1->setWrapping(true);
    CheckListBox1->setResizeMode(QListView::Adjust);
    CheckListBox1->setGridSize(QSize(110, 24));
    CheckListBox1->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
    for (const QString &k : ReportFeeItems()) {
        auto *item = new QListWidgetItem(k, CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    feesLayout->addWidget(CheckListBox1, 1);
    auto *feeButtons = new QHBoxLayout;
    const QString blue = QStringLiteral("QToolButton { color: blue; }");
    SpeedButton4 = reportwindow::Button(QStringLiteral("全选"), fees, blue);
    SpeedButton5 = reportwindow::Button(QStringLiteral("全清"), fees, blue);
    feeButtons->addWidget(SpeedButton4);
    feeButtons->addWidget(SpeedButton5);
    feesLayout->addLayout(feeButtons);
    PageControl1->addTab(fees, QStringLiteral("查询条件2"));
    leftLayout->addWidget(PageControl1, 1);

    auto *buttons = new QHBoxLayout;
    SpeedButton26 = reportwindow::Button(QStringLiteral("全选"), left);
    SpeedButton27 = reportwindow::Button(QStringLiteral("全清"), left);
    SpeedButton3 = reportwindow::Button(QStringLiteral("查询"), left, QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    SpeedButton2 = reportwindow::Button(QStringLiteral("导出"), left);
    SpBtClose = reportwindow::Button(QStringLiteral("退出"), left);
    for (QToolButton *b : {SpeedButton26, SpeedButton27, SpeedButton3, SpeedButton2, SpBtClose})
        buttons->addWidget(b);
    leftLayout->addLayout(buttons);
    layout->addWidget(left);

    List = new ReportListView(this);
    layout->addWidget(List, 1);

    connect(SpeedButton3, &QToolButton::clicked, this, &BillDetailReportWindow::Query);
    connect(SpeedButton26, &QToolButton::clicked, this, [this] { Panel1->SetAllCheckBoxes(true); });
    connect(SpeedButton27, &QToolButton::clicked, this, [this] { Panel1->SetAllCheckBoxes(false); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SetFeeItemsTicked(true); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SetFeeItemsTicked(false); });
    connect(SpeedButton2, &QToolButton::clicked, this, &BillDetailReportWindow::Export);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    connect(List->m_refreshAction, &QAction::triggered, this, &BillDetailReportWindow::Refresh);
    connect(List->m_configureColumnsAction, &QAction::triggered, this, &BillDetailReportWindow::configureColumns);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    InitDetailColumns();
}

BillDetailReportWindow::~BillDetailReportWindow() = default;

void BillDetailReportWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const QDate today = QDate::currentDate();
    Panel1->SetDefaultDates(today);
    SetFeeItemsTicked(true);
    m_where = ReportDateClause(QStringLiteral("b.billdate"), QDate(today.year(), today.month(), 1), today);
    LoadDetailList();
}

void BillDetailReportWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

QStringList BillDetailReportWindow::TickedFeeItems() const
{
    QStringList ticked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            ticked << CheckListBox1->item(i)->text();
    return ticked;
}

void BillDetailReportWindow::SetFeeItemsTicked(bool ticked)
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void BillDetailReportWindow::InitDetailColumns() { List->readColumns(gridname::BillDetail); }

void BillDetailReportWindow::QueryDetailData()
{
    const SessionState &s = Session();
    const QString b = QStringLiteral("b");
    QString where = m_where;
    where += ReportRestrictions(b, s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    where += ReportStateClause(b, Panel1->CheckBox_ZF->isChecked());
    FeeFilter = ReportFeeFilter(TickedFeeItems());
    SendReport(kDetailReportKind, DetailReportWhere(where, FeeFilter));
}

void BillDetailReportWindow::LoadDetailList()
{
    // Unit prices and areas add up to nothing meaningful.
    reportwindow::LoadList(List, [this] { QueryDetailData(); },
                           [](const rpc::DataSet &r) { return r.text(QStringLiteral("saleid")); },
                           {QStringLiteral("price"), QStringLiteral("acreage")});
}

void BillDetailReportWindow::Query()
{
    m_where = ReportConditionsWhere(Panel1->conditions(), QStringLiteral("b"));
    LoadDetailList();
}

void BillDetailReportWindow::Refresh() { LoadDetailList(); }

void BillDetailReportWindow::Export()
{
    reportwindow::ExportList(kRightBillDetailExport, Caption(), [this](const QString &t) { tell(t); }, exportList,
                             List->m_tree);
}

void BillDetailReportWindow::configureColumns()
{
    if (reportwindow::ConfigureGrid(this, gridname::BillDetail, Caption(), [this](const QString &t) { tell(t); },
                                    runGridConfig)) {
        InitDetailColumns();
        LoadDetailList();
    }
}
