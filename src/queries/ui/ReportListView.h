#pragma once

#include "core/GridColumns.h"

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

    int CurrentRow = 0;
    int SortColumn = 0;
    bool SortAsText = false;
    int SortFlag = 1;
    std::vector<::ListColumnInfo> ListColumnInfo;
    QStringList ColumnTotals;

    QTreeWidget *ListView1 = nullptr;
    QAction *RefreshAction = nullptr;      // 刷新 (F5)
    QAction *GridConfigAction = nullptr;   // 表格列配置
    QMenu *popup() const { return m_popup; }
    QString panelText(int index) const;

    int columnCount() const { return int(ListColumnInfo.size()); }
    // The columns of the grid by the reading rule; without a readable
    // configuration the list has no columns. Clears the rows.
    bool InitColumns(const QString &gridName);

    // Refills the list from the rows of the dataset: every configured
    // field, then hiddenKey as the hidden sub-item. Right-aligned columns
    // are summed unless their colname is in unsummed. Reading stops at a
    // row that lacks a configured field (the rows read so far stay). The
    // totals row follows when at least one row was read.
    void Fill(rpc::DataSet &rows, const std::function<QString(const rpc::DataSet &)> &hiddenKey,
              const QSet<QString> &unsummed = {});
    // Empties the list and its panels (a report call that failed).
    void Clear();

    // The hidden sub-item of a row (the group key or the saleid); empty for
    // the totals row.
    QString HiddenKey(const QTreeWidgetItem *row) const;
    // The background rule: clInfoBk on odd rows, clAqua on the selected one,
    // clMoneyGreen when the hidden key is empty; the later rule wins.
    static QColor RowBackground(int index, bool selected, bool keyEmpty);

    void ColumnClick(int column);
    int compareRows(const QTreeWidgetItem &a, const QTreeWidgetItem &b) const;

private:
    void buildColumns();
    void writePanels();
    void selectionChanged();

    QMenu *m_popup = nullptr;
    QLabel *m_panels[2] = {};
    bool m_loading = false;
};
