#pragma once

#include "Bill.h"
#include "platform/rpc/DataSet.h"

#include <QString>

class EntrySheet;

// The where text of the quick search: customer number, name or mnemonic
// code containing the typed text; "" (every customer) for an empty text.
QString CustomerSearchWhere(const QString &typed);
// The where text of one customer by number (转入开单).
QString CustomerCodeWhere(const QString &code);

// The aa_company rows (all columns, by tablecode) of a where text, through
// AA_GetPackData and the provider. A failed search gives no rows: the
// operator sees an empty list, as with a search that finds nothing.
rpc::DataSet QueryCustomers(const QString &where);

// Copies customer `row` of `customers` into the header (number, name,
// contact, phone, address) and its stored readings, losses, quantities and
// prices into the fee rows: a shown water row gets 上月 = 本月 = the stored
// reading, so 实用 becomes the stored loss once the row is recomputed. The
// 金额 and 备注 cells are left alone. Does nothing for a row out of range.
void ApplyCustomerRow(const rpc::DataSet &customers, int row, Bill &header, EntrySheet &sheet);

// Leaving 户名 or 联系人: an empty one of the two takes the other's text.
void FillNameAndContact(QString &name, QString &linkman);
