#pragma once

#include "platform/rpc/DataSet.h"

#include <QString>
#include <QVariant>
#include <QVector>

class SqliteStatement;

// How stored values become the values of a read's table on the wire: a
// column's type from its declared SQL type, or for a computed column from the
// values it holds, and each stored value in the form its column's type sends.
namespace wirevalues {

struct TypeInfo {
    int type = rpc::ftWideString;
    int size = 0;
    int precision = 0;
    int scale = 0;
};

TypeInfo fromDeclared(const QString &declared);
// A computed column's type, from the values it holds.
TypeInfo fromValues(const QVector<QVector<QVariant>> &rows, int column);
// The type of a computed column whose values are all null, or of mixed kinds.
TypeInfo text();
// All whole numbers: 32-bit unless one is beyond it.
TypeInfo integers(bool wide);
// Whole and fractional numbers mixed: decimals.
TypeInfo decimals();
TypeInfo dates();
TypeInfo stamps();

// Stored dates are ISO text; the wire wants "yyyy-MM-dd" and
// "yyyy-MM-dd HH:mm:ss.zzz". A text that is no date gives "" (a null).
QString wireDate(const QString &s);
QString wireStamp(const QString &s);
// The decimal text of a stored number, as the wire's decimals carry it.
QString decimalText(double d);

// The wire value of one stored value in a column of the given type.
QVariant wireValue(const QVariant &v, int type);
// The same for column i of the statement's current row.
QVariant wireValueAt(const SqliteStatement &st, int i, int type);

}   // namespace wirevalues
