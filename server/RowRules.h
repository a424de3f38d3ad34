#pragma once

#include "StaffInfo.h"

#include <QString>
#include <QStringList>
#include <QVector>

class SqliteDb;

// What one operator's reads may see, from his session: an operator held to
// his own bills (0101202) or his department's (0101402) reads only those
// bills and their lines, an operator who is no administrator only the SMS
// he queued, and only administrators read the SMS gateway's password. Every statement a read runs sees the tables through these
// limits, whatever the request's own WHERE text says: they replace the
// tables by name for the whole statement, subqueries included.
class ReadScope
{
public:
    ReadScope() = default;
    static ReadScope of(SqliteDb &db, const StaffInfo &op);

    // Sees every row and column.
    bool unlimited() const { return m_limits.isEmpty(); }
    // The condition over the columns of ss_sale that the operator's bills
    // meet, "" when he sees every bill.
    const QString &billCondition() const { return m_billCondition; }
    // Whether the bill saleId is there and the operator sees it.
    bool seesBill(SqliteDb &db, qint64 saleId) const;

    // The statement as it runs under the limits. Throws MethodError when it
    // names a limited table through its schema, which would pass by them.
    QString apply(const QString &sql) const;

private:
    struct Limit {
        QString table;
        QString select;   // what the name stands for under the limit
    };
    QVector<Limit> m_limits;
    QString m_billCondition;
};

namespace rowrules {
// The operator's name and department as SQL text literals.
QString literal(const QString &text);
// Whether op may delete these messages: administrators any, the others
// only those they queued themselves.
QString smsDeleteRefusal(SqliteDb &db, const StaffInfo &op, const QVector<qint64> &smsIds);
// Whether op, held to his own bills by 0101304, may modify the bill saleId.
QString modifyRefusal(SqliteDb &db, const StaffInfo &op, qint64 saleId);
} // namespace rowrules
