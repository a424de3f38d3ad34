/*
 * Builds a list widget from a model, a sort proxy and a tree, with an optional strip of panels and
 * page buttons below. Rows enter through load(), which fetches them with the stored condition and
 * paging state, or through showRows(), which takes a finished dataset. Callers name rows by model
 * row while the tree works in positions after sorting; rowAt() and positionOf() translate between
 * the two. While rows are replaced, m_loading silences the selection and check handlers, and the
 * panels are written once the new state is settled. Columns must be set before load(), because
 * they also supply the field list of the query.
 */
#include "ServerListView.h"

#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/GridColumnsDialog.h"
#include "core/ui/ListExportView.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ServerListDelegate.h"
#include "core/ui/SharedIcons.h"
#include "platform/rpc/DataSet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// Paging and the Paged status bar belong together: the page buttons live in that bar, and load()
// fills its first three panels only for a paged list.
ServerListOptions PagedTickedListOptions()
{
    ServerListOptions options;
    options.paged = true;
    options.checkBoxes = true;
    options.multiSelect = true;
    options.statusBar = ListStatusBar::Paged;
    options.initialSortOrder = SortOrder::Plain;
    return options;
}

QColor ListRowBackground(int index, bool checked, bool selected)
{
    return ServerListDelegate::rowBackground(index, checked, selected);
}

// Panel positions are fixed by their writers. In a Paged bar load() fills 0 to 2 and writePanels()
// fills 3 and 4; in the two shorter bars 0 is the total, 1 the current row and 2, where present,
// the ticked count. A new panel has to be added to the count and to its writer.
int PanelCount(ListStatusBar bar)
{
    switch (bar) {
    case ListStatusBar::None: return 0;
    case ListStatusBar::TotalAndRow: return 2;
    case ListStatusBar::TotalRowAndChecked: return 3;
    case ListStatusBar::Paged: return 5;
    }
    return 0;
}

ServerListView::ServerListView(const ServerListOptions &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    m_sortOrder = options.initialSortOrder;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new ServerListModel(this);
    m_model->setCheckable(options.checkBoxes);
    m_proxy = new ServerListSortProxy(this);
    m_proxy->setListModel(m_model);

    m_tree = new ServerListTree(this);
    m_tree->setObjectName(QStringLiteral("ListView1"));
    // The model goes in before the selection model is connected below, because setModel() gives
    // the tree a new selection model and connections to the earlier one would hear nothing.
    m_tree->setModel(m_proxy);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    // Lets the tree measure one row and use that height for the rest, which keeps long lists
    // quick; it requires that the delegate gives every row the same height.
    m_tree->setUniformRowHeights(true);
    // The row's own colours show the current row; the style's focus frame
    // over the whole row would tint them.
    m_tree->setAllColumnsShowFocus(false);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setSelectionMode(options.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSortingEnabled(false);
    // Has to follow setSortingEnabled(false), which also turns header clicks off. The tree itself
    // never sorts; a click reaches sortByColumn() through sectionClicked.
    m_tree->header()->setSectionsClickable(true);
    m_tree->header()->setSortIndicatorShown(false);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setToolTip(QStringLiteral("单击右键操作"));
    m_tree->setIconSize(QSize(20, 20));
    if (SharedIcons *shared = SharedIcons::instance())
        shared->useBasicGrid20(m_tree);
    m_delegate = new ServerListDelegate(m_tree);
    // The row height follows the icon height but never drops below 20: icons of 16 give 20, icons
    // of 24 give 24.
    m_delegate->setRowHeight(std::max(m_tree->iconSize().height(), 20));
    m_delegate->setSelectedAqua(options.selectedAqua);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);
    connect(m_tree->header(), &QHeaderView::sectionClicked, this, &ServerListView::sortByColumn);
    // Both signals lead to followSelection(), since the selection and the current index can each
    // change without the other. It acts only when the current row is also selected, and one click
    // may run it more than once.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ServerListView::followSelection);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &ServerListView::followSelection);
    // m_popup is looked up at each request, so a menu rebuilt by buildPopup() is used without
    // connecting again, and nothing opens before the first one is built.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_popup)
            m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    // Replacing the rows clears the ticks and can fire this in the middle of a load, when
    // m_currentRow still belongs to the old rows; load() and showRows() write the panels
    // themselves at the end.
    connect(m_model, &ServerListModel::checkedCountChanged, this, [this] {
        if (!m_loading)
            writePanels();
    });

    // Created before the bar because it has two possible homes: inside the status bar when there
    // is one, otherwise directly below the tree. A failure can thus be shown in either layout.
    m_failureNote = new QLabel(this);
    m_failureNote->setObjectName(QStringLiteral("ListFailureNote"));
    m_failureNote->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    m_failureNote->hide();
    if (options.statusBar != ListStatusBar::None) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("StatusBar1"));
        auto *strip = new QHBoxLayout(bar);
        strip->setContentsMargins(2, 1, 2, 1);
        strip->setSpacing(0);
        for (int i = 0; i < PanelCount(options.statusBar); ++i) {
            auto *label = new QLabel(bar);
            // The 已勾选 panel after 总记录 and 当前行 takes what it needs.
            if (options.statusBar == ListStatusBar::TotalRowAndChecked && i == 2)
                label->setMinimumWidth(50);
            else
                label->setFixedWidth(105);
            m_panels << label;
            strip->addWidget(label);
        }
        strip->addWidget(m_failureNote, 1);
        strip->addStretch();
        if (options.paged) {
            // The captions are matched to the buttons by index, so their order must agree with
            // PageFirst to PageAll, which the connections below use.
            static const char *const captions[] = {"首页", "上一页", "下一页", "尾页", "全部"};
            for (int i = 0; i < PageButtonCount; ++i) {
                auto *button = new QToolButton(bar);
                button->setText(QString::fromUtf8(captions[i]));
                button->setAutoRaise(true);
                button->setStyleSheet(QStringLiteral("QToolButton { color: blue; } QToolButton:disabled { color: gray; }"));
                // The buttons stay off until applyButtons() copies the paging state for the first
                // time, so no page can be turned before a query has run.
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
    } else {
        layout->addWidget(m_failureNote);
    }

    m_refreshAction = new QAction(QStringLiteral("刷新"), this);
    m_refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 works only while the focus is in this widget or a child of it, so several lists in one
    // window don't compete for the key. The shortcut also needs the addAction() below to be
    // attached to the widget.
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

// An index without a panel gives null, so panelText() returns an empty text and setPanel() does
// nothing. Callers can therefore write panels without checking which bar the list has.
QLabel *ServerListView::panel(int index) const { return m_panels.value(index); }

QString ServerListView::panelText(int index) const
{
    const QLabel *label = panel(index);
    return label ? label->text() : QString();
}

// Asks for the explicit hidden state, not for visibility, so the note can be read even while the
// window itself isn't on screen.
QString ServerListView::failureNote() const
{
    return m_failureNote->isHidden() ? QString() : m_failureNote->text();
}

void ServerListView::setPanel(int index, const QString &text)
{
    if (QLabel *label = panel(index))
        label->setText(text);
}

// Only detaches the action from this widget, which ends its F5 here. The action itself lives on
// and still serves the popup menu.
void ServerListView::leaveRefreshKeyToWindow() { removeAction(m_refreshAction); }

void ServerListView::buildPopup(const QList<QAction *> &ownItems)
{
    // Deleting the menu leaves the actions alive: the standard ones are children of this widget,
    // and the caller's items stay the caller's. Only the separators go with the menu.
    delete m_popup;
    m_popup = new QMenu(this);
    m_popup->addAction(m_refreshAction);
    if (m_options.popup != ListPopup::Full) {
        m_popup->addActions(ownItems);
        m_popup->addSeparator();
        // The short menus end in a single entry, columns or export. The columns entry appears here
        // even without a grid name, in which case configureColumns() returns at once.
        m_popup->addAction(m_options.popup == ListPopup::RefreshAndColumns ? m_configureColumnsAction : m_exportAction);
        return;
    }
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

// An empty text hides the note, which is how a successful load clears an earlier failure.
void ServerListView::showFailure(const QString &text)
{
    m_failureNote->setText(text);
    m_failureNote->setToolTip(text);
    m_failureNote->setVisible(!text.isEmpty());
}

void ServerListView::setFixedColumns(const std::vector<ListColumnInfo> &columns)
{
    m_columns = columns;
    if (m_columns.size() > size_t(kMaxListColumns))
        m_columns.resize(size_t(kMaxListColumns));
    // Given base fields are used as they stand and the column names are not added, so they must
    // already cover the shown columns. Without base fields the names form the list: columns Code
    // and Name give "Code,Name".
    m_fields = m_options.baseFields;
    if (m_fields.isEmpty()) {
        QStringList names;
        for (const auto &c : m_columns)
            names << c.colname;
        m_fields = names.join(QLatin1Char(','));
    }
    buildColumns();
}

bool ServerListView::readColumns()
{
    m_fields = m_options.baseFields;
    // The old rows go before the columns are read, so a failed read cannot leave them standing
    // under a missing or different set of columns.
    m_model->clear();
    m_currentRow = 0;
    std::optional<std::vector<ListColumnInfo>> columns;
    QString reason;
    try {
        // Failure arrives in two ways, as an empty optional or as an exception. Both end with
        // columns unset; only the exception supplies a reason for the message. A successful read
        // without columns is a separate case further down.
        columns = ReadListColumns(m_options.gridName, sharedResources().ConfigQuery1);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        columns.reset();
    }
    m_columns = columns ? *columns : std::vector<ListColumnInfo>();
    // Column names are added behind the base fields: base "ID" with columns Code and Name gives
    // "ID,Code,Name". The list starts again from baseFields on each read, so repeated reads don't
    // pile up names.
    for (const auto &c : m_columns)
        m_fields += QLatin1Char(',') + c.colname;
    buildColumns();
    if (showsWholeCount())
        setPanel(0, QStringLiteral("总记录：0"));
    writePanels();
    if (!columns) {
        const QString text = QStringLiteral("读取表格列配置【%1】失败，列表无法显示！").arg(m_options.gridName)
                             + (reason.isEmpty() ? QString() : QStringLiteral("\r\n原因：") + reason);
        showFailure(QStringLiteral("读取表格列配置失败"));
        showInfo(text);
    } else if (m_columns.empty()) {
        // Read, but nothing to show: an empty list would look like a list without rows.
        showFailure(QStringLiteral("表格列配置中没有要显示的列"));
        showInfo(NoColumnsMessage(m_options.gridName));
    }
    return hasColumns();
}

QString ServerListView::NoColumnsMessage(const QString &gridName)
{
    return QStringLiteral(
               "表格列配置【%1】中没有要显示的列，列表无法显示！\r\n建议：请管理员在表格列配置中设置要显示的列。")
        .arg(gridName);
}

void ServerListView::buildColumns()
{
    // Returns the proxy to the model's own order first, because the sort column is only an index
    // and would mean another column, or none, once the columns are replaced.
    m_proxy->sort(-1);
    m_model->setColumns(m_columns);
    for (int i = 0; i < columnCount(); ++i)
        m_tree->setColumnWidth(i, m_columns[size_t(i)].colwidth);
}

QString ServerListView::fetchWhere() const
{
    // The two parts are joined with nothing in between, so the restrictions have to bring their
    // own connector: "a=1" needs " and b=2", not "b=2". They are asked anew for each load.
    return m_where + (restrictions ? restrictions() : QString());
}

// An empty optional means failure, while a dataset without rows is a valid answer. The error text
// is written only on failure and may be null if the caller doesn't want it.
std::optional<rpc::DataSet> ServerListView::fetchRows(int mode, const QString &from, const QString &fields,
                                                      const QString &order, int page, const QString &where,
                                                      QString *error)
{
    auto fetched = FetchDataSet(mode, from, fields, order, page, where);
    if (!fetched) {
        if (error)
            *error = fetched.message();
        return std::nullopt;
    }
    return std::move(fetched).value();
}

bool ServerListView::load()
{
    // A window that reads its rows itself also reads its columns again.
    if (fill) {
        // The rest of load() is skipped on this path, including the paging, the panels and the
        // loaded callback. True says only that fill ran, not that its read succeeded. fill must
        // not call load(), which would enter fill again.
        fill();
        return true;
    }
    // Without columns the list has nothing to show; nothing is read until
    // the configuration can be read.
    if (!m_options.gridName.isEmpty() && !hasColumns())
        return false;
    WaitHintScope hint;
    // Taken once and used for both the rows and the page count below, so the two queries cannot
    // differ if the restrictions change in between.
    const QString where = fetchWhere();
    const int mode = m_options.paged ? FetchMode(m_paging.mode) : FetchMode(PagingMode::AllRows);
    const int page = m_options.paged ? m_paging.currentPage : 1;
    QString error;
    const std::optional<rpc::DataSet> rows = fetchRows(mode, m_options.from, m_fields, m_options.order, page, where, &error);
    m_loading = true;
    // Rows come in the server's order; a column click sorts them again.
    m_proxy->sort(-1);
    m_model->setRows(rows ? *rows : rpc::DataSet());
    // Ends before selectRow(), because followSelection() must run for the first row to set
    // m_currentRow and to call rowSelected.
    m_loading = false;
    m_currentRow = 0;
    if (rows) {
        showFailure(QString());
        if (rowCount() > 0)
            selectRow(rowAt(0));
    } else {
        // Old rows under the new query's panels would be taken for its answer.
        showFailure(QStringLiteral("读取数据失败，列表已清空") + (error.isEmpty() ? QString() : QStringLiteral("：") + error));
    }

    if (m_options.paged) {
        // Stays 0 after a failed read and also when all rows are shown. In the latter case no page
        // query runs and panels 0 to 2 keep the text they had.
        int pages = 0;
        if (!rows) {
            setPanel(0, QStringLiteral("总记录：0"));
            setPanel(1, QStringLiteral("总页数：0"));
            setPanel(2, QStringLiteral("当前页：0"));
        } else if (m_paging.mode == PagingMode::Paged) {
            pages = FetchPageInfo(2, m_options.from, QStringLiteral("*"), m_options.countOrder, m_paging.currentPage, where,
                                  [this](int panel, const QString &text) { setPanel(panel, text); });
        }
        // applyButtons() copies the enabled flags out of m_paging, so it comes after afterLoad()
        // has been told the page count.
        m_paging.afterLoad(pages);
        applyButtons();
    } else if (showsWholeCount()) {
        setPanel(0, QStringLiteral("总记录：") + QString::number(m_model->rowCount()));
    }
    writePanels();
    // Called after a failed read too, when the list is empty, so the callback must not assume that
    // there are rows. By then the selection, buttons and panels are up to date.
    if (loaded)
        loaded();
    return rows.has_value();
}

// Shows rows that were read elsewhere. It leaves the paging state and buttons alone and doesn't
// call loaded.
void ServerListView::showRows(const rpc::DataSet &rows, const QStringList &totals)
{
    m_loading = true;
    m_proxy->sort(-1);
    m_model->setRows(rows);
    // The totals come after setRows(), which would drop them, and are left out when there are no
    // data rows to total.
    if (!totals.isEmpty() && rowCount() > 0)
        m_model->setTotals(totals);
    m_loading = false;
    m_currentRow = 0;
    showFailure(QString());
    if (m_model->rowCount() > 0)
        m_tree->selectionModel()->setCurrentIndex(m_proxy->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (showsWholeCount())
        setPanel(0, QStringLiteral("总记录：") + QString::number(m_model->rowCount()));
    writePanels();
}

void ServerListView::showReadFailure(const QString &reason)
{
    showRows(rpc::DataSet());
    // Must follow showRows(), which clears the failure note.
    showFailure(QStringLiteral("读取数据失败，列表已清空") + (reason.isEmpty() ? QString() : QStringLiteral("：") + reason));
}

bool ServerListView::runQuery(const QString &where)
{
    // The condition is kept, so refreshing and turning pages repeat the same query. The paging
    // state is renewed before load(), which reads its mode and page from there.
    m_where = where;
    m_paging.newQuery();
    return load();
}

void ServerListView::applyButtons()
{
    for (int i = 0; i < PageButtonCount; ++i)
        if (m_pageButtons[size_t(i)])
            m_pageButtons[size_t(i)]->setEnabled(m_paging.enabled[size_t(i)]);
}

// The paging state has already moved when this runs, since the callers evaluate the step as its
// argument. The rows are fetched only if the page changed; the buttons are brought up to date
// either way.
void ServerListView::turnPage(bool pageChanged)
{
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
    // load() has to run in the all-rows mode, so the state is adjusted only afterwards. The
    // buttons are then applied a second time, as load() applied them before this step.
    m_paging.afterAllRows();
    applyButtons();
}

// Shows the stored m_currentRow and the present ticked count, so code that changes either calls
// this afterwards. A sort doesn't recompute m_currentRow; it keeps the number from the last
// followSelection().
void ServerListView::writePanels()
{
    if (m_options.statusBar == ListStatusBar::Paged) {
        setPanel(3, QStringLiteral("当前行：") + QString::number(m_currentRow));
        setPanel(4, QStringLiteral("已勾选：") + QString::number(checkedCount()));
    } else if (showsWholeCount()) {
        setPanel(1, QStringLiteral("当前行：") + QString::number(m_currentRow));
        if (m_options.statusBar == ListStatusBar::TotalRowAndChecked)
            setPanel(2, QStringLiteral("已勾选：") + QString::number(checkedCount()));
    }
}

bool ServerListView::showsWholeCount() const
{
    return m_options.statusBar == ListStatusBar::TotalAndRow || m_options.statusBar == ListStatusBar::TotalRowAndChecked;
}

void ServerListView::followSelection()
{
    if (m_loading)
        return;
    const QModelIndex current = m_tree->currentIndex();
    // A row can stay current after being deselected, as with a Ctrl click; the last reported row
    // then remains in the panel and rowSelected isn't called.
    if (!current.isValid() || !m_tree->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return;
    const int row = rowAt(current.row());
    m_currentRow = AbsoluteRowNumber(current.row(), m_paging.currentPage, Session().PageSize, m_options.paged);
    // The totals row has no data behind it: rowAt() gives -1 and the callback is skipped, though
    // the panel still follows its position.
    if (rowSelected && row >= 0)
        rowSelected(row);
    writePanels();
}

// Turns a position on screen into a model row. Rows at or beyond rowCount() give -1, which keeps
// the totals row away from callers: with three data rows, numbered 0 to 2, the totals row is 3 and
// is refused.
int ServerListView::rowAt(int position) const
{
    const QModelIndex index = m_proxy->index(position, 0);
    if (!index.isValid())
        return -1;
    const int row = m_proxy->mapToSource(index).row();
    return row < rowCount() ? row : -1;
}

// The reverse of rowAt(), but checked against the model's own count, so it accepts the totals row
// as well.
int ServerListView::positionOf(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return -1;
    return m_proxy->mapFromSource(m_model->index(row, 0)).row();
}

QList<int> ServerListView::rowsInOrder() const
{
    QList<int> rows;
    for (int i = 0; i < m_proxy->rowCount(); ++i)
        if (const int row = rowAt(i); row >= 0)
            rows << row;
    return rows;
}

// Replaces the whole selection and moves the current index, which sets off followSelection(). An
// unknown row leaves everything as it was.
void ServerListView::selectRow(int row)
{
    const int position = positionOf(row);
    if (position < 0)
        return;
    m_tree->selectionModel()->setCurrentIndex(m_proxy->index(position, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ServerListView::scrollToRow(int row)
{
    const int position = positionOf(row);
    if (position >= 0)
        m_tree->scrollTo(m_proxy->index(position, 0));
}

// Changes this one row and leaves the other selected rows and the current index alone, unlike
// selectRow().
void ServerListView::setRowSelected(int row, bool selected)
{
    const int position = positionOf(row);
    if (position < 0)
        return;
    m_tree->selectionModel()->select(m_proxy->index(position, 0), (selected ? QItemSelectionModel::Select
                                                                            : QItemSelectionModel::Deselect)
                                                                       | QItemSelectionModel::Rows);
}

bool ServerListView::isRowSelected(int row) const
{
    const int position = positionOf(row);
    return position >= 0 && m_tree->selectionModel()->isRowSelected(position, QModelIndex());
}

QList<int> ServerListView::selectedRows() const
{
    // Walks the positions instead of asking for the selected indexes, so the result is in screen
    // order. The cost grows with the length of the list, not with the size of the selection.
    QList<int> rows;
    for (int i = 0; i < m_proxy->rowCount(); ++i)
        if (m_tree->selectionModel()->isRowSelected(i, QModelIndex()))
            if (const int row = rowAt(i); row >= 0)
                rows << row;
    return rows;
}

// Prefers the current row if it is selected, otherwise takes the topmost selected data row on
// screen. With several rows selected it still gives just one, and -1 when there is none.
int ServerListView::selectedRow() const
{
    const QModelIndex current = m_tree->currentIndex();
    if (current.isValid() && m_tree->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        if (const int row = rowAt(current.row()); row >= 0)
            return row;
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void ServerListView::spread(int row, bool newState)
{
    if (row < 0 || !m_options.checkBoxes)
        return;
    std::vector<int> selected;
    const QList<int> rows = selectedRows();
    // Only a real multiple selection is passed on: rows 2 and 5 selected give {2, 5}, row 2 alone
    // gives an empty list, so a single selected row has no part in a click elsewhere.
    if (rows.size() > 1)
        for (int r : rows)
            selected.push_back(r);
    std::vector<bool> states = m_model->checkStates();
    SpreadCheck(states, selected, row, newState);
    m_model->setCheckStates(states);
    writePanels();
}

void ServerListView::clickCheck(int row)
{
    // The new state is the opposite of the clicked row's own and is handed on as one value, so a
    // mixed selection isn't inverted row by row.
    spread(row, !isChecked(row));
}

void ServerListView::toggleSelectedCheck()
{
    // The selected row itself, not the position 当前行 had: after a sort
    // that position holds another row.
    const int row = m_options.checkBoxes ? selectedRow() : -1;
    if (row >= 0)
        spread(row, !isChecked(row));
}

// Reaches the rows the model holds, whatever is selected. On a list showing one page, rows of
// other pages are not ticked.
void ServerListView::checkAll()
{
    m_model->setAllChecked(true);
    writePanels();
}

void ServerListView::uncheckAll()
{
    m_model->setAllChecked(false);
    writePanels();
}

void ServerListView::invertChecks()
{
    m_model->invertChecks();
    writePanels();
}

void ServerListView::exportToExcel()
{
    // An empty right means that export is open to everyone; the refusal text matters only when a
    // right is set.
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
        // The columns are read first because load() builds its query from their field list. If
        // they cannot be read, a list without its own fill stops at the column check in load(),
        // and the failure note stays.
        readColumns();
        load();
    }
}

void ServerListView::sortByColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // Alignment 0 marks a text column; other alignments sort as numbers. In ascending order 10
    // comes before 9 as text, but after it as a number.
    m_sortAsText = m_columns[size_t(column)].alignment == 0;
    m_sortColumn = column;
    // The order is one state for the whole list, not one per column, so a click on another column
    // goes on from the order of the last click.
    m_sortOrder = NextSortOrder(m_sortOrder);
    m_proxy->sortBy(column, m_sortAsText, m_sortOrder);
}

// Ticks take precedence over the selection: with rows 2 and 5 ticked and row 7 selected, only 2
// and 5 are returned. Without ticks it is the one row from selectedRow(), even if several are
// selected.
QList<int> ServerListView::actingRows() const
{
    QList<int> rows;
    if (checkedCount() > 0) {
        for (int row : rowsInOrder())
            if (isChecked(row))
                rows << row;
        return rows;
    }
    if (const int row = selectedRow(); row >= 0)
        rows << row;
    return rows;
}

// Expects model rows, not positions. Later rows move up, so row numbers taken before the call no
// longer fit. The selection is left to reselectAfterRemoval().
void ServerListView::removeRows(const QList<int> &rows)
{
    m_model->removeDataRows(rows);
    writePanels();
}

void ServerListView::reselectAfterRemoval()
{
    if (rowCount() > 0)
        selectRow(rowAt(0));
    else
        m_currentRow = 0;
    writePanels();
}
