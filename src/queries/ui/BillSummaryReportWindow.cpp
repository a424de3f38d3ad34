/*
 * Reports bill totals, grouped by a summary kind chosen with radio buttons. The checked button's
 * id is the report kind, and the grid name, the request and the key field each read it afresh, so
 * no second copy has to be kept in step. The constructor places the base window's list and buttons
 * beside the choice and the condition panel.
 */
#include "BillSummaryReportWindow.h"

#include "ReportConditionsPanel.h"
#include "core/Rights.h"
#include "core/ui/ServerListView.h"
#include "queries/BillReports.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

BillSummaryReportWindow::BillSummaryReportWindow(QWidget *parent)
    : ReportWindowBase(Caption(), QStringLiteral("Form_SS_Total1"), Right::BillSummaryExport, QStringLiteral("a"),
                       QStringLiteral("a.billdate"), parent)
{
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
        // The index serves as both the button id and the ReportKind value, so the captions must
        // follow the enumeration's order. Two go in a row: index 3 lands in row 1, column 1.
        m_summaryKindButtons->addButton(item, i);
        kinds->addWidget(item, i / 2, i % 2);
    }
    m_summaryKindButtons->button(0)->setChecked(true);
    leftLayout->addWidget(m_summaryKindGroup);
    m_conditionsPanel = new ReportConditionsPanel(left);
    leftLayout->addWidget(m_conditionsPanel, 1);
    leftLayout->addLayout(buttonRow({m_queryButton, m_checkAllButton, m_uncheckAllButton, m_exportButton, m_exitButton}));
    layout->addWidget(left);
    layout->addWidget(m_list, 1);
    placeList();
}

BillSummaryReportWindow::~BillSummaryReportWindow() = default;

ReportKind BillSummaryReportWindow::summaryKind() const
{
    // checkedId() returns -1 when no button is checked; the lower bound turns that into kind 0.
    return ReportKind(std::max(m_summaryKindButtons->checkedId(), 0));
}

void BillSummaryReportWindow::setSummaryKind(ReportKind kind)
{
    // A kind without a button leaves the present choice unchanged.
    if (QAbstractButton *b = m_summaryKindButtons->button(int(kind)))
        b->setChecked(true);
}

QString BillSummaryReportWindow::gridName() const { return gridname::BillSummary(int(summaryKind())); }

void BillSummaryReportWindow::sendReport(const QString &where) { SendReport(summaryKind(), where); }

QString BillSummaryReportWindow::keyField() const { return SummaryKeyField(summaryKind()); }
