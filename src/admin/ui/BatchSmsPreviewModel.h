#pragma once

#include "admin/BatchSmsRows.h"

#include <QAbstractTableModel>

// The preview of a batch: one row per SMS with the six columns the operator
// reads. The rows' order is the order they are queued in; a column click
// sorts the rows themselves, every column as text.
class BatchSmsPreviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SentCount, CustomerCode, CustomerName, Linkman, Mobile, Text, ColumnCount };

    explicit BatchSmsPreviewModel(QObject *parent = nullptr);

    static QString caption(int column);
    static int pixelWidth(int column);

    void setRows(QVector<BatchSmsRow> rows);
    const QVector<BatchSmsRow> &rows() const { return m_rows; }
    void removeRowAt(int row);
    // Sorts by the column's text: descending for a true descending, else
    // ascending, by the runtime's ordinal comparison; equal rows keep their order.
    void sortRows(int column, bool descending);
    static QString cell(const BatchSmsRow &row, int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<BatchSmsRow> m_rows;
};
