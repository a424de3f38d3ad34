/*
 * Gives the customer lists one way to store and read row keys, and one way to run the unpaid
 * query. ReadCustomerKeys has to run before rows are loaded; the other readers build on
 * CustomerRowKey.
 */
#include "CustomerRows.h"

#include "basedata/CustomerFilters.h"
#include "basedata/CustomerRequests.h"
#include "core/ui/ServerListView.h"
#include "platform/rpc/DataSet.h"

void ReadCustomerKeys(ServerListView &list, int keyCount)
{
    // keyCount is captured by value because the reader outlives this call.
    list.model()->keyReader = [keyCount](const rpc::DataSet &row) {
        QStringList keys{row.text(QStringLiteral("companyid")), row.text(QStringLiteral("tablecode"))};
        if (keyCount > 2) {
            const QString type = row.text(QStringLiteral("companytypeid"));
            keys << (type.isEmpty() ? QStringLiteral("0") : type);
        }
        return keys;
    };
}

QString CustomerRowKey(const ServerListView &list, int row, CustomerKey key)
{
    return row < 0 ? QString() : list.key(row, int(key));
}

int CustomerRowId(const ServerListView &list, int row, CustomerKey key)
{
    // Text that is no valid id becomes 0, which callers test with id > 0.
    return ParseRowId(CustomerRowKey(list, row, key)).value_or(0);
}

std::vector<qint64> CustomerIdsOf(const ServerListView &list, const QList<int> &rows)
{
    std::vector<qint64> ids;
    for (const int row : rows)
        if (const int id = CustomerRowId(list, row, CustomerKey::CompanyId); id > 0)
            ids.push_back(id);
    return ids;
}

void QueryUnpaid(ServerListView &list, const QString &condition, const std::optional<CompanyTypeNode> &category)
{
    // Replaces the list's clause, so later loads keep the unpaid condition.
    list.m_where = condition + CategorySuffix(category ? &*category : nullptr);
    list.load();
}
