#pragma once

#include "core/GridColumns.h"
#include "queries/ListBehaviour.h"

#include <QColor>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class ServerListView;

namespace rpc {
class DataSet;
}

// The status bar under a list: none, 总记录 and 当前行, or the five panels
// of a paged list (总记录, 总页数, 当前页, 当前行, 已勾选).
enum class ListStatusBar { None, TotalAndRow, Paged };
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
    int hiddenColumns = 0;       // hidden sub-items after the columns
};

// The background of a row: clInfoBk on odd rows, clAqua on checked or
// selected ones; invalid for the list's own colour.
QColor ListRowBackground(int index, bool checked, bool selected);

// The report-style list: column 0 is the item caption (with the check box
// and the row image), column k + 1 is sub-item k; the hidden sub-items are
// hidden columns after the configured ones.
class ServerListTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ServerListTree(ServerListView *owner);

    // Whether the point of the viewport lies on the check box of the row.
    bool onCheckBox(const QPoint &viewportPos, QTreeWidgetItem **row = nullptr) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ServerListView *m_owner;
    bool m_checkPress = false;
};

// The list behaviour every window of server rows shares: the columns from
// the grid configuration (or fixed ones), loading a page or all rows, the
// page buttons and status panels, sorting by a column click, the row
// colours, check boxes that spread to the selected rows, the common popup
// items and the rows an action works on. The window embeds it, sets its
// hooks and calls readColumns() and runQuery().
class ServerListView : public QWidget
{
    Q_OBJECT

public:
    explicit ServerListView(const ServerListOptions &options, QWidget *parent = nullptr);
    ~ServerListView() override;

    const ServerListOptions &options() const { return m_options; }

    // The members every list window has.
    int m_currentRow = 0;
    int m_checkedCount = 0;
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

    ServerListTree *m_tree = nullptr;
    std::array<QToolButton *, PageButtonCount> m_pageButtons{};
    QLabel *panel(int index) const;
    QString panelText(int index) const;

    // The common popup items; the window places them with buildPopup.
    QAction *m_refreshAction = nullptr;           // 刷新 (F5)
    QAction *m_checkAllAction = nullptr;          // 全选
    QAction *m_uncheckAllAction = nullptr;        // 全清
    QAction *m_invertChecksAction = nullptr;      // 反选
    QAction *m_exportAction = nullptr;            // 导出Excel
    QAction *m_configureColumnsAction = nullptr;  // 表格列配置
    QMenu *popup() const { return m_popup; }
    // 刷新, 全选, 全清, 反选, the window's own items, then a separator and
    // 导出Excel, and for configured lists another separator and 表格列配置.
    void buildPopup(const QList<QAction *> &ownItems);

    // Hooks of the window.
    std::function<QString()> restrictions;                                      // appended to m_where at fetch time
    std::function<void(QTreeWidgetItem *, const rpc::DataSet &)> decorateRow;   // hidden sub-items, image, font colour
    std::function<void(QTreeWidgetItem *)> rowSelected;                         // the row that became selected
    std::function<void()> loaded;                                               // after every load
    // The boxes and the column dialog; tests replace them.
    std::function<void(const QString &)> info;
    std::function<int(const QString &gridName, const QString &gridTitle)> runGridConfig;

    // Fixed lists: the columns as the window declares them.
    void setFixedColumns(const std::vector<ListColumnInfo> &columns);
    // Configured lists: the columns of the grid name by the reading rule.
    // False when the configuration could not be read: the list then has no
    // columns and loads nothing until a later read succeeds.
    bool readColumns();
    int columnCount() const { return int(m_columns.size()); }
    bool hasColumns() const { return !m_columns.empty(); }

    // The fetch WHERE: m_where and the window's restrictions.
    QString fetchWhere() const;
    // Reads the current page (or all rows) and refills the list. False when
    // the read failed; the old rows then stay.
    bool load();
    // A new query: page 1, one page per request, load.
    bool runQuery(const QString &where);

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

    // A click on a row's check box, after it toggled.
    void spreadCheck(QTreeWidgetItem *row);
    // Space on the list with a selected row: toggles it and spreads.
    void toggleSelectedCheck();

    // The row actions work on: the checked rows (at most m_checkedCount of
    // them, in list order) or else the selected row; nothing when neither.
    QList<QTreeWidgetItem *> actingRows() const;
    // The selected row: the current row when it is selected, else the first
    // selected one; null when none is.
    QTreeWidgetItem *selectedRow() const;
    bool isChecked(const QTreeWidgetItem *row) const;
    void setChecked(QTreeWidgetItem *row, bool checked);

    // Sub-item k of a row (k = -1 is the caption).
    static QString subItem(const QTreeWidgetItem *row, int k);
    static void setSubItem(QTreeWidgetItem *row, int k, const QString &text);
    // Caption and visible sub-items from the configured columns of the
    // current dataset row.
    void fillColumns(QTreeWidgetItem *row, const rpc::DataSet &rows) const;
    // A deleted row leaves the list (and m_checkedCount when it was checked).
    void removeRow(QTreeWidgetItem *row);
    // After rows left the list: select row 0, or 当前行 0 and 已勾选 0.
    void reselectAfterRemoval();

    // Panels 3 and 4 (or 当前行 of a two-panel bar).
    void writePanels();
    int compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const;

private:
    void buildColumns();
    void setPanel(int index, const QString &text);
    void applyButtons();
    // After a page button: the buttons follow the paging, and the page loads when it changed.
    void turnPage(bool pageChanged);
    void followSelection();
    QList<QTreeWidgetItem *> selectedRows() const;
    void showInfo(const QString &text);

    ServerListOptions m_options;
    QMenu *m_popup = nullptr;
    QList<QLabel *> m_panels;
    bool m_loading = false;
};
