#pragma once

#include "StaffInfo.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class SqliteDb;

// Who may change which table through which generic write: one rule per
// table, checked from the logged-in operator's session whatever a request
// says. A table without a rule takes no generic write at all.
class WriteRules
{
public:
    enum Method : unsigned {
        Insert1 = 1u << 0,
        Insert2 = 1u << 1,
        Update1 = 1u << 2,
        Delete1 = 1u << 3,
        Tree1 = 1u << 4,
        MultiTable = 1u << 5,
        InputData = 1u << 6,
    };
    enum class Kind { Insert, Update, Delete, DeleteAll };

    struct Rule {
        QString table;
        unsigned methods = 0;       // the generic writes that may touch the table
        QString module;             // the staff directory's module the rights belong to
        QString insertRight, updateRight, deleteRight;
        unsigned deleteAll = 0;     // the writes that offer a delete without a condition (全部删除)
        bool administratorsOnly = false;
        QString caption;            // what the rows are, for refusals and the log
        QString closed;             // why no generic write reaches the table, when methods is 0
    };

    static const Rule *rule(const QString &table);   // case-insensitive; null when the table has none

    // Why op may not make this write, "" when he may. where is the delete's
    // condition (an empty one deletes every row).
    static QString refusal(SqliteDb &db, const StaffInfo &op, Method method, const QString &table, Kind kind,
                           const QString &where = QString());

    // Why op may not queue SMS of this kind (1 to 6), "" when he may: the
    // right of the window that queues them.
    static QString smsRefusal(SqliteDb &db, const StaffInfo &op, int source);

    // The refusal of a right the operator lacks, in the staff directory's words.
    static QString missingRight(const QString &module, Kind kind);
    static QString missingRight(const QString &module, const QString &action);
    static QString actionName(Kind kind);
};

// The staff rows and rights as a write found them, to compare with what it
// leaves: nobody removes or demotes the last administrator, and only an
// administrator makes, changes or removes administrators or grants rights
// he does not hold himself.
class StaffSnapshot
{
public:
    explicit StaffSnapshot(SqliteDb &db);

    // Why the staff as they are now may not be kept, "" when they may.
    // deleting picks the last-administrator text of the staff list.
    QString refusal(SqliteDb &db, const StaffInfo &op, bool deleting) const;
    // What changed, for the operation log ("" when nothing did).
    QString changes(SqliteDb &db) const;

private:
    struct Member {
        QString row;
        QString name;
        bool administrator = false;
        QVariant idleMinutes;
        bool idleMinutesValid = true;   // idlemin empty or whole minutes in range
        QSet<QString> rights;
    };
    static QHash<qint64, Member> read(SqliteDb &db);
    QString raising(const QHash<qint64, Member> &after, const StaffInfo &op) const;

    QHash<qint64, Member> m_before;
};

// Category rows that customers or subcategories still use are kept.
namespace categoryrules {
// Why the categories with these keys may not be deleted, "" when they may.
QString deleteRefusal(SqliteDb &db, const QVector<qint64> &keys);
// Why every category may not be deleted, "" when it may.
QString deleteAllRefusal(SqliteDb &db);
} // namespace categoryrules

// Customers with bills are kept, and keep their numbers: a bill names its
// customer by number, and an audited or printed bill is not rewritten.
namespace customerrules {
QString deleteRefusal(SqliteDb &db, const QVector<qint64> &keys);
// The numbers of the customers with these keys, before a write.
QHash<qint64, QString> numbers(SqliteDb &db, const QVector<qint64> &keys);
// Why the customers may not keep the numbers the write gave them, "" when
// they may: one whose old number has bills keeps it.
QString renumberRefusal(SqliteDb &db, const QHash<qint64, QString> &before);
} // namespace customerrules
