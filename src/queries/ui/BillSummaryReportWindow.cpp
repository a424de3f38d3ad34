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
    m_summaryKindGroup = new QGroupBox(QStringLiteral("汇总类型"), left);
    auto *kinds = new QGridLayout(m_summaryKindGroup);
    m_summaryKindButtons = new QButtonGroup(this);
    for (int i = 0; i < SummaryKindCaptions().size(); ++i) {
        auto *item = new QRadioButton(SummaryKindCaptions()[i], m_summaryKindGroup);
        m_summaryKindButtons->addButton(item, i);
        kinds->addWidget(item, i / 2, i % 2);
    }
    m_summaryKindButtons->button(0)->setChecked(true);
    leftLayout->addWidget(m_summaryKindGroup);
    m_conditionsPanel = new ReportConditionsPanel(left);
    leftLayout->addWidget(m_conditionsPanel, 1);
    auto *buttons = new QHBoxLayout;
    m_queryButton =
        reportwindow::Button(QStringLiteral("查询"), left, QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    m_checkAllButton = reportwindow::Button(QStringLiteral("全选"), left);
    m_uncheckAllButton = reportwindow::Button(QStringLiteral("全清"), left);
    m_exportButton = reportwindow::Button(QStringLiteral("导出"), left);
    m_exitButton = reportwindow::Button(QStringLiteral("退出"), left);
    for (QToolButton *b : {m_queryButton, m_checkAllButton, m_uncheckAllButton, m_exportButton, m_exitButton})
        buttons->addWidget(b);
    leftLayout->addLayout(buttons);
    layout->addWidget(left);

    m_list = new ReportListView(this);
    layout->addWidget(m_list, 1);

    connect(m_queryButton, &QToolButton::clicked, this, &BillSummaryReportWindow::runQuery);
    connect(m_checkAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(true); });
    connect(m_uncheckAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(false); });
    connect(m_exportButton, &QToolButton::clicked, this, &BillSummaryReportWindow::exportToExcel);
    connect(m_exitButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_list->m_refreshAction, &QAction::triggered, this, &BillSummaryReportWindow::refresh);
    connect(m_list->m_configureColumnsAction, &QAction::triggered, this, &BillSummaryReportWindow::configureColumns);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    readSummaryColumns();
}

BillSummaryReportWindow::~BillSummaryReportWindow() = default;

ReportKind BillSummaryReportWindow::summaryKind() const
{
    return ReportKind(std::max(m_summaryKindButtons->checkedId(), 0));
}

void BillSummaryReportWindow::setSummaryKind(ReportKind kind)
{
    if (QAbstractButton *b = m_summaryKindButtons->button(int(kind)))
        b->setChecked(true);
}

void BillSummaryReportWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const QDate today = QDate::currentDate();
    m_conditionsPanel->setDefaultDates(today);
    m_where = ReportDateClause(QStringLiteral("a.billdate"), QDate(today.year(), today.month(), 1), today);
    loadSummaryList();
}

void BillSummaryReportWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

void BillSummaryReportWindow::readSummaryColumns() { m_list->readColumns(gridname::BillSummary(int(summaryKind()))); }

rpc::Result<rpc::DataSet> BillSummaryReportWindow::requestSummaryRows()
{
    const SessionState &s = Session();
    const QString a = QStringLiteral("a");
    QString where = m_where;
    where += ReportRestrictions(a, s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    where += ReportStateClause(a, m_conditionsPanel->m_voidedCheck->isChecked());
    readSummaryColumns();
    return SendReport(summaryKind(), where);
}

void BillSummaryReportWindow::loadSummaryList()
{
    const QString key = SummaryKeyField(summaryKind());
    reportwindow::LoadList(m_list, [this] { return requestSummaryRows(); }, [&key](const rpc::DataSet &r) { return r.text(key); });
}

void BillSummaryReportWindow::runQuery()
{
    m_where = ReportConditionsWhere(m_conditionsPanel->conditions(), QStringLiteral("a"));
    loadSummaryList();
}

void BillSummaryReportWindow::refresh() { loadSummaryList(); }

void BillSummaryReportWindow::exportToExcel()
{
    reportwindow::ExportList(Right::BillSummaryExport, Caption(), [this](const QString &t) { tell(t); }, exportList,
                             m_list->m_tree);
}

void BillSummaryReportWindow::configureColumns()
{
    if (reportwindow::ConfigureGrid(this, gridname::BillSummary(int(summaryKind())), Caption(),
                                    [this](const QString &t) { tell(t); }, runGridConfig)) {
        readSummaryColumns();
        loadSummaryList();
    }
}
