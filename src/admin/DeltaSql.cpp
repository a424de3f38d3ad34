/*
 * Turns the change log of a client dataset into the flat string lists of a multi-table write.
 * BuildDeltaSql has DeltaSqlOf make the items of one table and appends them to the lists shared by
 * all tables. DeltaSqlOf goes through the log, lets enters choose the fields, writes values
 * through DeltaSqlLiteral and checks keys with keyText. The lists carry no separators between rows
 * or tables, so the number of strings per row and the counts must stay in step.
 */
#include "DeltaSql.h"

#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "platform/rpc/RpcError.h"

#include <QDateTime>

namespace {

QString quoted(const QString &text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

// A plain date gets midnight as its time: 5 March 2024 becomes 2024-03-05 00:00:00. A value that
// is neither a date nor a date-time passes as its display text.
QString stamp(const QVariant &value)
{
    QDateTime dt;
    if (value.typeId() == QMetaType::QDate)
        dt = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else
        return rpc::DataSet::displayText(value);
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The key goes unquoted into a condition, so it must be a whole number. A double of 12.0 gives
// "12", while 12.5 is refused because converting it to an integer and back changes it. Text is
// trimmed first, and a null key throws.
QString keyText(const QVariant &value, const QString &keyField)
{
    bool ok = false;
    qlonglong id = 0;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        ok = d == double(qlonglong(d));
        id = qlonglong(d);
    } else if (!value.isNull()) {
        id = value.toString().trimmed().toLongLong(&ok);
    }
    if (!ok)
        throw rpc::RpcError(rpc::RpcError::Kind::Protocol,
                            QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                .arg(rpc::DataSet::displayText(value), keyField));
    return QString::number(id);
}

// Position 0, display columns and nulls never enter an item.
bool enters(const rpc::Column &column, const QVariant &value, int position)
{
    return position > 0 && !column.name.contains(QLatin1String("by_")) && !value.isNull() && value.isValid();
}

} // namespace

// The column's type decides, not the variant's: a wide string O'Neil becomes 'O''Neil', a boolean
// true becomes 1.
QString DeltaSqlLiteral(int fieldType, const QVariant &value)
{
    switch (fieldType) {
    case rpc::ftWideString:
    case rpc::ftAnsiString:
    case rpc::ftBlob:
        return quoted(rpc::DataSet::displayText(value));
    case rpc::ftDate:
    case rpc::ftTimestamp:
        return quoted(stamp(value));
    case rpc::ftBoolean:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return rpc::DataSet::displayText(value);
    }
}

DeltaSqlItems DeltaSqlOf(const rpc::ClientDataSet &dataset, const QString &keyField)
{
    DeltaSqlItems out;
    const QVector<rpc::ClientDataSet::Change> log = dataset.changes();
    // Returns before the key field is looked up, so a dataset without edits passes even when it
    // has no such field.
    if (log.isEmpty())
        return out;
    const int key = dataset.indexOf(keyField);
    if (key < 0)
        throw rpc::RpcError(rpc::RpcError::Kind::Protocol, QStringLiteral("Field '%1' not found").arg(keyField));
    const QVector<rpc::Column> &columns = dataset.columns();
    const QString none = keyField + QStringLiteral("=0");

    for (const rpc::ClientDataSet::Change &change : log) {
        switch (change.kind) {
        case rpc::ClientDataSet::Change::Inserted: {
            QStringList names, values;
            // Names and values grow together, so they pair up by position. With key saleid, a new
            // row with companyname A and qty 2 gives "companyname,qty", "'A',2", "saleid=0", ""
            // and "saleid".
            for (int i = 1; i < columns.size(); ++i) {
                const QVariant v = change.newValues.value(i);
                if (!enters(columns[i], v, i))
                    continue;
                names << columns[i].name;
                values << DeltaSqlLiteral(columns[i].type, v);
            }
            out.insertItems << names.join(QLatin1Char(',')) << values.join(QLatin1Char(',')) << none << QString() << keyField;
            ++out.insertCount;
            break;
        }
        case rpc::ClientDataSet::Change::Modified: {
            // The old key value names the row as it was loaded, even if the edit touched the key
            // field.
            const QString where = keyField + QLatin1Char('=') + keyText(change.oldValues.value(key), keyField);
            // Only the fields the edit changed carry a value in the change.
            QStringList pairs;
            for (int i : change.changedColumns()) {
                const QVariant v = change.newValues.value(i);
                if (!enters(columns[i], v, i))
                    continue;
                pairs << columns[i].name + QLatin1Char('=') + DeltaSqlLiteral(columns[i].type, v);
            }
            // For bill 7 with a changed remark the four strings are "remark='x'", "saleid=7",
            // "saleid=0" and "saleid=7".
            out.updateItems << pairs.join(QLatin1Char(',')) << where << none << where;
            ++out.updateCount;
            break;
        }
        case rpc::ClientDataSet::Change::Deleted:
            out.deleteItems << keyField + QLatin1Char('=') + keyText(change.oldValues.value(key), keyField);
            ++out.deleteCount;
            break;
        }
    }
    return out;
}

void BuildDeltaSql(MultiTableChanges &changes, const rpc::ClientDataSet &dataset, const QString &keyField)
{
    // Must stay ahead of the first append: this call can throw, and the lists would otherwise be
    // left half extended.
    const DeltaSqlItems items = DeltaSqlOf(dataset, keyField);
    // Counts are appended even when they are 0, so the same index means the same table in all
    // three arrays. They are also what divides the items: tables with 2 and 1 updates give 12
    // update strings, the first 8 belonging to the first table.
    changes.insertCounts.append(QString::number(items.insertCount));
    changes.updateCounts.append(QString::number(items.updateCount));
    changes.deleteCounts.append(QString::number(items.deleteCount));
    changes.insertItems += items.insertItems;
    changes.updateItems += items.updateItems;
    changes.deleteItems += items.deleteItems;
    changes.total += items.insertCount + items.updateCount + items.deleteCount;
}
