/*
 * Reports bill fee lines, limited by a condition panel and by a list of tickable fee items. The
 * base window supplies the result list and the shared buttons, which the constructor only places
 * beside the two condition pages. When a report is sent, the ticks become a filter that is joined
 * to the given condition. The remaining overrides name the grid, the row key and the columns left
 * out of the totals.
 */
#include "BillDetailReportWindow.h"

#include "ReportConditionsPanel.h"
#include "core/Rights.h"
#include "core/ui/ServerListView.h"
#include "queries/BillReports.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QResizeEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A check list in two columns of half its width, the items left-aligned
// in list order along the rows.
class TwoColumnCheckList : public QListWidget
{
public:
    explicit TwoColumnCheckList(QWidget *parent) : QListWidget(parent)
    {
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QListWidget::resizeEvent(event);
        // The view wraps only rows that leave room for a vertical scroll bar.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // Two cells must fit beside the scroll bar: a viewport of 317 with a bar of 17 gives 300 /
        // 2 - 1 = 149. The lower bound of 1 keeps a very narrow list from getting a zero or
        // negative cell width.
        const int column = std::max((viewport()->width() - bar) / 2 - 1, 1);
        // Setting the grid lays the items out again, so an unchanged width is skipped.
        if (gridSize().width() != column)
            setGridSize(QSize(column, fontMetrics().height() + 8));
    }
};

} // namespace

BillDetailReportWindow::BillDetailReportWindow(QWidget *parent)
    : ReportWindowBase(Caption(), QStringLiteral("Form_SS_Detail1"), Right::BillDetailExport, QStringLiteral("b"),
                       QStringLiteral("b.billdate"), parent)
{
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
    m_feeItemList = new TwoColumnCheckList(fees);
    m_feeItemList->setStyleSheet(QStringLiteral("QListWidget { color: blue; }"));
    for (const QString &k : ReportFeeItems()) {
        auto *item = new QListWidgetItem(k, m_feeItemList);
        // These flags replace the defaults, so an item can be ticked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    feesLayout->addWidget(m_feeItemList, 1);
    auto *feeButtons = new QHBoxLayout;
    const QString blue = QStringLiteral("QToolButton { color: blue; }");
    m_checkAllFeesButton = button(QStringLiteral("全选"), fees, blue);
    m_uncheckAllFeesButton = button(QStringLiteral("全清"), fees, blue);
    feeButtons->addWidget(m_checkAllFeesButton);
    feeButtons->addWidget(m_uncheckAllFeesButton);
    feesLayout->addLayout(feeButtons);
    m_conditionTabs->addTab(fees, QStringLiteral("查询条件2"));
    leftLayout->addWidget(m_conditionTabs, 1);
    leftLayout->addLayout(buttonRow({m_checkAllButton, m_uncheckAllButton, m_queryButton, m_exportButton, m_exitButton}));
    layout->addWidget(left);
    layout->addWidget(m_list, 1);

    connect(m_checkAllFeesButton, &QToolButton::clicked, this, [this] { setFeeItemsTicked(true); });
    connect(m_uncheckAllFeesButton, &QToolButton::clicked, this, [this] { setFeeItemsTicked(false); });
    placeList();
}

BillDetailReportWindow::~BillDetailReportWindow() = default;

// Returns the captions in list order, as the filter is built from the texts; with nothing ticked
// the result is empty.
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

QString BillDetailReportWindow::gridName() const { return gridname::BillDetail; }

rpc::Result<rpc::DataSet> BillDetailReportWindow::sendReport(const QString &where)
{
    // The ticks are read at the moment of sending. The filter is kept, so ticking afterwards does
    // not alter it until the next request.
    m_feeFilter = ReportFeeFilter(tickedFeeItems());
    return SendReport(ReportKind::DetailLines, DetailReportWhere(where, m_feeFilter));
}

// A bill with several fee lines gives several rows with the same key, so the key does not identify
// a single row.
QString BillDetailReportWindow::keyField() const { return QStringLiteral("saleid"); }

// Unit prices and areas add up to nothing meaningful.
QSet<QString> BillDetailReportWindow::unsummedFields() const { return {QStringLiteral("price"), QStringLiteral("acreage")}; }

// Replaces the unticked state the constructor leaves, so a report sent afterwards covers the whole
// fee list until the operator unticks something.
void BillDetailReportWindow::prepareFirstShow() { setFeeItemsTicked(true); }
