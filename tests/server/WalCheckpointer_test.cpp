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

class WalCheckpointerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        path = m_dir.filePath(QStringLiteral("log.db"));
        SqliteDb setUp(path, SqliteDb::Mode::ReadWrite);
        setUp.exec(QStringLiteral("pragma journal_mode=wal; create table t (n integer, b blob)"));
    }

    // A checkpointer and a writer that tells it of its commits.
    void open()
    {
        checkpointer = std::make_unique<WalCheckpointer>(path, turn);
        writer = SqliteDb(path, SqliteDb::Mode::ReadWrite);
        writer.exec(QStringLiteral("pragma synchronous=normal"));
        writer.shareWriteTurn(turn);
        writer.onLogGrowth([c = checkpointer.get()](int pages) { return c->committed(pages); });
    }

    qint64 logBytes() const { return QFileInfo(path + QStringLiteral("-wal")).size(); }

    // Ten rows of about a page each a commit.
    void write(int from, int count)
    {
        for (int n = from; n < from + count; n += 10) {
            writer.beginWrite();
            for (int row = n; row < n + 10; ++row) {
                SqliteStatement insert = writer.prepare(QStringLiteral("insert into t values (?, zeroblob(4000))"));
                insert.bind(1, row);
                insert.run();
            }
            writer.commitWrite();
        }
    }

    // Twenty thousand pages behind a read that keeps its snapshot, so that
    // nothing it may still need is written over; then the read ends.
    void growBehindARead()
    {
        SqliteDb reader(path, SqliteDb::Mode::ReadOnly);
        reader.exec(QStringLiteral("begin"));
        EXPECT_EQ(reader.scalar(QStringLiteral("select count(*) from t")).toInt(), 0);
        write(0, 20000);
        EXPECT_GT(logBytes(), 2 * WalCheckpointer::keptLogBytes());
        reader.exec(QStringLiteral("commit"));
    }

    int rows() const
    {
        SqliteDb check(path, SqliteDb::Mode::ReadOnly);
        EXPECT_EQ(check.scalar(QStringLiteral("select count(*) from t where length(b) <> 4000")).toInt(), 0);
        return check.scalar(QStringLiteral("select count(*) from t")).toInt();
    }

    QTemporaryDir m_dir;
    QString path;
    std::shared_ptr<WriteTurn> turn = std::make_shared<WriteTurn>();
    std::unique_ptr<WalCheckpointer> checkpointer;
    SqliteDb writer;
};

TEST_F(WalCheckpointerTest, ALogGrownBehindAReadIsCutBackOnceTheWritesPause)
{
    open();
    growBehindARead();
    // The writes go on a while after the read, then stop.
    write(20000, 2000);
    qint64 bytes = logBytes();
    for (const auto giveUp = Clock::now() + std::chrono::seconds(60);
         bytes > WalCheckpointer::keptLogBytes() && Clock::now() < giveUp; bytes = logBytes())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(bytes, WalCheckpointer::keptLogBytes());
    EXPECT_FALSE(checkpointer->failed());

    // The log is written again from its start, and the file holds every row.
    write(22000, 10);
    EXPECT_EQ(rows(), 22010);
}

// With its checkpointer stopped, the commits copy the log themselves, and
// the one that starts it over cuts its file back.
TEST_F(WalCheckpointerTest, WithTheCheckpointerStoppedTheCommitsCutTheLogBack)
{
    qputenv("LANLI_TEST_CHECKPOINTER_FAULT", "0");
    open();
    qunsetenv("LANLI_TEST_CHECKPOINTER_FAULT");
    for (const auto giveUp = Clock::now() + std::chrono::seconds(30); !checkpointer->failed() && Clock::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(checkpointer->failed());
    growBehindARead();
    write(20000, 2000);
    EXPECT_LE(logBytes(), SqliteDb::cutLogBytes());
    EXPECT_EQ(rows(), 22000);
}

} // namespace
