// A write-ahead log that a long read let grow is cut back once the writes
// pause, and the file keeps every row through it.
#include "SqliteDb.h"
#include "WalCheckpointer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(WalCheckpointerTest, ALogGrownBehindAReadIsCutBackOnceTheWritesPause)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.db"));
    const auto logBytes = [&] { return QFileInfo(path + QStringLiteral("-wal")).size(); };
    {
        SqliteDb setUp(path, SqliteDb::Mode::ReadWrite);
        setUp.exec(QStringLiteral("pragma journal_mode=wal; create table t (n integer, b blob)"));
    }
    auto turn = std::make_shared<WriteTurn>();
    WalCheckpointer checkpointer(path, turn);
    SqliteDb writer(path, SqliteDb::Mode::ReadWrite);
    writer.exec(QStringLiteral("pragma synchronous=normal"));
    writer.shareWriteTurn(turn);
    writer.onLogGrowth([&](int pages) { return checkpointer.committed(pages); });
    // Ten rows of about a page each a commit.
    auto write = [&](int from, int count) {
        for (int n = from; n < from + count; n += 10) {
            writer.beginWrite();
            for (int row = n; row < n + 10; ++row) {
                SqliteStatement insert = writer.prepare(QStringLiteral("insert into t values (?, zeroblob(4000))"));
                insert.bind(1, row);
                insert.run();
            }
            writer.commitWrite();
        }
    };

    // A read that keeps its snapshot: nothing it may still need is written over.
    SqliteDb reader(path, SqliteDb::Mode::ReadOnly);
    reader.exec(QStringLiteral("begin"));
    EXPECT_EQ(reader.scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
    write(0, 20000);
    EXPECT_GT(logBytes(), 2 * WalCheckpointer::keptLogBytes());
    reader.exec(QStringLiteral("commit"));

    // The writes go on a while after the read, then stop.
    write(20000, 2000);
    qint64 bytes = logBytes();
    for (const auto giveUp = Clock::now() + std::chrono::seconds(60);
         bytes > WalCheckpointer::keptLogBytes() && Clock::now() < giveUp; bytes = logBytes())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(bytes, WalCheckpointer::keptLogBytes());
    EXPECT_FALSE(checkpointer.failed());

    // The log is written again from its start, and the file holds every row.
    write(22000, 10);
    SqliteDb check(path, SqliteDb::Mode::ReadOnly);
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from t")).toInt(), 22010);
    EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from t where length(b) = 4000")).toInt(), 22010);
}

} // namespace
