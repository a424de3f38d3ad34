/*
 * Compares the stored code of each row with the one PinyinCode makes from its name, and writes
 * only the differences. Both entry points share writeCodes and differ in the rows they select: the
 * whole table, or single keys that lack a code but have a name.
 */
#include "NameCodes.h"

#include "SqliteDb.h"
#include "core/pinyin/Pinyin.h"

#include <QPair>
#include <sqlite3.h>

namespace {

// The rows st gives as (key, name, code) whose code is not their name's
// initials get them.
void writeCodes(SqliteDb &db, const QString &table, const QString &key, SqliteStatement &st)
{
    // The select is read to its end before the first update, so no row changes while the select
    // still walks the same table.
    QVector<QPair<qint64, QString>> changed;
    while (st.step()) {
        const QString code = PinyinCode(st.text(1));
        if (code != st.text(2))
            changed.append({st.integer(0), code});
    }
    SqliteStatement update = db.prepare(QStringLiteral("update %1 set namecode = ? where %2 = ?").arg(table, key));
    for (const auto &[id, code] : changed) {
        sqlite3_reset(update.handle());
        update.bindAll({code, id});
        update.run();
    }
}

} // namespace

void NameCodes::refresh(SqliteDb &db, const QString &table, const QString &key)
{
    SqliteStatement rows = db.prepare(QStringLiteral("select %1, ifnull(name, ''), ifnull(namecode, '') from %2").arg(key, table));
    writeCodes(db, table, key, rows);
}

void NameCodes::fillMissing(SqliteDb &db, const QString &table, const QString &key, const QVector<qint64> &keys)
{
    SqliteStatement row = db.prepare(QStringLiteral(
        "select %1, name, namecode from %2 where %1 = ? and trim(ifnull(namecode, '')) = '' and trim(ifnull(name, '')) <> ''")
                                         .arg(key, table));
    for (qint64 id : keys) {
        // SQLite refuses to bind a statement that has been stepped until it is reset.
        sqlite3_reset(row.handle());
        row.bind(1, id);
        writeCodes(db, table, key, row);
    }
}
