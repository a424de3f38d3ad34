#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class SqliteDb;

// The business tables and views of one account set, in the column types a
// SQL Server schema of this kind has: ids integer, amounts decimal, dates ISO
// text, bit flags 0/1.
class AccountSchema
{
public:
    struct Column {
        QString name;
        QString type;       // declared type: integer, nvarchar(n), decimal(18,4), datetime, date, bit
        QString initial{};  // the value of a column an insert leaves out, when it is not the type's own
    };
    struct Table {
        QString name;
        QString key;        // the integer key the server numbers
        QVector<Column> columns;   // the key first
        // Account-set-wide settings every client follows: only an
        // administrator may change their rows, whichever write names them.
        bool administratorsOnly = false;

        bool hasColumn(const QString &column) const;   // case-insensitive
    };

    static const QVector<Table> &tables();
    static const Table *table(const QString &name);   // case-insensitive; null when unknown
    // The table a write names; an unknown name is refused with MethodError.
    static const Table &knownTable(const QString &name);
    static QStringList viewNames();
    // Every table and view a client statement may name.
    static bool isClientVisible(const QString &name);

    // The table of staff password hashes: never visible to a client statement.
    static QString passwordTable() { return QStringLiteral("xt_staffsecret"); }

    // The select of the view v_aa_company over the bills the table named
    // bills holds (its newdate, 最新交费, is the day of a customer's latest
    // bill that stands, LatestBill).
    static QString companyViewSelect(const QString &bills = QStringLiteral("ss_sale"));

    // Creates every table, trigger and view that is missing.
    static void create(SqliteDb &db);
    // The same inside the caller's write transaction.
    static void createWithin(SqliteDb &db);
};
