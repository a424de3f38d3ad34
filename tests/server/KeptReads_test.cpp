// What a connection keeps of its reads lasts while the file stays as it was
// read: another connection's commit, or a row this one writes to a table
// watched, forgets it; rows of other tables and another connection's
// transaction undone leave it; only reads of what commits are kept; and
// requests cannot make it grow without bound.

#include "KeptReads.h"
#include "SqliteDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class KeptReadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.db"));
        kept = SqliteDb(path, SqliteDb::Mode::ReadWrite);
        kept.exec(QStringLiteral("pragma journal_mode=wal; create table watched (x); create table other (x);"));
        kept.keepReadsOf({"watched"});
        other = SqliteDb(path, SqliteDb::Mode::ReadWrite);
    }

    // Keeps a value inside a write transaction of its own, as a save does.
    void keepOne()
    {
        kept.beginWrite();
        ASSERT_NE(kept.keptReads(), nullptr);
        kept.keptReads()->keep(KeptReads::Staff, QStringLiteral("1"), 7);
        kept.commitWrite();
    }
    // Whether the value is still kept in the next write transaction.
    bool stillKept(const QString &key = QStringLiteral("1"))
    {
        kept.beginWrite();
        const bool found = kept.keptReads()->find<int>(KeptReads::Staff, key) != nullptr;
        kept.commitWrite();
        return found;
    }

    QTemporaryDir dir;
    SqliteDb kept, other;
};

TEST_F(KeptReadsTest, OnlyInsideAWriteTransaction)
{
    EXPECT_EQ(kept.keptReads(), nullptr);
    kept.beginWrite();
    EXPECT_NE(kept.keptReads(), nullptr);
    kept.rollbackWrite();
    EXPECT_EQ(kept.keptReads(), nullptr);
    EXPECT_EQ(other.keptReads(), nullptr);
}

TEST_F(KeptReadsTest, WhatChangesTheFileForgetsAndWhatDoesNotKeeps)
{
    // A row written to a table in a write transaction of its own, kept or undone.
    enum class Who { Nobody, Kept, Other };
    const struct {
        const char *what;
        Who writer;
        const char *table;
        bool commits;
        bool keeps;
    } cases[] = {
        {"nothing", Who::Nobody, "", true, true},
        {"its own row of another table", Who::Kept, "other", true, true},
        {"its own row of the table watched", Who::Kept, "watched", true, false},
        {"its own row of the table watched, undone", Who::Kept, "watched", false, false},
        {"another connection's commit, of any table", Who::Other, "other", true, false},
        {"another connection's transaction undone", Who::Other, "watched", false, true},
    };
    for (const auto &c : cases) {
        keepOne();
        if (c.writer != Who::Nobody) {
            SqliteDb &db = c.writer == Who::Kept ? kept : other;
            db.beginWrite();
            db.exec(QStringLiteral("insert into %1 values (1)").arg(QLatin1String(c.table)));
            if (c.commits)
                db.commitWrite();
            else
                db.rollbackWrite();
        }
        EXPECT_EQ(stillKept(), c.keeps) << c.what;
    }
}

// What a transaction read is kept for the next only once it commits: one
// undone, or the part of it that read, may have read its own writes.
TEST_F(KeptReadsTest, OnlyTheReadsOfWhatCommitsAreKept)
{
    enum class End { Commits, RollsBack, PartUndone, PartKept };
    const struct {
        const char *what;
        End end;
        bool keeps;
    } cases[] = {
        {"the transaction commits", End::Commits, true},
        {"the transaction is rolled back", End::RollsBack, false},
        {"the part that read is undone, the rest committed", End::PartUndone, false},
        {"the part that read is kept and committed", End::PartKept, true},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.what);
        kept.beginWrite();
        const bool inPart = c.end == End::PartUndone || c.end == End::PartKept;
        if (inPart) {
            kept.beginPart();
            kept.keepPart();
            kept.beginPart();
        }
        kept.keptReads()->keep(KeptReads::Staff, key, 7);
        if (c.end == End::PartUndone)
            kept.undoPart();
        else if (c.end == End::PartKept)
            kept.keepPart();
        if (c.end == End::RollsBack)
            kept.rollbackWrite();
        else
            kept.commitWrite();
        EXPECT_EQ(stillKept(key), c.keeps) << c.what;
    }
}

TEST_F(KeptReadsTest, KeysFromRequestsStayBounded)
{
    kept.beginWrite();
    KeptReads &k = *kept.keptReads();
    const QString tooLong(KeptReads::mostKeyLength() + 1, QLatin1Char('x'));
    k.keep(KeptReads::Numbering, tooLong, 1);
    EXPECT_EQ(k.find<int>(KeptReads::Numbering, tooLong), nullptr);
    for (int i = 0; i < 3 * KeptReads::mostValues(); ++i)
        k.keep(KeptReads::Numbering, QString::number(i), i);
    // The last one kept is there; most of the earlier ones are not.
    ASSERT_NE(k.find<int>(KeptReads::Numbering, QString::number(3 * KeptReads::mostValues() - 1)), nullptr);
    int found = 0;
    for (int i = 0; i < 3 * KeptReads::mostValues(); ++i)
        found += k.find<int>(KeptReads::Numbering, QString::number(i)) ? 1 : 0;
    EXPECT_LE(found, KeptReads::mostValues());
    // A kind is a key of its own.
    EXPECT_EQ(k.find<int>(KeptReads::Staff, QString::number(3 * KeptReads::mostValues() - 1)), nullptr);
    kept.rollbackWrite();
}

} // namespace
