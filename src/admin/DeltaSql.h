#pragma once

#include "platform/rpc/ClientDataSet.h"

#include <QJsonArray>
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

// The change lists of one multi-table write: per table, in the order the
// tables were added, its three counts; the items of every table one after
// the other.
struct MultiTableChanges {
    QJsonArray insertCounts;
    QJsonArray updateCounts;
    QJsonArray deleteCounts;
    QStringList insertItems;
    QStringList updateItems;
    QStringList deleteItems;
    int total = 0;   // rows changed in all tables
};

// Adds the dataset's change log to changes as its next table. A dataset
// without changes adds counts of 0 and no items. On a throw (see
// DeltaSqlOf) changes is left as it was.
void BuildDeltaSql(MultiTableChanges &changes, const rpc::ClientDataSet &dataset, const QString &keyField);
