#pragma once

#include "core/GridColumns.h"
#include "core/ListBehaviour.h"
#include "platform/rpc/DataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <functional>
#include <vector>

// The rows of a server list as a read-only table: the rows as the server
// sent them, one column per shown list column (its field's text), the
// window's hidden keys as roles (KeyRole + n), the check state of every
// row, and an optional totals row after the last one. Texts, keys and row
// looks are made when a view asks for them, so that a list of 100,000 rows
// costs nothing per row until it is painted or sorted.
class ServerListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        ImageRole = Qt::UserRole + 1,   // int: the row's image, -1 for none
        TotalsRole,                     // bool: the totals row
        KeyRole = Qt::UserRole + 100,   // KeyRole + n: hidden key n, as text
    };

    explicit ServerListModel(QObject *parent = nullptr);

    // The shown columns; the rows keep their values.
    void setColumns(const std::vector<ListColumnInfo> &columns);
    const std::vector<ListColumnInfo> &columns() const { return m_columns; }
    // How a column shows its field's value, instead of the value's own text.
    void setColumnFormat(int column, std::function<QString(const QVariant &value)> format);
    void setCheckable(bool checkable);
    bool checkable() const { return m_checkable; }

    // Replaces every row (and drops the totals row); nothing is checked.
    void setRows(const rpc::DataSet &rows);
    void clear();
    // Row `row` takes the values of the current row of `read`, field by
    // field name; its keys and look are made again, its check stays.
    void rewriteRow(int row, const rpc::DataSet &read);
    // A new row from the current row of `read`, after the last data row.
    int appendRow(const rpc::DataSet &read);
    // One value of a row, by field name; a field the rows lack is added.
    void setValue(int row, const QString &field, const QVariant &value);
    // Removes data rows; `rows` may come in any order.
    void removeDataRows(QList<int> rows);

    // The totals row of a report: one text per shown column, drawn last.
    void setTotals(const QStringList &cells);
    bool hasTotals() const { return m_hasTotals; }
    bool isTotals(int row) const { return m_hasTotals && row == dataRowCount(); }
    // Data rows that are drawn like the totals row (a report's group
    // without a key); TotalsRole is true for them too.
    std::function<bool(const ServerListModel &, int row)> totalsLook;

    // Data rows, without the totals row.
    int dataRowCount() const { return int(m_values.size()); }
    QVariant value(int row, const QString &field) const;
    QString text(int row, int column) const;
    // The row's values as a one-row dataset (for the key reader and rewrites).
    rpc::DataSet rowSet(int row) const;

    // The window's hidden keys: from the row's values, read once per row on
    // first use. The reader gets a dataset positioned on that row.
    std::function<QStringList(const rpc::DataSet &row)> keyReader;
    QString key(int row, int n) const;
    void setKey(int row, int n, const QString &value);
    // The row of the first data row whose key n is `value`, -1 when none.
    int findKey(int n, const QString &value) const;

    // The window's row look: a font colour (invalid for the list's own)
    // and an image (-1 none) with its icon. Asked when rows are painted.
    std::function<QColor(const ServerListModel &, int row)> rowColour;
    std::function<int(const ServerListModel &, int row)> rowImage;
    std::function<QIcon(int image)> imageIcon;
    int image(int row) const;
    // An image that holds until the row is rewritten.
    void setImage(int row, int image);

    // Check states; the ticked count is always the number of ticked rows.
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // Sets many rows with one change signal.
    void setCheckStates(const std::vector<bool> &states);
    std::vector<bool> checkStates() const;
    void setAllChecked(bool checked);
    void invertChecks();
    int checkedCount() const { return m_checkedCount; }

    // The values the list sorts by, made once per column after each change.
    double sortNumber(int row, int column) const;
    const QString &sortText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void checkedCountChanged(int count);

private:
    int fieldIndex(const QString &name) const;
    void mapFields();
    void forgetSortValues() const;
    void forgetRow(int row);
    void emitRowChanged(int row);
    void emitChecksChanged(int oldCount);

    std::vector<ListColumnInfo> m_columns;
    std::vector<int> m_fieldOfColumn;   // dataset field per column, -1 none
    std::vector<std::function<QString(const QVariant &)>> m_formats;
    QVector<rpc::Column> m_fields;
    QVector<QVector<QVariant>> m_values;
    std::vector<char> m_checked;
    int m_checkedCount = 0;
    bool m_checkable = false;
    bool m_hasTotals = false;
    QStringList m_totals;
    mutable std::vector<QStringList> m_keys;   // empty: not read yet
    mutable std::vector<int> m_images;         // kImageUnknown: not asked yet
    mutable std::vector<std::vector<double>> m_numbers;
    mutable std::vector<std::vector<QString>> m_texts;
};

// The list comparison: a column click sorts by the parsed values of the
// model, numbers by value (closer than 0.0001 equal), text by the ordinal
// rule; the totals row stays last. Rows are not moved by later changes of
// their values: the order changes only with sortBy().
class ServerListSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ServerListSortProxy(QObject *parent = nullptr);

    void setListModel(ServerListModel *model);
    ServerListModel *listModel() const { return m_model; }
    void sortBy(int column, bool asText, SortOrder order);
    // Whether the totals row stays last (lists) or sorts like any other row (reports).
    void setTotalsLast(bool last) { m_totalsLast = last; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    ServerListModel *m_model = nullptr;
    bool m_asText = true;
    bool m_totalsLast = true;
    SortOrder m_order = SortOrder::Plain;
};
