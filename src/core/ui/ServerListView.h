#pragma once

// The list every window of server rows is built on.
//
// How a window uses it:
//   ServerListOptions options;            // paged?, check boxes?, status bar, grid name or
//   options.from = "aa_staff"; ...        // fixed columns, view, fields, order, export right
//   m_list = new ServerListView(options, this);
//   m_list->setFixedColumns({{"tablecode", "编号", 80, 0}, ...});   // or m_list->readColumns()
// Hidden keys are no columns: the window reads them from the row's values,
// once per row, and finds them again by number (KeyRole + n):
//   m_list->model()->keyReader = [](const rpc::DataSet &row) {
//       return QStringList{row.text("staffid"), row.text("loginflag")}; };
//   m_list->key(row, 0)                   // the staffid of a row
// Row looks (state colours, images) come from the model's rowColour,
// rowImage and imageIcon hooks, asked when a row is painted.
// Popup: the window's own items go in through the one hook
//   m_list->buildPopup({auditAction, voidAction, ...});
// which places them after 刷新/全选/全清/反选 and before 导出Excel/表格列配置.
// Row actions: rows are numbers of the model (they keep their number when
// the list is sorted); an action takes m_list->actingRows() (the ticked rows
// in list order, else the selected row), reads keys with key(row, n),
// rewrites a row with rewriteRow() and drops rows with removeRows().
// Hooks: restrictions (added to the WHERE at fetch time), rowSelected,
// loaded, info (the information box), runGridConfig (the column dialog).

#include "core/GridColumns.h"
#include "core/ListBehaviour.h"
#include "core/ui/ServerListModel.h"
#include "core/ui/ServerListTree.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class ServerListDelegate;

namespace rpc {
class DataSet;
}

// The status bar under a list: none, 总记录 and 当前行, those two and
// 已勾选 (a list shown whole with check boxes), or the five panels of a paged
// list (总记录, 总页数, 当前页, 当前行, 已勾选).
enum class ListStatusBar { None, TotalAndRow, TotalRowAndChecked, Paged };
// The common popup items: 刷新, 全选, 全清, 反选 ... 导出Excel (and 表格列配置
// for configured lists), only 刷新 and 表格列配置 (reports), or only 刷新 and
// 导出Excel (lists without row actions).
enum class ListPopup { Full, RefreshAndColumns, RefreshAndExport };
// The number of panels of the bar.
int PanelCount(ListStatusBar bar);

// What distinguishes one list window from another; the rest of the list
// behaviour is the same for all of them.
struct ServerListOptions {
    bool paged = false;          // one page per request, five page buttons
    bool checkBoxes = false;
    bool multiSelect = false;
    ListStatusBar statusBar = ListStatusBar::None;
    SortOrder initialSortOrder = SortOrder::Reversed;
    QString gridName;            // configured columns; empty: fixed columns
    QString gridTitle;
    QString from;                // the view or table read
    QString baseFields;          // the fixed fields before the configured ones
    QString order;               // the rows' order
    QString countOrder;          // the order of the count request
    QString exportRight;         // empty: every operator may export
    QString exportRefusal;
    ListPopup popup = ListPopup::Full;
    bool selectedAqua = true;    // false: the selected row in the desktop's highlight
};

// The list the bill query and the customer lists page through: one page per
// request, check boxes, several selectable rows, the paged status bar, and
// the rows in the server's order until a column is clicked.
ServerListOptions PagedTickedListOptions();

// The background of a row: clInfoBk on odd rows, clAqua on checked or
// selected ones; invalid for the list's own colour.
QColor ListRowBackground(int index, bool checked, bool selected);

// The list behaviour every window of server rows shares: the columns from
// the grid configuration (or fixed ones), loading a page or all rows, the
// page buttons and status panels, sorting by a column click, the row
// colours, check boxes that spread to the selected rows, the common popup
// items and the rows an action works on.
class ServerListView : public QWidget
{
    Q_OBJECT

public:
    explicit ServerListView(const ServerListOptions &options, QWidget *parent = nullptr);
    ~ServerListView() override;

    const ServerListOptions &options() const { return m_options; }
    ServerListModel *model() const { return m_model; }
    ServerListSortProxy *proxy() const { return m_proxy; }

    // The members every list window has.
    int m_currentRow = 0;
    int m_sortColumn = 0;
    bool m_sortAsText = false;
    SortOrder m_sortOrder = SortOrder::Reversed;
    QString m_where;
    QString m_fields;
    std::vector<ListColumnInfo> m_columns;
    ListPaging m_paging;
    int currentPage() const { return m_paging.currentPage; }
    int pageCount() const { return m_paging.pageCount; }
    PagingMode pagingMode() const { return m_paging.mode; }
    // The ticked rows, counted by the model.
    int checkedCount() const { return m_model->checkedCount(); }

    ServerListTree *m_tree = nullptr;
    std::array<QToolButton *, PageButtonCount> m_pageButtons{};
    QLabel *panel(int index) const;
    QString panelText(int index) const;
    // The note under the list after a failed read ("" when the last read succeeded).
    QString failureNote() const;

    // The common popup items; the window places them with buildPopup.
    QAction *m_refreshAction = nullptr;           // 刷新 (F5)
    QAction *m_checkAllAction = nullptr;          // 全选
    QAction *m_uncheckAllAction = nullptr;        // 全清
    QAction *m_invertChecksAction = nullptr;      // 反选
    QAction *m_exportAction = nullptr;            // 导出Excel
    QAction *m_configureColumnsAction = nullptr;  // 表格列配置
    QMenu *popup() const { return m_popup; }
    // For a window whose own 刷新 holds F5: the list gives up its F5, since
    // two would make the key ambiguous inside the list and neither would run.
    void leaveRefreshKeyToWindow();
    // 刷新, 全选, 全清, 反选, the window's own items, then a separator and
    // 导出Excel, and for configured lists another separator and 表格列配置.
    void buildPopup(const QList<QAction *> &ownItems);

    // Hooks of the window.
    std::function<QString()> restrictions;          // appended to m_where at fetch time
    std::function<void(int row)> rowSelected;       // the row that became selected
    std::function<void()> loaded;                   // after every load
    // Lists whose rows the window reads itself (reports): what 刷新 and a
    // saved column change run instead of the list's own read.
    std::function<void()> fill;
    // The boxes and the column dialog; tests replace them.
    std::function<void(const QString &)> info;
    std::function<int(const QString &gridName, const QString &gridTitle)> runGridConfig;

    // Fixed lists: the columns as the window declares them.
    void setFixedColumns(const std::vector<ListColumnInfo> &columns);
    // The grid whose columns readColumns() reads (a report's changes with its kind).
    void setGridName(const QString &gridName) { m_options.gridName = gridName; }
    // Configured lists: the columns of the grid name by the reading rule.
    // False, after a message, when the configuration could not be read or
    // names no column to show: the list then has no columns and loads
    // nothing until a later read finds some.
    bool readColumns();
    // Why a configured list shows nothing when its grid has no column to show.
    static QString NoColumnsMessage(const QString &gridName);
    int columnCount() const { return int(m_columns.size()); }
    bool hasColumns() const { return !m_columns.empty(); }

    // The fetch WHERE: m_where and the window's restrictions.
    QString fetchWhere() const;
    // Reads the current page (or all rows) and refills the list. False when
    // the read failed; the list is then empty and the note under it says so.
    bool load();
    // Shows rows the window read itself, with a totals row below them when
    // `totals` is given and there is a row; the first row is selected.
    void showRows(const rpc::DataSet &rows, const QStringList &totals = {});
    // A read of the window's own failed: the list is emptied and the note says why.
    void showReadFailure(const QString &reason);
    // A new query: page 1, one page per request, load.
    bool runQuery(const QString &where);
    // The one read of server rows of every list: [mode, from, fields,
    // order, page, where]; no value (and the reason in *error) on failure.
    static std::optional<rpc::DataSet> fetchRows(int mode, const QString &from, const QString &fields,
                                                 const QString &order, int page, const QString &where,
                                                 QString *error = nullptr);

    // The page buttons.
    void showFirstPage();
    void showPriorPage();
    void showNextPage();
    void showLastPage();
    void showAllRows();

    void checkAll();
    void uncheckAll();
    void invertChecks();
    void exportToExcel();
    void configureColumns();
    void sortByColumn(int column);

    // A press on a row's check box: the row toggles and the change spreads
    // to the other selected rows.
    void clickCheck(int row);
    // Space on the list with a selected row: toggles it and spreads.
    void toggleSelectedCheck();

    // Rows are numbers of the model's data rows.
    int rowCount() const { return m_model->dataRowCount(); }
    // The row at list position `position` (as sorted), -1 when none.
    int rowAt(int position) const;
    // The list position of a row, -1 when none.
    int positionOf(int row) const;
    // The rows in list order.
    QList<int> rowsInOrder() const;
    // Makes the row the current and only selected one (as a click does).
    void selectRow(int row);
    void scrollToRow(int row);
    // Adds the row to the selection or takes it out (as Ctrl+click does).
    void setRowSelected(int row, bool selected);
    bool isRowSelected(int row) const;
    // The selected rows in list order.
    QList<int> selectedRows() const;

    // The rows an action works on, recounted from the check states when
    // the action asks: the ticked rows in list order, or else the selected
    // row; nothing when neither.
    QList<int> actingRows() const;
    // The selected row: the current row when it is selected, else the
    // first selected one; -1 when none is.
    int selectedRow() const;
    bool isChecked(int row) const { return m_model->isChecked(row); }
    void setChecked(int row, bool checked) { m_model->setChecked(row, checked); }
    // Hidden key n of a row.
    QString key(int row, int n) const { return m_model->key(row, n); }
    // The text a row shows in a column.
    QString text(int row, int column) const { return m_model->text(row, column); }

    // A row read again takes the values of the current row of `read`.
    void rewriteRow(int row, const rpc::DataSet &read) { m_model->rewriteRow(row, read); }
    // Deleted rows leave the list (the ticked count follows).
    void removeRows(const QList<int> &rows);
    // After rows left the list: select the first row, or 当前行 0.
    void reselectAfterRemoval();

    // Panels 3 and 4 (or 当前行 of a two-panel bar).
    void writePanels();

private:
    // 总记录 counts the rows shown: a list shown whole.
    bool showsWholeCount() const;
    void buildColumns();
    void setPanel(int index, const QString &text);
    void applyButtons();
    // After a page button: the buttons follow the paging, and the page loads when it changed.
    void turnPage(bool pageChanged);
    void followSelection();
    void showInfo(const QString &text);
    void showFailure(const QString &text);
    void spread(int row, bool newState);

    ServerListOptions m_options;
    ServerListModel *m_model = nullptr;
    ServerListSortProxy *m_proxy = nullptr;
    ServerListDelegate *m_delegate = nullptr;
    QMenu *m_popup = nullptr;
    QList<QLabel *> m_panels;
    QLabel *m_failureNote = nullptr;
    bool m_loading = false;
};
