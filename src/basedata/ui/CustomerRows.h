#pragma once

#include <QString>

class QTreeWidgetItem;
class ServerListView;
namespace rpc {
class DataSet;
}

// How the customer lists (客户目录 and 交费提醒) carry a customer: its
// configured columns, then the keys companyid, tablecode and (客户目录 only)
// companytypeid after them. Every reader goes through here and gets a key
// only when the list has columns.
enum class CustomerKey { CompanyId = 0, Tablecode = 1, CompanyTypeId = 2 };

// The key text of a row; "" when the list has no columns or no such row.
QString CustomerRowKey(const ServerListView &list, const QTreeWidgetItem *row, CustomerKey key);
// companyid / companytypeid of a row as a whole number above 0, else 0.
int CustomerRowId(const ServerListView &list, const QTreeWidgetItem *row, CustomerKey key);
// Writes the current dataset row into a list row: the configured columns,
// then the keys (keyCount of them: 3 for 客户目录, 2 for 交费提醒).
void WriteCustomerRow(const ServerListView &list, QTreeWidgetItem *row, const rpc::DataSet &rows, int keyCount);

// What a configured customer list says when its columns could not be read:
// it then shows no rows at all.
QString NoCustomerColumnsText();
