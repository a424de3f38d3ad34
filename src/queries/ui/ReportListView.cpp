/*
 * Shows report rows in a flat tree with a hidden key column behind the configured ones, a totals
 * row and two status labels. readColumns sets the columns and empties the list, then fillRows
 * builds the items, sums the displayed texts and selects the first row. Sorting goes through
 * compareRows, which the row items call back, and painting through rowBackground, which the
 * delegate calls with the row's key. The key sits at index columnCount(), so m_columns and the
 * tree's columns must change together.
 */
#include "ReportListView.h"

#include "core/SharedResources.h"
#include "core/ui/SharedIcons.h"
#include "platform/rpc/DataSet.h"
#include "queries/BillReports.h"
#include "queries/ListBehaviour.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

class ReportRowItem : public QTreeWidgetItem
{
public:
    explicit ReportRowItem(const ReportListView *owner) : QTreeWidgetItem(UserType), m_owner(owner) {}
    // The tree sorts with this operator. It hands the comparison to the list, whose sort column,
    // text mode and order decide, so those must be set before sorting starts.
    bool operator<(const QTreeWidgetItem &other) const override { return m_owner->compareRows(*this, other) < 0; }

private:
    const ReportListView *m_owner;
};

class ReportRowDelegate : public QStyledItemDelegate
{
public:
    ReportRowDelegate(ReportListView *owner) : QStyledItemDelegate(owner), m_owner(owner) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const QTreeWidgetItem *row = m_owner->m_tree->topLevelItem(index.row());
        // The key is looked up by the row's present position, so the colours stay right after a
        // sort: the stripes follow the position and the green follows the row with the empty key.
        const QColor background = ReportListView::rowBackground(index.row(), selected, m_owner->rowKey(row).isEmpty());
        if (background.isValid())
            painter->fillRect(opt.rect, background);
        // Without the selected state the style does not paint its own highlight over the
        // background filled above.
        opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    ReportListView *m_owner;
};

} // namespace

ReportListView::ReportListView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ListView1"));
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSortingEnabled(false);
    // Turning sorting off also makes the header sections unclickable, so this has to follow it;
    // sortByColumn depends on the header's click signal.
    m_tree->header()->setSectionsClickable(true);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setItemDelegate(new ReportRowDelegate(this));
    m_tree->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    m_tree->setToolTip(QStringLiteral("单击右键操作"));
    m_tree->setIconSize(QSize(20, 20));
    if (SharedIcons *shared = SharedIcons::instance())
        shared->useBasicGrid20(m_tree);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    auto *strip = new QHBoxLayout(bar);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setSpacing(0);
    for (QLabel *&label : m_panels) {
        label = new QLabel(bar);
        label->setFixedWidth(105);
        strip->addWidget(label);
    }
    strip->addStretch();
    layout->addWidget(bar);
    writePanels();

    m_refreshAction = new QAction(QStringLiteral("刷新"), this);
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works only while the focus is in this list, so several open windows with the same
    // shortcut do not compete. The action has to be added to the widget as well as to the menu for
    // that.
    m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_refreshAction);
    m_configureColumnsAction = new QAction(QStringLiteral("表格列配置"), this);
    m_popup = new QMenu(this);
    m_popup->addAction(m_refreshAction);
    m_popup->addSeparator();
    m_popup->addAction(m_configureColumnsAction);

    connect(m_tree->header(), &QHeaderView::sectionClicked, this, &ReportListView::sortByColumn);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ReportListView::followSelection);
    // The position arrives in viewport coordinates, below the header, and must be mapped from the
    // viewport.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_tree->viewport()->mapToGlobal(pos)); });
}

ReportListView::~ReportListView() = default;

QString ReportListView::panelText(int index) const
{
    return index >= 0 && index < 2 ? m_panels[index]->text() : QString();
}

bool ReportListView::readColumns(const QString &gridName)
{
    std::optional<std::vector<ListColumnInfo>> columns;
    // An exception and an empty result count as the same failure: the list is left without columns
    // and the caller gets false.
    try {
        columns = ReadListColumns(gridName, sharedResources().ConfigQuery1);
    } catch (const std::exception &) {
        columns.reset();
    }
    m_columns = columns ? *columns : std::vector<ListColumnInfo>();
    // Rows are dropped before the columns are rebuilt, because their hidden key sits at the old
    // column count and rowKey would look for it at the new one.
    clearRows();
    buildColumns();
    return columns.has_value();
}

void ReportListView::buildColumns()
{
    const int shown = columnCount();
    // One hidden column behind the shown ones holds the key.
    const int all = shown == 0 ? 1 : shown + 1;
    // Three configured columns give four tree columns, with the key at index 3; without a
    // configuration the key column alone remains.
    m_tree->setColumnCount(all);
    QStringList captions;
    for (const auto &c : m_columns)
        captions << c.colcaption;
    while (captions.size() < all)
        captions << QString();
    m_tree->setHeaderLabels(captions);
    for (int i = 0; i < all; ++i) {
        const bool hidden = i >= shown;
        // Set for shown columns too: growing from three to five columns, index 3 was the hidden
        // key and must become visible.
        m_tree->setColumnHidden(i, hidden);
        if (!hidden) {
            m_tree->setColumnWidth(i, m_columns[size_t(i)].colwidth);
            m_tree->headerItem()->setTextAlignment(
                i, (m_columns[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    }
}

void ReportListView::clearRows()
{
    m_loading = true;
    m_tree->clear();
    m_loading = false;
    m_currentRow = 0;
    m_columnTotals.clear();
    writePanels();
}

void ReportListView::fillRows(rpc::DataSet &rows, const std::function<QString(const rpc::DataSet &)> &hiddenKey,
                              const QSet<QString> &unsummed)
{
    const int shown = columnCount();
    std::vector<bool> summed;
    std::vector<int> fields;
    for (const auto &c : m_columns) {
        // A column is summed when it is right-aligned and not excluded by name, so the configured
        // alignment also decides what gets a total.
        summed.push_back(c.alignment != 0 && !unsummed.contains(c.colname));
        // The field positions are looked up once here, not for each cell; -1 marks a field the
        // dataset lacks.
        fields.push_back(rows.indexOf(c.colname));
    }
    ReportTotals totals(summed);

    // While this is set, selection changes caused by clearing and refilling do not reach the
    // current-row label.
    m_loading = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    QList<QTreeWidgetItem *> items;
    const bool complete = std::find(fields.begin(), fields.end(), -1) == fields.end();
    // A configured field the rows lack ends the reading before the first row.
    if (shown > 0 && complete) {
        for (rows.first(); !rows.eof(); rows.next()) {
            auto *item = new ReportRowItem(this);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            for (int i = 0; i < shown; ++i) {
                const QString text = rpc::DataSet::displayText(rows.field(fields[size_t(i)]));
                item->setText(i, text);
                item->setTextAlignment(i, (m_columns[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                              Qt::AlignVCenter);
                // The displayed text is summed, not the raw field, so the total is built from the
                // values the operator sees.
                totals.add(i, text);
            }
            // hiddenKey reads the dataset at its current row, so it must be called before the loop
            // moves on.
            item->setText(shown, hiddenKey(rows));
            items << item;
        }
    }
    m_columnTotals = totals.texts();
    // The totals row is a normal item with an empty key, which is how rowBackground knows it. An
    // empty report gets none.
    if (!items.isEmpty()) {
        auto *total = new ReportRowItem(this);
        total->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (int i = 0; i < shown; ++i) {
            total->setText(i, m_columnTotals[i]);
            total->setTextAlignment(i, (m_columns[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                           Qt::AlignVCenter);
        }
        total->setText(shown, QString());
        items << total;
    }
    m_tree->addTopLevelItems(items);
    m_loading = false;
    if (!items.isEmpty()) {
        // The first row becomes current only after the guard is lifted, and rows are numbered from
        // 1; 0 stands for no current row.
        m_tree->setCurrentItem(items.first());
        m_currentRow = 1;
    } else {
        m_currentRow = 0;
    }
    m_tree->setUpdatesEnabled(true);
    writePanels();
}

QString ReportListView::rowKey(const QTreeWidgetItem *row) const
{
    return row ? row->text(columnCount()) : QString();
}

// The checks run from strongest to weakest, so a selected totals row stays green. The index counts
// from 0, which tints the second, fourth and later even rows; the others get an invalid colour,
// and the delegate then fills nothing.
QColor ReportListView::rowBackground(int index, bool selected, bool keyEmpty)
{
    if (keyEmpty)
        return QColor(0xC0, 0xDC, 0xC0);   // clMoneyGreen
    if (selected)
        return QColor(0x00, 0xFF, 0xFF);   // clAqua
    if (index % 2 == 1)
        return QColor(0xFF, 0xFF, 0xE1);   // clInfoBk
    return {};
}

void ReportListView::writePanels()
{
    // The count is that of the tree's items, so three data rows with their totals row show 4.
    m_panels[0]->setText(QStringLiteral("总记录：") + QString::number(m_tree->topLevelItemCount()));
    m_panels[1]->setText(QStringLiteral("当前行：") + QString::number(m_currentRow));
}

void ReportListView::followSelection()
{
    if (m_loading)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    // An item can be current without being selected; the last row number is kept then.
    if (!item || !item->isSelected())
        return;
    m_currentRow = m_tree->indexOfTopLevelItem(item) + 1;
    writePanels();
}

void ReportListView::sortByColumn(int column)
{
    // The hidden key column has index columnCount() and is refused here along with the columns
    // beyond it.
    if (column < 0 || column >= columnCount())
        return;
    // Left-aligned columns compare as text, the others with the text mode off.
    m_sortAsText = m_columns[size_t(column)].alignment == 0;
    m_sortColumn = column;
    m_sortOrder = NextSortOrder(m_sortOrder);
    // The direction is already applied in compareRows, so the tree must sort ascending; a
    // descending sort would turn the result round a second time.
    m_tree->sortItems(column, Qt::AscendingOrder);
}

int ReportListView::compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const
{
    return CompareListCells(a.text(m_sortColumn), b.text(m_sortColumn), m_sortAsText, m_sortOrder);
}
