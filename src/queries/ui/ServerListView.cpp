/*
 * Shows rows fetched from the server in a tree widget, with columns from a fixed set or a stored
 * grid configuration, check boxes, sorting, paging and a status strip. Columns come first: a list
 * with a grid name loads nothing until they are read. A query then stores its WHERE, resets the
 * paging and loads; refreshing and page turns load again with the stored WHERE. The tree passes
 * check box clicks and the space key to the view, which keeps the number of checked rows and the
 * current row in its own fields, so code that changes checks or removes rows must update them too.
 */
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

// Index counts from 0, so the second row shown (index 1) gets the pale stripe and the first none.
// Checked or selected wins over the stripe, and an invalid colour tells the delegate to leave the
// background alone.
QColor ListRowBackground(int index, bool checked, bool selected)
{
    if (checked || selected)
        return QColor(0x00, 0xFF, 0xFF);   // clAqua
    if (index % 2 == 1)
        return QColor(0xFF, 0xFF, 0xE1);   // clInfoBk
    return {};
}

int PanelCount(ListStatusBar bar)
{
    switch (bar) {
    case ListStatusBar::None: return 0;
    case ListStatusBar::TotalAndRow: return 2;
    case ListStatusBar::Paged: return 5;
    }
    return 0;
}

namespace {

// A list row that orders itself by the list's sort rule.
class ListRowItem : public QTreeWidgetItem
{
public:
    explicit ListRowItem(const ServerListView *owner) : QTreeWidgetItem(UserType), m_owner(owner) {}
    // The sort direction is already part of compareRows, which is why sortByColumn asks Qt for
    // ascending order whichever way the rows are to run.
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
        // The check state sits in column 0 alone, so each cell looks it up there; otherwise a
        // checked row would be coloured in its first cell only.
        const bool checked = index.sibling(index.row(), 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QColor background = ListRowBackground(index.row(), checked, selected);
        if (background.isValid())
            painter->fillRect(opt.rect, background);
        // With the selected flag left on, the base class would draw its own highlight over the
        // fill and switch the text colour.
        opt.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

} // namespace

ServerListTree::ServerListTree(ServerListView *owner) : QTreeWidget(owner), m_owner(owner) {}

// Tells whether a point lies on the check indicator itself, not just in the first column. It
// rebuilds the cell's style option and asks the style for the indicator's rectangle, so the answer
// follows the style in use. On a miss *row is left untouched.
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
    // The style lays out indicator, icon and text together; the option has to name the parts the
    // cell has, or the rectangle may differ from what is drawn.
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
        // Remembered so that the matching release is swallowed too; the base class never saw this
        // press and should not get half a click.
        m_checkPress = true;
        // The row is switched before spreadCheck runs, because spreadCheck reads the new state
        // from the row and applies it to the selection.
        m_owner->setChecked(row, !m_owner->isChecked(row));
        m_owner->spreadCheck(row);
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
        // Going through the press handler also sets m_checkPress again, so the release that
        // follows a double click is swallowed like the first one.
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void ServerListTree::keyPressEvent(QKeyEvent *event)
{
    // Taken here so that the base class does not handle the space key as well and change the check
    // or the selection a second time.
    if (event->key() == Qt::Key_Space && m_owner->options().checkBoxes) {
        m_owner->toggleSelectedCheck();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

ServerListView::ServerListView(const ServerListOptions &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    m_sortOrder = options.initialSortOrder;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tree = new ServerListTree(this);
    m_tree->setObjectName(QStringLiteral("ListView1"));
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setUniformRowHeights(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(options.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt must not sort by itself: rows stay in the order the server sent until a header click
    // calls sortByColumn, and a new load returns to the server's order.
    m_tree->setSortingEnabled(false);
    m_tree->header()->setSectionsClickable(true);
    m_tree->header()->setSortIndicatorShown(false);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setItemDelegate(new RowColourDelegate(m_tree));
    m_tree->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    m_tree->setToolTip(QStringLiteral("单击右键操作"));
    m_tree->setIconSize(QSize(20, 20));
    if (SharedIcons *shared = SharedIcons::instance())
        shared->useBasicGrid20(m_tree);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);
    connect(m_tree->header(), &QHeaderView::sectionClicked, this, &ServerListView::sortByColumn);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ServerListView::followSelection);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Until buildPopup has been called there is no menu, and a right click does nothing.
        if (m_popup)
            m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });

    if (options.statusBar != ListStatusBar::None) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("StatusBar1"));
        auto *strip = new QHBoxLayout(bar);
        strip->setContentsMargins(2, 1, 2, 1);
        strip->setSpacing(0);
        for (int i = 0; i < PanelCount(options.statusBar); ++i) {
            auto *label = new QLabel(bar);
            label->setFixedWidth(105);
            m_panels << label;
            strip->addWidget(label);
        }
        strip->addStretch();
        // The page buttons live in the status strip, so a paged list without a status bar has
        // none; applyButtons allows for the null entries.
        if (options.paged) {
            static const char *const captions[] = {"首页", "上一页", "下一页", "尾页", "全部"};
            // Caption and button share the index i, so the order of the captions must match the
            // constants PageFirst to PageAll used in the connections below.
            for (int i = 0; i < PageButtonCount; ++i) {
                auto *button = new QToolButton(bar);
                button->setText(QString::fromUtf8(captions[i]));
                button->setAutoRaise(true);
                button->setStyleSheet(QStringLiteral("QToolButton { color: blue; } QToolButton:disabled { color: gray; }"));
                button->setEnabled(false);
                m_pageButtons[size_t(i)] = button;
                strip->addWidget(button);
            }
            connect(m_pageButtons[PageFirst], &QToolButton::clicked, this, &ServerListView::showFirstPage);
            connect(m_pageButtons[PagePrior], &QToolButton::clicked, this, &ServerListView::showPriorPage);
            connect(m_pageButtons[PageNext], &QToolButton::clicked, this, &ServerListView::showNextPage);
            connect(m_pageButtons[PageLast], &QToolButton::clicked, this, &ServerListView::showLastPage);
            connect(m_pageButtons[PageAll], &QToolButton::clicked, this, &ServerListView::showAllRows);
        }
        layout->addWidget(bar);
    }

    m_refreshAction = new QAction(QStringLiteral("刷新"), this);
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works while the focus is in this list or its children, so two lists in one window do not
    // compete for the key. Adding the action to the widget makes the shortcut work without the
    // popup.
    m_refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_refreshAction);
    connect(m_refreshAction, &QAction::triggered, this, [this] { load(); });
    m_checkAllAction = new QAction(QStringLiteral("全选"), this);
    connect(m_checkAllAction, &QAction::triggered, this, &ServerListView::checkAll);
    m_uncheckAllAction = new QAction(QStringLiteral("全清"), this);
    connect(m_uncheckAllAction, &QAction::triggered, this, &ServerListView::uncheckAll);
    m_invertChecksAction = new QAction(QStringLiteral("反选"), this);
    connect(m_invertChecksAction, &QAction::triggered, this, &ServerListView::invertChecks);
    m_exportAction = new QAction(QStringLiteral("导出Excel"), this);
    connect(m_exportAction, &QAction::triggered, this, &ServerListView::exportToExcel);
    m_configureColumnsAction = new QAction(QStringLiteral("表格列配置"), this);
    connect(m_configureColumnsAction, &QAction::triggered, this, &ServerListView::configureColumns);
}

ServerListView::~ServerListView() = default;

// An index outside the strip, or a list without one, gives nullptr; panelText and setPanel rely on
// this and need no range check of their own.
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

// Can be called again, as the old menu is deleted first. The menu does not take ownership of
// ownItems, so the caller keeps them alive while the menu is in use; the built-in actions belong
// to the view and survive a rebuild.
void ServerListView::buildPopup(const QList<QAction *> &ownItems)
{
    delete m_popup;
    m_popup = new QMenu(this);
    m_popup->addAction(m_refreshAction);
    m_popup->addAction(m_checkAllAction);
    m_popup->addAction(m_uncheckAllAction);
    m_popup->addAction(m_invertChecksAction);
    m_popup->addActions(ownItems);
    m_popup->addSeparator();
    m_popup->addAction(m_exportAction);
    if (!m_options.gridName.isEmpty()) {
        m_popup->addSeparator();
        m_popup->addAction(m_configureColumnsAction);
    }
}

void ServerListView::showInfo(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

// Sets columns known in the code instead of reading them. Columns beyond kMaxListColumns are
// dropped. Given base fields are used as the complete field list; without them it is made from the
// column names, so columns "a" and "b" request "a,b".
void ServerListView::setFixedColumns(const std::vector<ListColumnInfo> &columns)
{
    m_columns = columns;
    if (m_columns.size() > size_t(kMaxListColumns))
        m_columns.resize(size_t(kMaxListColumns));
    m_fields = m_options.baseFields;
    if (m_fields.isEmpty()) {
        QStringList names;
        for (const auto &c : m_columns)
            names << c.colname;
        m_fields = names.join(QLatin1Char(','));
    }
    buildColumns();
}

// Reads the grid's stored columns and rebuilds the header. Old rows are dropped first, since their
// cells were laid out for the old columns. Unlike setFixedColumns it appends the names to the base
// fields: "id" with columns "no" and "amt" gives "id,no,amt".
bool ServerListView::readColumns()
{
    m_fields = m_options.baseFields;
    m_tree->clear();
    m_checkedCount = 0;
    m_currentRow = 0;
    std::optional<std::vector<ListColumnInfo>> columns;
    try {
        columns = ReadListColumns(m_options.gridName, sharedResources().ConfigQuery1);
    } catch (const std::exception &) {
        // An exception ends like a configuration that could not be read: the list has no columns,
        // the caller gets false and load() refuses to run.
        columns.reset();
    }
    m_columns = columns ? *columns : std::vector<ListColumnInfo>();
    for (const auto &c : m_columns)
        m_fields += QLatin1Char(',') + c.colname;
    buildColumns();
    return columns.has_value();
}

// Puts the hidden columns behind the shown ones, so their positions depend on the number of
// configured columns. Five shown and two hidden make seven, with 5 and 6 hidden. Without
// configured columns a single hidden column remains.
void ServerListView::buildColumns()
{
    const int shown = columnCount();
    const int all = shown == 0 ? 0 : shown + m_options.hiddenColumns;
    m_tree->setColumnCount(std::max(all, 1));
    QStringList captions;
    for (const auto &c : m_columns)
        captions << c.colcaption;
    // Blank captions overwrite what a header section may still hold from an earlier, longer
    // configuration.
    while (captions.size() < std::max(all, 1))
        captions << QString();
    m_tree->setHeaderLabels(captions);
    for (int i = 0; i < m_tree->columnCount(); ++i) {
        const bool hidden = i >= shown;
        m_tree->setColumnHidden(i, hidden);
        if (!hidden) {
            m_tree->setColumnWidth(i, m_columns[size_t(i)].colwidth);
            m_tree->headerItem()->setTextAlignment(
                i, (m_columns[size_t(i)].alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
    }
}

QString ServerListView::fetchWhere() const
{
    // The restrictions are asked for on each load and joined on without a separator, so the
    // callback must return text that fits directly behind m_where, including its own leading space
    // and AND.
    return m_where + (restrictions ? restrictions() : QString());
}

void ServerListView::fillColumns(QTreeWidgetItem *row, const rpc::DataSet &rows) const
{
    for (int i = 0; i < columnCount(); ++i) {
        const ListColumnInfo &c = m_columns[size_t(i)];
        // Cells are matched by field name, not position, so base fields in front of the column
        // names do not shift them. A name the result lacks gives an empty cell.
        const int field = rows.indexOf(c.colname);
        row->setText(i, field < 0 ? QString() : rpc::DataSet::displayText(rows.field(field)));
        row->setTextAlignment(i, (c.alignment != 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
}

// Fetches the rows for the current WHERE and page and replaces those shown. If the fetch fails,
// the old rows, checks and current row stay; the paging, the panels and the loaded callback still
// run, and the return value alone reports the failure.
bool ServerListView::load()
{
    // Without columns the hidden keys would have no fixed place; nothing
    // is shown until the configuration can be read.
    if (!m_options.gridName.isEmpty() && !hasColumns())
        return false;
    WaitHintScope hint;
    m_tree->setUpdatesEnabled(false);
    // Built once, so the rows and the page information below are asked for with the same
    // conditions.
    const QString where = fetchWhere();
    const int mode = m_options.paged ? FetchMode(m_paging.mode) : FetchMode(PagingMode::AllRows);
    const int page = m_options.paged ? m_paging.currentPage : 1;
    auto fetched = FetchDataSet(mode, m_options.from, m_fields, m_options.order, page, where);
    const bool ok = bool(fetched);
    if (ok) {
        // Clearing and filling can change the selection; the flag keeps followSelection from
        // reacting to a half-filled list.
        m_loading = true;
        m_tree->clear();
        rpc::DataSet &rows = *fetched;
        QList<QTreeWidgetItem *> items;
        items.reserve(rows.recordCount());
        for (rows.first(); !rows.eof(); rows.next()) {
            auto *item = new ListRowItem(this);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (m_options.checkBoxes)
                flags |= Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            fillColumns(item, rows);
            if (m_options.checkBoxes)
                item->setCheckState(0, Qt::Unchecked);
            // Runs once the configured cells are set but before the item joins the tree, so it can
            // change their text and fill the hidden columns, which fillColumns leaves alone.
            if (decorateRow)
                decorateRow(item, rows);
            items << item;
        }
        m_tree->addTopLevelItems(items);
        m_checkedCount = 0;
        // Must be off before the first row is made current, so that followSelection runs for it,
        // sets 当前行 and calls rowSelected.
        m_loading = false;
        if (!items.isEmpty())
            m_tree->setCurrentItem(items.first());
        else
            m_currentRow = 0;
    }
    m_tree->setUpdatesEnabled(true);

    if (m_options.paged) {
        // Page information is requested in Paged mode only; when all rows are shown, afterLoad
        // gets 0 pages.
        int pages = 0;
        if (m_paging.mode == PagingMode::Paged)
            pages = FetchPageInfo(2, m_options.from, QStringLiteral("*"), m_options.countOrder, m_paging.currentPage, where,
                                  [this](int panel, const QString &text) { setPanel(panel, text); });
        m_paging.afterLoad(pages);
        applyButtons();
    } else if (m_options.statusBar == ListStatusBar::TotalAndRow) {
        setPanel(0, QStringLiteral("总记录：") + QString::number(m_tree->topLevelItemCount()));
    }
    writePanels();
    if (loaded)
        loaded();
    return ok;
}

bool ServerListView::runQuery(const QString &where)
{
    m_where = where;
    // Comes before load(), which takes the mode and the page number from m_paging; otherwise a new
    // query would open on the page of the previous one.
    m_paging.newQuery();
    return load();
}

void ServerListView::applyButtons()
{
    for (int i = 0; i < PageButtonCount; ++i)
        if (m_pageButtons[size_t(i)])
            m_pageButtons[size_t(i)]->setEnabled(m_paging.enabled[size_t(i)]);
}

void ServerListView::turnPage(bool pageChanged)
{
    // The buttons are brought up to date even if the page stays the same; the server is asked
    // again only when it changed.
    applyButtons();
    if (pageChanged)
        load();
}

void ServerListView::showFirstPage() { turnPage(m_paging.first()); }

void ServerListView::showPriorPage() { turnPage(m_paging.prior()); }

void ServerListView::showNextPage() { turnPage(m_paging.next()); }

void ServerListView::showLastPage() { turnPage(m_paging.last()); }

void ServerListView::showAllRows()
{
    m_paging.all();
    load();
    // load() has already run afterLoad and set the buttons; what afterAllRows changes comes on
    // top, hence the second applyButtons.
    m_paging.afterAllRows();
    applyButtons();
}

void ServerListView::writePanels()
{
    if (m_options.statusBar == ListStatusBar::Paged) {
        setPanel(3, QStringLiteral("当前行：") + QString::number(m_currentRow));
        setPanel(4, QStringLiteral("已勾选：") + QString::number(m_checkedCount));
    } else if (m_options.statusBar == ListStatusBar::TotalAndRow) {
        setPanel(1, QStringLiteral("当前行：") + QString::number(m_currentRow));
    }
}

void ServerListView::followSelection()
{
    if (m_loading)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    // The current row can be unselected, for example after a Ctrl+click on it; the last 当前行 is
    // then kept.
    if (!item || !item->isSelected())
        return;
    // The index in the tree is just the place on this page, so page number and page size go along
    // with it.
    m_currentRow = AbsoluteRowNumber(m_tree->indexOfTopLevelItem(item), m_paging.currentPage, Session().PageSize,
                                   m_options.paged);
    if (rowSelected)
        rowSelected(item);
    writePanels();
}

bool ServerListView::isChecked(const QTreeWidgetItem *row) const
{
    return row && row->checkState(0) == Qt::Checked;
}

// Changes the box but not m_checkedCount; each caller has to correct the count and write the
// panels itself. A null row, or a list without check boxes, is ignored.
void ServerListView::setChecked(QTreeWidgetItem *row, bool checked)
{
    if (row && m_options.checkBoxes)
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Walks the tree from the top, so the rows come in the order shown and not in the order they were
// selected.
QList<QTreeWidgetItem *> ServerListView::selectedRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->isSelected())
            rows << m_tree->topLevelItem(i);
    return rows;
}

QTreeWidgetItem *ServerListView::selectedRow() const
{
    QTreeWidgetItem *current = m_tree->currentItem();
    if (current && current->isSelected())
        return current;
    // With several rows selected and the current one not among them, the topmost selected row
    // stands in.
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

// Carries the state the row now has over to the other selected rows, so the row must be switched
// before the call.
void ServerListView::spreadCheck(QTreeWidgetItem *row)
{
    if (!row || !m_options.checkBoxes)
        return;
    const int index = m_tree->indexOfTopLevelItem(row);
    const bool now = isChecked(row);
    std::vector<int> selected;
    const QList<QTreeWidgetItem *> rows = selectedRows();
    // A single selected row is not passed on, so clicking the box of some other row does not draw
    // it in.
    if (rows.size() > 1)
        for (QTreeWidgetItem *r : rows)
            selected.push_back(m_tree->indexOfTopLevelItem(r));
    std::vector<bool> states = CheckStates(m_tree);
    m_checkedCount += SpreadCheck(states, selected, index, now);
    for (int i = 0; i < int(states.size()); ++i)
        setChecked(m_tree->topLevelItem(i), states[size_t(i)]);
    writePanels();
}

void ServerListView::toggleSelectedCheck()
{
    // The selected row itself, not the position 当前行 had: after a sort
    // that position holds another row.
    QTreeWidgetItem *row = m_options.checkBoxes ? selectedRow() : nullptr;
    if (!row)
        return;
    const int index = m_tree->indexOfTopLevelItem(row);
    std::vector<int> selected;
    const QList<QTreeWidgetItem *> rows = selectedRows();
    if (rows.size() > 1)
        for (QTreeWidgetItem *r : rows)
            selected.push_back(m_tree->indexOfTopLevelItem(r));
    std::vector<bool> states = CheckStates(m_tree);
    // Here the row has not been switched yet, so the opposite of its present state is passed, and
    // the loop below writes it to the tree.
    m_checkedCount += SpreadCheck(states, selected, index, !isChecked(row));
    for (int i = 0; i < int(states.size()); ++i)
        setChecked(m_tree->topLevelItem(i), states[size_t(i)]);
    writePanels();
}

void ServerListView::checkAll()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        setChecked(m_tree->topLevelItem(i), true);
    // Set from the number of rows instead of being counted up, since rows checked before are
    // included.
    m_checkedCount = m_tree->topLevelItemCount();
    writePanels();
}

void ServerListView::uncheckAll()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        setChecked(m_tree->topLevelItem(i), false);
    m_checkedCount = 0;
    writePanels();
}

void ServerListView::invertChecks()
{
    if (!m_options.checkBoxes)
        return;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_tree->topLevelItem(i);
        setChecked(row, !isChecked(row));
    }
    // With 10 rows and 3 checked, 7 are checked afterwards. This holds only if the count was right
    // before.
    m_checkedCount = m_tree->topLevelItemCount() - m_checkedCount;
    writePanels();
}

void ServerListView::exportToExcel()
{
    // An empty exportRight means the list may be exported without a check.
    if (!m_options.exportRight.isEmpty() && !HasRight(m_options.exportRight)) {
        showInfo(m_options.exportRefusal);
        return;
    }
    ExportToExcel(m_tree);
}

void ServerListView::configureColumns()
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
        // The columns must come before the rows, because load() requests the fields and fills the
        // cells they define.
        readColumns();
        load();
    }
}

// Sorts the loaded rows without asking the server. Clicks beyond the configured columns are
// ignored. A left-aligned column is compared as text, and the order moves on from the last one
// used, even if that was for another column.
void ServerListView::sortByColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    m_sortAsText = m_columns[size_t(column)].alignment == 0;
    m_sortColumn = column;
    m_sortOrder = NextSortOrder(m_sortOrder);
    // The three sort fields must be set before this call, as the comparison reads them through
    // compareRows.
    m_tree->sortItems(column, Qt::AscendingOrder);
}

int ServerListView::compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const
{
    return CompareListCells(a.text(m_sortColumn), b.text(m_sortColumn), m_sortAsText, m_sortOrder);
}

// Gives the rows a command should work on: the checked ones if there are any, else the selected
// row, else an empty list. The search stops once m_checkedCount rows are found, so a count that is
// too low would leave out checked rows.
QList<QTreeWidgetItem *> ServerListView::actingRows() const
{
    QList<QTreeWidgetItem *> rows;
    if (m_checkedCount > 0) {
        for (int i = 0; i < m_tree->topLevelItemCount() && rows.size() < m_checkedCount; ++i)
            if (isChecked(m_tree->topLevelItem(i)))
                rows << m_tree->topLevelItem(i);
        return rows;
    }
    if (QTreeWidgetItem *row = selectedRow())
        rows << row;
    return rows;
}

QString ServerListView::subItem(const QTreeWidgetItem *row, int k)
{
    // k counts from 0 behind the first column, so k = 0 reads tree column 1; setSubItem uses the
    // same shift.
    return row ? row->text(k + 1) : QString();
}

void ServerListView::setSubItem(QTreeWidgetItem *row, int k, const QString &text)
{
    if (row)
        row->setText(k + 1, text);
}

// Corrects the count while the row still exists, then deletes it, which also takes it out of the
// tree. Pointers to the row are invalid afterwards. The panels are not rewritten here;
// reselectAfterRemoval does that once the removals are done.
void ServerListView::removeRow(QTreeWidgetItem *row)
{
    if (!row)
        return;
    if (isChecked(row))
        --m_checkedCount;
    delete row;
}

void ServerListView::reselectAfterRemoval()
{
    if (m_tree->topLevelItemCount() > 0) {
        // Selecting the first row leads through followSelection, which sets 当前行; an empty list has
        // no row to do that, so the fields are reset by hand.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    } else {
        m_currentRow = 0;
        m_checkedCount = 0;
    }
    writePanels();
}
