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
        const QTreeWidgetItem *row = m_owner->ListView1->topLevelItem(index.row());
        const QColor background = ReportListView::RowBackground(index.row(), selected, m_owner->HiddenKey(row).isEmpty());
        if (background.isValid())
            painter->fillRect(opt.rect, background);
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
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setItemDelegate(new ReportRowDelegate(this));
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    ListView1->setIconSize(QSize(20, 20));
    if (SharedIcons *shared = SharedIcons::instance())
        shared->useBasicGrid20(ListView1);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ListView1, 1);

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

    RefreshAction = new QAction(QStringLiteral("刷新"), this);
    RefreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    RefreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(RefreshAction);
    GridConfigAction = new QAction(QStringLiteral("表格列配置"), this);
    m_popup = new QMenu(this);
    m_popup->addAction(RefreshAction);
    m_popup->addSeparator();
    m_popup->addAction(GridConfigAction);

    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &ReportListView::ColumnClick);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &ReportListView::selectionChanged);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(ListView1->viewport()->mapToGlobal(pos)); });
}

ReportListView::~ReportListView() = default;

QString ReportListView::panelText(int index) const
{
    return index >= 0 && index < 2 ? m_panels[index]->text() : QString();
}

bool ReportListView::InitColumns(const QString &gridName)
{
    std::optional<std::vector<::ListColumnInfo>> columns;
    try {
        columns = ReadListColumns(gridName, sharedResources().ConfigQuery1);
    } catch (const std::exception &) {
        columns.reset();
    }
    ListColumnInfo = columns ? *columns : std::vector<::ListColumnInfo>();
    Clear();
    buildColumns();
    return columns.has_value();
}

void ReportListView::buildColumns()
{
    const int shown = columnCount();
    // One hidden column behind the shown ones holds the key.
    const int all = shown == 0 ? 1 : shown + 1;
    ListView1->setColumnCount(all);
    QStringList captions;
    for (const auto &c : ListColumnInfo)
        captions << c.colcaption;
    while (captions.size() < all)
        captions << QString();
    ListView1->setHeaderLabels(captions);
    for (int i = 0; i < all; ++i) {
        const bool hidden = i >= shown;
        ListView1->setColumnHidden(i, hidden);
        if (!hidden) {
            ListView1->setColumnWidth(i, ListColumnInfo[size_t(i)].colwidth);
            ListView1->headerItem()->setTextAlignment(
                i, (ListColumnInfo[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    }
}

void ReportListView::Clear()
{
    m_loading = true;
    ListView1->clear();
    m_loading = false;
    CurrentRow = 0;
    ColumnTotals.clear();
    writePanels();
}

void ReportListView::Fill(rpc::DataSet &rows, const std::function<QString(const rpc::DataSet &)> &hiddenKey,
                          const QSet<QString> &unsummed)
{
    const int shown = columnCount();
    std::vector<bool> summed;
    std::vector<int> fields;
    for (const auto &c : ListColumnInfo) {
        summed.push_back(c.alignment != 0 && !unsummed.contains(c.colname));
        fields.push_back(rows.indexOf(c.colname));
    }
    ReportTotals totals(summed);

    m_loading = true;
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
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
                item->setTextAlignment(i, (ListColumnInfo[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                              Qt::AlignVCenter);
                totals.add(i, text);
            }
            item->setText(shown, hiddenKey(rows));
            items << item;
        }
    }
    ColumnTotals = totals.texts();
    if (!items.isEmpty()) {
        auto *total = new ReportRowItem(this);
        total->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (int i = 0; i < shown; ++i) {
            total->setText(i, ColumnTotals[i]);
            total->setTextAlignment(i, (ListColumnInfo[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) |
                                           Qt::AlignVCenter);
        }
        total->setText(shown, QString());
        items << total;
    }
    ListView1->addTopLevelItems(items);
    m_loading = false;
    if (!items.isEmpty()) {
        ListView1->setCurrentItem(items.first());
        CurrentRow = 1;
    } else {
        CurrentRow = 0;
    }
    ListView1->setUpdatesEnabled(true);
    writePanels();
}

QString ReportListView::HiddenKey(const QTreeWidgetItem *row) const
{
    return row ? row->text(columnCount()) : QString();
}

QColor ReportListView::RowBackground(int index, bool selected, bool keyEmpty)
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
    m_panels[0]->setText(QStringLiteral("总记录：") + QString::number(ListView1->topLevelItemCount()));
    m_panels[1]->setText(QStringLiteral("当前行：") + QString::number(CurrentRow));
}

void ReportListView::selectionChanged()
{
    if (m_loading)
        return;
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    CurrentRow = ListView1->indexOfTopLevelItem(item) + 1;
    writePanels();
}

void ReportListView::ColumnClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    SortAsText = ListColumnInfo[size_t(column)].alignment == 0;
    SortColumn = column;
    SortFlag = NextSortFlag(SortFlag);
    ListView1->sortItems(column, Qt::AscendingOrder);
}

int ReportListView::compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const
{
    return CompareListCells(a.text(SortColumn), b.text(SortColumn), SortAsText, SortFlag);
}
