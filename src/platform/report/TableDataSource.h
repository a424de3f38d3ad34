#pragma once

#include "DataSource.h"

#include <QList>

namespace report {

// Rows held in memory: for tests, the designer's sample data and callers
// that build their rows themselves.
class TableDataSource : public DataSource
{
public:
    TableDataSource() = default;
    TableDataSource(QStringList columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    QStringList columnNames() const override { return m_columns; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int column) const override
    {
        if (row < 0 || row >= m_rows.size())
            return {};
        return m_rows.at(row).value(column);
    }

    void appendRow(QVariantList row) { m_rows.append(std::move(row)); }

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

} // namespace report
