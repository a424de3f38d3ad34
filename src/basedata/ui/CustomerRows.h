#pragma once

#include "core/CategoryTree.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

class ServerListView;

// How the customer lists (客户目录 and 交费提醒) carry a customer: the keys
// companyid, tablecode and (客户目录 only) companytypeid, read from every
// row's values. Every reader goes through here.
enum class CustomerKey { CompanyId = 0, Tablecode = 1, CompanyTypeId = 2 };

// Makes the list read its rows' keys: the first keyCount of CustomerKey
// (3 for 客户目录, 2 for 交费提醒); a customer without a category has 0.
void ReadCustomerKeys(ServerListView &list, int keyCount);

// The key text of a row; "" for no row.
QString CustomerRowKey(const ServerListView &list, int row, CustomerKey key);
// companyid / companytypeid of a row as a whole number above 0, else 0:
// nothing else reaches a request.
int CustomerRowId(const ServerListView &list, int row, CustomerKey key);
// The companyids of the rows in their order, rows without one left out: what
// the batch SMS of a customer list is handed.
std::vector<qint64> CustomerIdsOf(const ServerListView &list, const QList<int> &rows);

// 未交费客户查询 of a customer list: the asked condition narrowed to the
// selected category, read at the page and paging mode the list is at.
void QueryUnpaid(ServerListView &list, const QString &condition, const std::optional<CompanyTypeNode> &category);
