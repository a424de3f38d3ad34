#pragma once

#include "platform/rpc/ClientDataSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// The pending edits of an editable client dataset, loaded from one server
// table, as the insert, update and delete items of a multi-table write
// (AA_EditBill). The dataset's first column is its key and is never written;
// display columns (a name holding "by_") and fields that are null in the
// change are left out.

// The items and counts of one dataset.
struct DeltaSqlItems {
    QStringList insertItems;   // 5 strings a row: columns, values, key=0, "", key
    QStringList updateItems;   // 4 strings a row: set-list, key=id, key=0, key=id
    QStringList deleteItems;   // 1 string a row: key=id
    int insertCount = 0;
    int updateCount = 0;
    int deleteCount = 0;
};

// A field's value as an SQL literal, by the column's type: texts, memos and
// date-times quoted (quotes doubled, date-times as yyyy-mm-dd hh:mm:ss),
// booleans 1 or 0, numbers as their text.
QString DeltaSqlLiteral(int fieldType, const QVariant &value);

// The items of the dataset's change log, in the log's order. Throws
// rpc::RpcError when the dataset has no field named keyField, or a key value
// is not an integer.
DeltaSqlItems DeltaSqlOf(const rpc::ClientDataSet &dataset, const QString &keyField);

// Sets the three counts of Session() to this dataset's and appends its
// items to the session's change lists, after those of earlier calls. A
// dataset without changes sets the counts to 0 and appends nothing. On a
// throw the counts are 0 and nothing is appended.
void BuildDeltaSql(const rpc::ClientDataSet &dataset, const QString &keyField);
