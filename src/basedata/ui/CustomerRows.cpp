#include "CustomerRows.h"

#include "basedata/CustomerRequests.h"
#include "platform/rpc/DataSet.h"
#include "queries/ui/ServerListView.h"

namespace {
// The sub-item of a key: the first key stands right after the last column.
int keyPlace(const ServerListView &list, CustomerKey key)
{
    return list.columnCount() - 1 + int(key);
}

const char *keyColumn(CustomerKey key)
{
    switch (key) {
    case CustomerKey::CompanyId:
        return "companyid";
    case CustomerKey::Tablecode:
        return "tablecode";
    case CustomerKey::CompanyTypeId:
        break;
    }
    return "companytypeid";
}
} // namespace

QString CustomerRowKey(const ServerListView &list, const QTreeWidgetItem *row, CustomerKey key)
{
    if (!row || !list.hasColumns())
        return QString();
    return ServerListView::subItem(row, keyPlace(list, key));
}

int CustomerRowId(const ServerListView &list, const QTreeWidgetItem *row, CustomerKey key)
{
    return ParseRowId(CustomerRowKey(list, row, key)).value_or(0);
}

void WriteCustomerRow(const ServerListView &list, QTreeWidgetItem *row, const rpc::DataSet &rows, int keyCount)
{
    if (!row || !list.hasColumns())
        return;
    list.fillColumns(row, rows);
    for (int k = 0; k < keyCount; ++k) {
        const auto key = static_cast<CustomerKey>(k);
        QString text = rows.text(QString::fromLatin1(keyColumn(key)));
        if (key == CustomerKey::CompanyTypeId && text.isEmpty())
            text = QStringLiteral("0");
        ServerListView::setSubItem(row, keyPlace(list, key), text);
    }
}

QString NoCustomerColumnsText()
{
    return QStringLiteral("表格列配置读取失败，列表不能显示！");
}
