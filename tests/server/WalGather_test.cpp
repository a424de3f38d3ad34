// A writer's log frames gather in memory and go out a commit at a time. What
// must hold whatever a transaction is like: once a commit returns, its frames
// are on the file (a copy of the files, as a crash would leave them, holds
// it), another connection sees it at once, and a transaction too big for the
// cache, or one that undoes part of itself after its pages went out, leaves
// on the file exactly what it committed.

#include "SqliteDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

struct Shape {
    const char *name;
    int rows;         // inserted per transaction
    int blobBytes;    // each row's payload
    int cachePages;   // the writer's page cache; small ones spill mid-transaction
    bool undoHalf;    // a savepoint undone after half the rows went in
};

class WalGatherTest : public ::testing::TestWithParam<Shape>
{
protected:
    // The rows and their payloads' total as a fresh connection finds them in a
    // copy of the database and its log, as a crash right now would leave them.
    static std::pair<qint64, qint64> afterCrash(const QString &dir, const QString &db, int copy)
    {
        const QString to = QStringLiteral("%1/copy%2.db").arg(dir).arg(copy);
        EXPECT_TRUE(QFile::copy(db, to));
        EXPECT_TRUE(QFile::copy(db + QStringLiteral("-wal"), to + QStringLiteral("-wal")));
        sqlite3 *c = nullptr;
        EXPECT_EQ(sqlite3_open_v2(to.toUtf8().constData(), &c, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        std::pair<qint64, qint64> seen{-1, -1};
        if (sqlite3_prepare_v2(c, "select count(*), coalesce(sum(length(payload) + n), 0) from t", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            seen = {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
        sqlite3_finalize(st);
        sqlite3_close(c);
        return seen;
    }
};

TEST_P(WalGatherTest, EachCommitIsOnTheFileAndSeenWhenItReturns)
{
    const Shape shape = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gather.db"));
    SqliteDb writer(path, SqliteDb::Mode::ReadWrite);
    writer.exec(QStringLiteral("pragma journal_mode=wal; pragma synchronous=normal; pragma cache_size=%1; "
                               "create table t (id integer primary key, n integer, payload blob);")
                    .arg(shape.cachePages));
    SqliteDb reader(path, SqliteDb::Mode::ReadOnly);

    qint64 rows = 0, total = 0;
    for (int tx = 0; tx < 4; ++tx) {
        writer.beginWrite();
        SqliteStatement insert = writer.prepare(QStringLiteral("insert into t (n, payload) values (?, randomblob(?))"));
        auto put = [&](int count, bool kept) {
            for (int i = 0; i < count; ++i) {
                insert.bindAll({i, shape.blobBytes});
                insert.run();
                sqlite3_reset(insert.handle());
                if (kept) {
                    ++rows;
                    total += i + shape.blobBytes;
                }
            }
        };
        if (shape.undoHalf) {
            put(shape.rows / 2, true);
            writer.exec(QStringLiteral("savepoint half"));
            put(shape.rows, false);
            writer.exec(QStringLiteral("rollback to half; release half"));
            put(shape.rows - shape.rows / 2, true);
        } else {
            put(shape.rows, true);
        }
        writer.commitWrite();

        const auto seen =
            reader.scalar(QStringLiteral("select count(*) || ',' || coalesce(sum(length(payload) + n), 0) from t"));
        EXPECT_EQ(seen.toString(), QStringLiteral("%1,%2").arg(rows).arg(total)) << "transaction " << tx;
        EXPECT_EQ(afterCrash(dir.path(), path, tx), std::make_pair(rows, total)) << "transaction " << tx;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WalGatherTest,
    ::testing::Values(Shape{"OneRow", 1, 10, 2000, false}, Shape{"ASavesWorth", 9, 200, 2000, false},
                      // Past the gathering bound and SQLite's 128 KiB single write, within the cache.
                      Shape{"Large", 600, 1000, 2000, false},
                      // Spilled to the log mid-transaction, then part of it undone.
                      Shape{"SpilledAndUndone", 400, 3000, 20, true},
                      Shape{"UndoneWithinTheCache", 30, 100, 2000, true}),
    [](const auto &info) { return std::string(info.param.name); });

}   // namespace
