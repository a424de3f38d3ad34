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
    m_conditionTabs = new QTabWidget(left);
    m_conditionsPanel = new ReportConditionsPanel(m_conditionTabs);
    m_conditionTabs->addTab(m_conditionsPanel, QStringLiteral("查询条件1"));
    auto *fees = new QWidget(m_conditionTabs);
    auto *feesLayout = new QVBoxLayout(fees);
    m_feeItemList = new QListWidget(fees);
    m_feeItemList->setViewMode(QListView::IconMode);
    m_feeItemList->setFlow(QListView::LeftToRight);
    m_feeItemList->setWrapping(true);
    m_feeItemList->setResizeMode(QListView::Adjust);
    m_feeItemList->setGridSize(QSize(110, 24));
    m_feeItemList->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
    for (const QString &k : ReportFeeItems()) {
        auto *item = new QListWidgetItem(k, m_feeItemList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    feesLayout->addWidget(m_feeItemList, 1);
    auto *feeButtons = new QHBoxLayout;
    const QString blue = QStringLiteral("QToolButton { color: blue; }");
    m_checkAllFeesButton = reportwindow::Button(QStringLiteral("全选"), fees, blue);
    m_uncheckAllFeesButton = reportwindow::Button(QStringLiteral("全清"), fees, blue);
    feeButtons->addWidget(m_checkAllFeesButton);
    feeButtons->addWidget(m_uncheckAllFeesButton);
    feesLayout->addLayout(feeButtons);
    m_conditionTabs->addTab(fees, QStringLiteral("查询条件2"));
    leftLayout->addWidget(m_conditionTabs, 1);

    auto *buttons = new QHBoxLayout;
    m_checkAllButton = reportwindow::Button(QStringLiteral("全选"), left);
    m_uncheckAllButton = reportwindow::Button(QStringLiteral("全清"), left);
    m_queryButton =
        reportwindow::Button(QStringLiteral("查询"), left, QStringLiteral("QToolButton { color: red; font-weight: bold; }"));
    m_exportButton = reportwindow::Button(QStringLiteral("导出"), left);
    m_exitButton = reportwindow::Button(QStringLiteral("退出"), left);
    for (QToolButton *b : {m_checkAllButton, m_uncheckAllButton, m_queryButton, m_exportButton, m_exitButton})
        buttons->addWidget(b);
    leftLayout->addLayout(buttons);
    layout->addWidget(left);

    m_list = new ReportListView(this);
    layout->addWidget(m_list, 1);

    connect(m_queryButton, &QToolButton::clicked, this, &BillDetailReportWindow::runQuery);
    connect(m_checkAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(true); });
    connect(m_uncheckAllButton, &QToolButton::clicked, this, [this] { m_conditionsPanel->setAllChecked(false); });
    connect(m_checkAllFeesButton, &QToolButton::clicked, this, [this] { setFeeItemsTicked(true); });
    connect(m_uncheckAllFeesButton, &QToolButton::clicked, this, [this] { setFeeItemsTicked(false); });
    connect(m_exportButton, &QToolButton::clicked, this, &BillDetailReportWindow::exportToExcel);
    connect(m_exitButton, &QToolButton::clicked, this, &QWidget::close);
    connect(m_list->m_refreshAction, &QAction::triggered, this, &BillDetailReportWindow::refresh);
    connect(m_list->m_configureColumnsAction, &QAction::triggered, this, &BillDetailReportWindow::configureColumns);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    readDetailColumns();
}

BillDetailReportWindow::~BillDetailReportWindow() = default;

void BillDetailReportWindow::showEvent(QShowEvent *event)
{
    MdiChildForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const QDate today = QDate::currentDate();
    m_conditionsPanel->setDefaultDates(today);
    setFeeItemsTicked(true);
    m_where = ReportDateClause(QStringLiteral("b.billdate"), QDate(today.year(), today.month(), 1), today);
    loadDetailList();
}

void BillDetailReportWindow::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

QStringList BillDetailReportWindow::tickedFeeItems() const
{
    QStringList ticked;
    for (int i = 0; i < m_feeItemList->count(); ++i)
        if (m_feeItemList->item(i)->checkState() == Qt::Checked)
            ticked << m_feeItemList->item(i)->text();
    return ticked;
}

void BillDetailReportWindow::setFeeItemsTicked(bool ticked)
{
    for (int i = 0; i < m_feeItemList->count(); ++i)
        m_feeItemList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void BillDetailReportWindow::readDetailColumns() { m_list->readColumns(gridname::BillDetail); }

rpc::Result<rpc::DataSet> BillDetailReportWindow::requestDetailRows()
{
    const SessionState &s = Session();
    const QString b = QStringLiteral("b");
    QString where = m_where;
    where += ReportRestrictions(b, s.OperatorRole, s.OperatorRights, s.OperatorName, s.OperatorDepartment);
    where += ReportStateClause(b, m_conditionsPanel->m_voidedCheck->isChecked());
    m_feeFilter = ReportFeeFilter(tickedFeeItems());
    return SendReport(ReportKind::DetailLines, DetailReportWhere(where, m_feeFilter));
}

void BillDetailReportWindow::loadDetailList()
{
    // Unit prices and areas add up to nothing meaningful.
    reportwindow::LoadList(m_list, [this] { return requestDetailRows(); },
                           [](const rpc::DataSet &r) { return r.text(QStringLiteral("saleid")); },
                           {QStringLiteral("price"), QStringLiteral("acreage")});
}

void BillDetailReportWindow::runQuery()
{
    m_where = ReportConditionsWhere(m_conditionsPanel->conditions(), QStringLiteral("b"));
    loadDetailList();
}

void BillDetailReportWindow::refresh() { loadDetailList(); }

void BillDetailReportWindow::exportToExcel()
{
    reportwindow::ExportList(Right::BillDetailExport, Caption(), [this](const QString &t) { tell(t); }, exportList,
                             m_list->m_tree);
}

void BillDetailReportWindow::configureColumns()
{
    if (reportwindow::ConfigureGrid(this, gridname::BillDetail, Caption(), [this](const QString &t) { tell(t); },
                                    runGridConfig)) {
        readDetailColumns();
        loadDetailList();
    }
}
