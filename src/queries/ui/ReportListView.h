#pragma once

#include "core/GridColumns.h"
#include "queries/ListBehaviour.h"

#include <QSet>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace rpc {
class DataSet;
}

// The list of a bill report: the configured columns of a grid, the rows of
// the last report call with one hidden key behind the columns, the totals
// row the client adds below them, the two status panels 总记录 and 当前行,
// sorting by a column click (the totals row sorts like any other row), the
// row colours and the popup 刷新 / 表格列配置. The report window owns the
// conditions and the call; this list only shows what came back.
class ReportListView : public QWidget
{
    Q_OBJECT

public:
    explicit ReportListView(QWidget *parent = nullptr);
    ~ReportListView() override;

    int m_currentRow = 0;
    int m_sortColumn = 0;
    bool m_sortAsText = false;
    SortOrder m_sortOrder = SortOrder::Reversed;
    std::vector<ListColumnInfo> m_columns;
    QStringList m_columnTotals;

    QTreeWidget *m_tree = nullptr;
    QAction *m_refreshAction = nullptr;           // 刷新 (F5)
    QAction *m_configureColumnsAction = nullptr;  // 表格列配置
    QMenu *popup() const { return m_popup; }
    QString panelText(int index) const;

    int columnCount() const { return int(m_columns.size()); }
    // The columns of the grid by the reading rule; without a readable
    // configuration the list has no columns. Clears the rows.
    bool readColumns(const QString &gridName);

    // Refills the list from the rows of the dataset: every configured
    // field, then hiddenKey as the hidden sub-item. Right-aligned columns
    // are summed unless their colname is in unsummed. Reading stops at a
    // row that lacks a configured field (the rows read so far stay). The
    // totals row follows when at least one row was read.
    void fillRows(rpc::DataSet &rows, const std::function<QString(const rpc::DataSet &)> &hiddenKey,
                  const QSet<QString> &unsummed = {});
    // Empties the list and its panels (a report call that failed).
    void clearRows();

    // The hidden sub-item of a row (the group key or the saleid); empty for
    // the totals row.
    QString rowKey(const QTreeWidgetItem *row) const;
    // The background rule: clInfoBk on odd rows, clAqua on the selected one,
    // clMoneyGreen when the hidden key is empty; the later rule wins.
    static QColor rowBackground(int index, bool selected, bool keyEmpty);

    void sortByColumn(int column);
    int compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const;

private:
    void buildColumns();
    void writePanels();
    void followSelection();

    QMenu *m_popup = nullptr;
    QLabel *m_panels[2] = {};
    bool m_loading = false;
};
