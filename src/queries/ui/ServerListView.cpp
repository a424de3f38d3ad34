#include "ServerListView.h"

#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/ListExportView.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/SharedIcons.h"
#include "platform/rpc/DataSet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

QColor ListRowBackground(int index, bool checked, bool selected)
{
    if (checked || selected)
        return QColor(0x00, 0xFF, 0xFF);   // clAqua
    if (index % 2 == 1)
        return QColor(0xFF, 0xFF, 0xE1);   // clInfoBk
    return {};
}

namespace {

// A list row that orders itself by the list's sort rule.
class ListRowItem : public QTreeWidgetItem
{
public:
    explicit ListRowItem(const ServerListView *owner) : QTreeWidgetItem(UserType), m_owner(owner) {}
    bool operator<(const QTreeWidgetItem &other) const override { return m_owner->compareRows(*this, other) < 0; }

private:
    const ServerListView *m_owner;
};

// Odd rows, checked and selected rows get their backgrounds; the text keeps
// the row's own colour also when it is selected.
class RowColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const bool checked = index.sibling(index.row(), 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QColor background = ListRowBackground(index.row(), checked, selected);
        if (background.isValid())
            painter->fillRect(opt.rect, background);
        opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

} // namespace

ServerListTree::ServerListTree(ServerListView *owner) : QTreeWidget(owner), m_owner(owner) {}

bool ServerListTree::onCheckBox(const QPoint &viewportPos, QTreeWidgetItem **row) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.column() != 0)
        return false;
    QTreeWidgetItem *item = itemFromIndex(index);
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return false;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.index = index;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.checkState = item->checkState(0);
    opt.text = item->text(0);
    if (!item->icon(0).isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = item->icon(0);
        opt.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    }
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
    if (!box.contains(viewportPos))
        return false;
    if (row)
        *row = item;
    return true;
}

void ServerListTree::mousePressEvent(QMouseEvent *event)
{
    QTreeWidgetItem *row = nullptr;
    // A hit on the check box changes only the check: the selection stays,
    // so that the change can spread to the selected rows.
    if (event->button() == Qt::LeftButton && m_owner->options().checkBoxes && onCheckBox(event->position().toPoint(), &row)) {
        m_checkPress = true;
        m_owner->setChecked(row, !m_owner->isChecked(row));
        m_owner->CheckBoxClicked(row);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ServerListTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_checkPress) {
        m_checkPress = false;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void ServerListTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click on the check box is another click on it.
    if (event->button() == Qt::LeftButton && m_owner->options().checkBoxes && onCheckBox(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ServerListTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && m_owner->options().checkBoxes) {
        m_owner->SpaceKey();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

ServerListView::ServerListView(const ServerListOptions &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    SortFlag = options.sortFlagStart;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ListView1 = new ServerListTree(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(options.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setSortIndicatorShown(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setItemDelegate(new RowColourDelegate(ListView1));
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    ListView1->setIconSize(QSize(20, 20));
    if (SharedIcons *shared = SharedIcons::instance())
        shared->useBasicGrid20(ListView1);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ListView1, 1);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &ServerListView::ColumnClick);
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &ServerListView::selectionChanged);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_popup)
            m_popup->popup(ListView1->viewport()->mapToGlobal(pos));
    });

    if (options.statusPanels > 0) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("StatusBar1"));
        auto *strip = new QHBoxLayout(bar);
        strip->setContentsMargins(2, 1, 2, 1);
        strip->setSpacing(0);
        for (int i = 0; i < options.statusPanels; ++i) {
            auto *label = new QLabel(bar);
            label->setFixedWidth(105);
            m_panels << label;
            strip->addWidget(label);
        }
        strip->addStretch();
        if (options.paged) {
            static const char *const captions[] = {"首页", "上一页", "下一页", "尾页", "全部"};
            for (int i = 0; i < PageButtonCount; ++i) {
                auto *button = new QToolButton(bar);
                button->setText(QString::fromUtf8(captions[i]));
                button->setAutoRaise(true);
                button->setStyleSheet(QStringLiteral("QToolButton { color: blue; } QToolButton:disabled { color: gray; }"));
                button->setEnabled(false);
                pageButtons[size_t(i)] = button;
                strip->addWidget(button);
            }
            connect(pageButtons[PageFirst], &QToolButton::clicked, this, &ServerListView::FirstPage);
            connect(pageButtons[PagePrior], &QToolButton::clicked, this, &ServerListView::PriorPage);
            connect(pageButtons[PageNext], &QToolButton::clicked, this, &ServerListView::NextPage);
            connect(pageButtons[PageLast], &QToolButton::clicked, this, &ServerListView::LastPage);
            connect(pageButtons[PageAll], &QToolButton::clicked, this, &ServerListView::AllRows);
        }
        layout->addWidget(bar);
    }

    RefreshAction = new QAction(QStringLiteral("刷新"), this);
    RefreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    RefreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(RefreshAction);
    connect(RefreshAction, &QAction::triggered, this, [this] { Load(); });
    SelectAllAction = new QAction(QStringLiteral("全选"), this);
    connect(SelectAllAction, &QAction::triggered, this, &ServerListView::SelectAll);
    ClearAllAction = new QAction(QStringLiteral("全清"), this);
    connect(ClearAllAction, &QAction::triggered, this, &ServerListView::ClearAll);
    InvertAction = new QAction(QStringLiteral("反选"), this);
    connect(InvertAction, &QAction::triggered, this, &ServerListView::InvertChecks);
    ExportAction = new QAction(QStringLiteral("导出Excel"), this);
    connect(ExportAction, &QAction::triggered, this, &ServerListView::ExportList);
    GridConfigAction = new QAction(QStringLiteral("表格列配置"), this);
    connect(GridConfigAction, &QAction::triggered, this, &ServerListView::ConfigureColumns);
}

ServerListView::~ServerListView() = default;

QLabel *ServerListView::panel(int index) const { return m_panels.value(index); }

QString ServerListView::panelText(int index) const
{
    const QLabel *label = panel(index);
    return label ? label->text() : QString();
}

void ServerListView::setPanel(int index, const QString &text)
{
    if (QLabel *label = panel(index))
        label->setText(text);
}

void ServerListView::BuildPopup(const QList<QAction *> &ownItems)
{
    delete m_popup;
    m_popup = new QMenu(this);
    m_popup->addAction(RefreshAction);
    m_popup->addAction(SelectAllAction);
    m_popup->addAction(ClearAllAction);
    m_popup->addAction(InvertAction);
    m_popup->addActions(ownItems);
    m_popup->addSeparator();
    m_popup->addAction(ExportAction);
    if (!m_options.gridName.isEmpty()) {
        m_popup->addSeparator();
        m_popup->addAction(GridConfigAction);
    }
}

void ServerListView::showInfo(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

void ServerListView::SetFixedColumns(const std::vector<::ListColumnInfo> &columns)
{
    ListColumnInfo = columns;
    if (ListColumnInfo.size() > size_t(kMaxListColumns))
        ListColumnInfo.resize(size_t(kMaxListColumns));
    ListFields = m_options.baseFields;
    if (ListFields.isEmpty()) {
        QStringList names;
        for (const auto &c : ListColumnInfo)
            names << c.colname;
        ListFields = names.join(QLatin1Char(','));
    }
    buildColumns();
}

bool ServerListView::InitColumns()
{
    ListFields = m_options.baseFields;
    ListView1->clear();
    CheckedCount = 0;
    CurrentRow = 0;
    std::optional<std::vector<::ListColumnInfo>> columns;
    try {
        columns = ReadListColumns(m_options.gridName, sharedResources().ConfigQuery1);
    } catch (const std::exception &) {
        columns.reset();
    }
    ListColumnInfo = columns ? *columns : std::vector<::ListColumnInfo>();
    for (const auto &c : ListColumnInfo)
        ListFields += QLatin1Char(',') + c.colname;
    buildColumns();
    return columns.has_value();
}

void ServerListView::buildColumns()
{
    const int shown = columnCount();
    const int all = shown == 0 ? 0 : shown + m_options.hiddenColumns;
    ListView1->setColumnCount(std::max(all, 1));
    QStringList captions;
    for (const auto &c : ListColumnInfo)
        captions << c.colcaption;
    while (captions.size() < std::max(all, 1))
        captions << QString();
    ListView1->setHeaderLabels(captions);
    for (int i = 0; i < ListView1->columnCount(); ++i) {
        const bool hidden = i >= shown;
        ListView1->setColumnHidden(i, hidden);
        if (!hidden) {
            ListView1->setColumnWidth(i, ListColumnInfo[size_t(i)].colwidth);
            ListView1->headerItem()->setTextAlignment(
                i, (ListColumnInfo[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    }
}

QString ServerListView::FetchWhere() const
{
    return WhereText + (restrictions ? restrictions() : QString());
}

void ServerListView::FillColumns(QTreeWidgetItem *row, const rpc::DataSet &rows) const
{
    for (int i = 0; i < columnCount(); ++i) {
        const ::ListColumnInfo &c = ListColumnInfo[size_t(i)];
        const int field = rows.indexOf(c.colname);
        row->setText(i, field < 0 ? QString() : rpc::DataSet::displayText(rows.field(field)));
        row->setTextAlignment(i, (c.alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

bool ServerListView::Load()
{
    // Without columns the hidden keys would have no fixed place; nothing
    // is shown until the configuration can be read.
    if (!m_options.gridName.isEmpty() && !hasColumns())
        return false;
    WaitHintScope hint;
    ListView1->setUpdatesEnabled(false);
    const QString where = FetchWhere();
    const int mode = m_options.paged ? paging.PagedMode : 0;
    const int page = m_options.paged ? paging.CurrentPage : 1;
    const bool ok = FetchDataSet(mode, m_options.from, ListFields, m_options.order, page, where);
    if (ok) {
        m_loading = true;
        ListView1->clear();
        rpc::DataSet &rows = Session().LastDataSet;
        QList<QTreeWidgetItem *> items;
        items.reserve(rows.recordCount());
        for (rows.first(); !rows.eof(); rows.next()) {
            auto *item = new ListRowItem(this);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (m_options.checkBoxes)
                flags |= Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            FillColumns(item, rows);
            if (m_options.checkBoxes)
                item->setCheckState(0, Qt::Unchecked);
            if (decorateRow)
                decorateRow(item, rows);
            items << item;
        }
        ListView1->addTopLevelItems(items);
        CheckedCount = 0;
        m_loading = false;
        if (!items.isEmpty())
            ListView1->setCurrentItem(items.first());
        else
            CurrentRow = 0;
    }
    ListView1->setUpdatesEnabled(true);

    if (m_options.paged) {
        int pages = 0;
        if (paging.PagedMode == 1)
            pages = FetchPageInfo(2, m_options.from, QStringLiteral("*"), m_options.countOrder, paging.CurrentPage, where,
                                  [this](int panel, const QString &text) { setPanel(panel, text); });
        paging.afterLoad(pages);
        applyButtons();
    } else if (m_options.statusPanels == 2) {
        setPanel(0, QStringLiteral("总记录：") + QString::number(ListView1->topLevelItemCount()));
    }
    RewritePanels();
    if (loaded)
        loaded();
    return ok;
}

bool ServerListView::NewQuery(const QString &where)
{
    WhereText = where;
    paging.newQuery();
    return Load();
}

void ServerListView::applyButtons()
{
    for (int i = 0; i < PageButtonCount; ++i)
        if (pageButtons[size_t(i)])
            pageButtons[size_t(i)]->setEnabled(paging.enabled[size_t(i)]);
}

void ServerListView::turnPage(bool load)
{
    applyButtons();
    if (load)
        Load();
}

void ServerListView::FirstPage() { turnPage(paging.first()); }

void ServerListView::PriorPage() { turnPage(paging.prior()); }

void ServerListView::NextPage() { turnPage(paging.next()); }

void ServerListView::LastPage() { turnPage(paging.last()); }

void ServerListView::AllRows()
{
    paging.all();
    Load();
    paging.afterAllRows();
    applyButtons();
}

void ServerListView::RewritePanels()
{
    if (m_options.statusPanels == 5) {
        setPanel(3, QStringLiteral("当前行：") + QString::number(CurrentRow));
        setPanel(4, QStringLiteral("已勾选：") + QString::number(CheckedCount));
    } else if (m_options.statusPanels == 2) {
        setPanel(1, QStringLiteral("当前行：") + QString::number(CurrentRow));
    }
}

void ServerListView::selectionChanged()
{
    if (m_loading)
        return;
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    CurrentRow = AbsoluteRowNumber(ListView1->indexOfTopLevelItem(item), paging.CurrentPage, Session().PageSize,
                                   m_options.paged);
    if (rowSelected)
        rowSelected(item);
    RewritePanels();
}

bool ServerListView::isChecked(const QTreeWidgetItem *row) const
{
    return row && row->checkState(0) == Qt::Checked;
}

void ServerListView::setChecked(QTreeWidgetItem *row, bool checked)
{
    if (row && m_options.checkBoxes)
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

QList<QTreeWidgetItem *> ServerListView::selectedRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected())
            rows << ListView1->topLevelItem(i);
    return rows;
}

QTreeWidgetItem *ServerListView::SelectedRow() const
{
    QTreeWidgetItem *current = ListView1->currentItem();
    if (current && current->isSelected())
        return current;
    const QList<QTreeWidgetItem *> rows = selectedRows();
    return rows.isEmpty() ? nullptr : rows.first();
}

namespace {

// The rows' check states, and the changed ones written back.
std::vector<bool> CheckStates(const QTreeWidget *list)
{
    std::vector<bool> states(size_t(list->topLevelItemCount()));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        states[size_t(i)] = list->topLevelItem(i)->checkState(0) == Qt::Checked;
    return states;
}

} // namespace

void ServerListView::CheckBoxClicked(QTreeWidgetItem *row)
{
    if (!row || !m_options.checkBoxes)
        return;
    const int index = ListView1->indexOfTopLevelItem(row);
    const bool now = isChecked(row);
    std::vector<int> selected;
    const QList<QTreeWidgetItem *> rows = selectedRows();
    if (rows.size() > 1)
        for (QTreeWidgetItem *r : rows)
            selected.push_back(ListView1->indexOfTopLevelItem(r));
    std::vector<bool> states = CheckStates(ListView1);
    CheckedCount += SpreadCheck(states, selected, index, now);
    for (int i = 0; i < int(states.size()); ++i)
        setChecked(ListView1->topLevelItem(i), states[size_t(i)]);
    RewritePanels();
}

void ServerListView::SpaceKey()
{
    // The selected row itself, not the position 当前行 had: after a sort
    // that position holds another row.
    QTreeWidgetItem *row = m_options.checkBoxes ? SelectedRow() : nullptr;
    if (!row)
        return;
    const int index = ListView1->indexOfTopLevelItem(row);
    std::vector<int> selected;
    const QList<QTreeWidgetItem *> rows = selectedRows();
    if (rows.size() > 1)
        for (QTreeWidgetItem *r : rows)
            selected.push_back(ListView1->indexOfTopLevelItem(r));
    std::vector<bool> states = CheckStates(ListView1);
    CheckedCount += SpreadCheck(states, selected, index, !isChecked(row));
    for (int i = 0; i < int(states.size()); ++i)
        setChecked(ListView1->topLevelItem(i), states[size_t(i)]);
    RewritePanels();
}

void ServerListView::SelectAll()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        setChecked(ListView1->topLevelItem(i), true);
    CheckedCount = ListView1->topLevelItemCount();
    RewritePanels();
}

void ServerListView::ClearAll()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        setChecked(ListView1->topLevelItem(i), false);
    CheckedCount = 0;
    RewritePanels();
}

void ServerListView::InvertChecks()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = ListView1->topLevelItem(i);
        setChecked(row, !isChecked(row));
    }
    CheckedCount = ListView1->topLevelItemCount() - CheckedCount;
    RewritePanels();
}

void ServerListView::ExportList()
{
    if (!m_options.exportRight.isEmpty() && !HasRight(m_options.exportRight)) {
        showInfo(m_options.exportRefusal);
        return;
    }
    ExportToExcel(ListView1);
}

void ServerListView::ConfigureColumns()
{
    if (m_options.gridName.isEmpty())
        return;
    if (!GridColumnsDialog::OperatorIsAdministrator()) {
        showInfo(GridColumnsDialog::NotAdministratorMessage());
        return;
    }
    int saved = 0;
    if (runGridConfig) {
        saved = runGridConfig(m_options.gridName, m_options.gridTitle);
    } else {
        GridColumnsDialog dialog(window());
        dialog.GridName = m_options.gridName;
        dialog.GridTitle = m_options.gridTitle;
        dialog.exec();
        saved = dialog.ConfigSaved;
    }
    if (saved) {
        InitColumns();
        Load();
    }
}

void ServerListView::ColumnClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    SortAsText = ListColumnInfo[size_t(column)].alignment == 0;
    SortColumn = column;
    SortFlag = NextSortFlag(SortFlag);
    ListView1->sortItems(column, Qt::AscendingOrder);
}

int ServerListView::compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const
{
    return CompareListCells(a.text(SortColumn), b.text(SortColumn), SortAsText, SortFlag);
}

QList<QTreeWidgetItem *> ServerListView::ActingRows() const
{
    QList<QTreeWidgetItem *> rows;
    if (CheckedCount > 0) {
        for (int i = 0; i < ListView1->topLevelItemCount() && rows.size() < CheckedCount; ++i)
            if (isChecked(ListView1->topLevelItem(i)))
                rows << ListView1->topLevelItem(i);
        return rows;
    }
    if (QTreeWidgetItem *row = SelectedRow())
        rows << row;
    return rows;
}

QString ServerListView::SubItem(const QTreeWidgetItem *row, int k)
{
    return row ? row->text(k + 1) : QString();
}

void ServerListView::SetSubItem(QTreeWidgetItem *row, int k, const QString &text)
{
    if (row)
        row->setText(k + 1, text);
}

void ServerListView::RemoveRow(QTreeWidgetItem *row)
{
    if (!row)
        return;
    if (isChecked(row))
        --CheckedCount;
    delete row;
}

void ServerListView::AfterRowsRemoved()
{
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    } else {
        CurrentRow = 0;
        CheckedCount = 0;
    }
    RewritePanels();
}
