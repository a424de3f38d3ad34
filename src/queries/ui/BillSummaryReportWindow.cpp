#include "BillSummaryReportWindow.h"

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

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

BillSummaryReportWindow::BillSummaryReportWindow(QWidget *parent) : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_SS_Total1"));
    const SessionState &s = Session();
    setMinimumSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    resize(std::max(s.MainClientWidth, MainWindow::kMinimumWidth), std::max(s.MainClientHeight, MainWindow::kMinimumHeight));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    RadioGroup1 = new QGroupBox(QStringLiteral("汇总类型"), left);
    auto *kinds = new QGridLayout(RadioGroup1);
    ReportKinds = new QButtonGroup(this);
    for (int i = 0; i < SummaryKindCaptions().size(); ++i) {
        auto *item = new QRadioButton(SummaryKindCaptions()[i], RadioGroup1);
        ReportKinds->addButton(item, i);
        kinds->addWidget(item, i / 2, i % 2);
    }
    ReportKinds->button(0)->setChecked(true);
    leftLayout->addWidget(RadioGroup1);
    Panel1 = new ReportConditionsPanel(left);
    leftLayout->addWidget(Panel1, 1);
    auto *buttons = new QHBoxLayout;
    SpeedButton3 = reportwindow::Button(QStringLiteral("查询"), left, QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    SpeedButton26 = reportwindow::Button(QStringLiteral("全选"), left);
    SpeedButton27 = reportwindow::Button(QStringLiteral("全清"), left);
    SpeedButton2 = reportwindow::Button(QStringLiteral("导出"), left);
    SpBtClose = reportwindow::Button(QStringLiteral("退出"), left);
    for (QToolButton *b : {SpeedButton3, SpeedButton26, SpeedButton27, SpeedButton2, SpBtClose})
        buttons->addWidget(b);
    leftLayout->addLayout(buttons);
    layout->addWidget(left);

    List = new ReportListView(this);
    layout->addWidget(List, 1);

    connect(SpeedButton3, &QToolButton::clicked, this, &BillSummaryReportWindow::Query);
    connect(SpeedButton26, &QToolButton::clicked, this, [this] { Panel1->SetAllCheckBoxes(true); });
    connect(SpeedButton27, &QToolButton::clicked, this, [this] { Panel1->SetAllCheckBoxes(false); });
    connect(SpeedButton2, &QToolButton::clicked, this, &BillSummaryReportWindow::Export);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    connect(List->m_refreshAction, &QAction::triggered, this, &BillSummaryReportWindow::Refresh);
    connect(List->m_configureColumnsAction, &QAction::triggered, this, &BillSummaryReportWindow::configureColumns);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    InitTotalColumns();
}

BillSummaryReportWindow::~BillSummaryReportWindow() = default;

int BillSummaryReportWindow::ReportKind() const { return std::max(ReportKinds->checkedId(), 0); }

void BillSummaryReportWindow::SetReportKind(int kind)
{
    if (QAbstractButton *b = ReportKinds->button(kind))
        b->setChecked(true);
}

void BillSummaryReportWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const QDate today = QDate::currentDate();
    Panel1->SetDefaultDates(today);
    m_where = ReportDateClause(QStringLiteral("a.billdate"), QDate(today.year(), today.month(), 1), today);
    LoadTotalList();
}

void BillSummaryReportWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

void BillSummaryReportWindow::InitTotalColumns() { List->readColumns(gridname::BillSummary(ReportKind())); }

void BillSummaryReportWindow::QueryTotalData()
{
    const SessionState &s = Session();
    const QString a = QStringLiteral("a");
    QString where = m_where;
    where += ReportRestrictions(a, s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    where += ReportStateClause(a, Panel1->CheckBox_ZF->isChecked());
    InitTotalColumns();
    SendReport(ReportKind(), where);
}

void BillSummaryReportWindow::LoadTotalList()
{
    const QString key = SummaryKeyField(ReportKind());
    reportwindow::LoadList(List, [this] { QueryTotalData(); }, [&key](const rpc::DataSet &r) { return r.text(key); });
}

void BillSummaryReportWindow::Query()
{
    m_where = ReportConditionsWhere(Panel1->conditions(), QStringLiteral("a"));
    LoadTotalList();
}

void BillSummaryReportWindow::Refresh() { LoadTotalList(); }

void BillSummaryReportWindow::Export()
{
    reportwindow::ExportList(kRightBillSummaryExport, Caption(), [this](const QString &t) { tell(t); }, exportList,
                             List->m_tree);
}

void BillSummaryReportWindow::configureColumns()
{
    if (reportwindow::ConfigureGrid(this, gridname::BillSummary(ReportKind()), Caption(),
                                    [this](const QString &t) { tell(t); }, runGridConfig)) {
        InitTotalColumns();
        LoadTotalList();
    }
}
