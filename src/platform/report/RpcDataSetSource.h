#pragma once

#include "DataSource.h"
#include "platform/rpc/DataSet.h"

namespace report {

// Presents a client dataset to the report. Header-only on purpose: the
// report library does not link the remote-call layer, its callers do. The
// dataset must outlive the report run.
class RpcDataSetSource : public DataSource
{
public:
    explicit RpcDataSetSource(const rpc::DataSet &data) : m_data(data) {}

    QStringList columnNames() const override
    {
        QStringList names;
        for (const auto &c : m_data.columns())
            names.append(c.name);
        return names;
    }
    int rowCount() const override { return m_data.recordCount(); }
    QVariant value(int row, int column) const override
    {
        if (row < 0 || row >= m_data.recordCount() || column < 0 || column >= m_data.fieldCount())
            return {};
        return m_data.rows().at(row).value(column);
    }

private:
    const rpc::DataSet &m_data;
};

} // namespace report
