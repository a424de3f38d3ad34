#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace report {

// The rows a report band iterates. Business code adapts its own datasets to
// this; the engine never sees where the rows came from. Field names match
// case-insensitively; the first column of a repeated name wins.
class DataSource
{
public:
    virtual ~DataSource() = default;
    virtual QStringList columnNames() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;

    int columnIndex(const QString &name) const
    {
        const QStringList names = columnNames();
        for (int i = 0; i < names.size(); ++i)
            if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

} // namespace report
