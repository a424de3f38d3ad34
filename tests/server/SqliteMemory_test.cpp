// SQLite's memory routines of the server: blocks of the sizes SQLite asks
// for, contents kept across a resize, small blocks kept per thread within
// their bound, and nothing kept once a thread has ended.

#include "SqliteMemory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const sqlite3_mem_methods &m() { return sqlitememory::methods(); }

void *take(int n) { return m().xMalloc(m().xRoundup(n)); }

void fill(void *p, int n, unsigned char seed)
{
    auto *b = static_cast<unsigned char *>(p);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i);
}

bool holds(const void *p, int n, unsigned char seed)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (int i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

TEST(SqliteMemoryTest, ABlockHasTheRoundedSizeAndSqlitesAlignment)
{
    for (const int n : {1, 7, 8, 15, 16, 17, 100, 1023, 1024, 1025, 4096 + 200, 300000}) {
        SCOPED_TRACE(n);
        const int rounded = m().xRoundup(n);
        EXPECT_GE(rounded, n);
        void *p = m().xMalloc(rounded);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(m().xSize(p), rounded);
        fill(p, rounded, 3);
        EXPECT_TRUE(holds(p, rounded, 3));
        m().xFree(p);
    }
    EXPECT_EQ(m().xSize(nullptr), 0);
    m().xFree(nullptr);
}

TEST(SqliteMemoryTest, AResizeKeepsWhatTheSmallerOfTheTwoSizesHeld)
{
    const std::vector<std::pair<int, int>> cases{{10, 100}, {100, 10}, {16, 16}, {500, 5000}, {5000, 50000},
                                                 {50000, 5000}, {5000, 100}, {1024, 1025}, {1025, 1024}};
    for (const auto &[from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        void *p = take(from);
        fill(p, from, 11);
        void *q = m().xRealloc(p, m().xRoundup(to));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(m().xSize(q), m().xRoundup(to));
        EXPECT_TRUE(holds(q, std::min(from, to), 11));
        m().xFree(q);
    }
    void *fresh = m().xRealloc(nullptr, 64);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(m().xSize(fresh), 64);
    m().xFree(fresh);
}

TEST(SqliteMemoryTest, AThreadKeepsSmallBlocksWithinItsBound)
{
    std::thread([] {
        EXPECT_EQ(sqlitememory::keptByThisThread(), 0u);
        // More small blocks than the bound takes, and some too large to keep.
        std::vector<void *> blocks;
        for (int i = 0; i < 4000; ++i)
            blocks.push_back(take(16 + (i % 64) * 16));
        for (int i = 0; i < 20; ++i)
            blocks.push_back(take(int(sqlitememory::largestKept()) + 1 + i));
        for (void *p : blocks)
            m().xFree(p);
        EXPECT_GT(sqlitememory::keptByThisThread(), 0u);
        EXPECT_LE(sqlitememory::keptByThisThread(), sqlitememory::keptBytes());
        // A block of a size kept is given from what the thread keeps.
        const std::size_t before = sqlitememory::keptByThisThread();
        void *again = take(32);
        EXPECT_EQ(sqlitememory::keptByThisThread(), before - 32);
        m().xFree(again);
        EXPECT_EQ(sqlitememory::keptByThisThread(), before);
    }).join();
}

// What SQLite frees on a thread after the thread's blocks were given back
// (a connection kept by a thread-local object that ends later) goes
// straight back, rather than to a list nobody gives back any more.
struct FreesAtThreadEnd {
    void *block = nullptr;
    std::size_t *keptAfter = nullptr;
    ~FreesAtThreadEnd()
    {
        m().xFree(block);
        *keptAfter = sqlitememory::keptByThisThread();
    }
};

TEST(SqliteMemoryTest, ABlockFreedAfterTheThreadsEndGoesStraightBack)
{
    std::size_t keptAfter = 1;
    std::thread([&] {
        // Made before the thread keeps its first block, so ended after it.
        thread_local FreesAtThreadEnd late;
        late.block = take(48);
        late.keptAfter = &keptAfter;
        m().xFree(take(48));
        EXPECT_EQ(sqlitememory::keptByThisThread(), 48u);
    }).join();
    EXPECT_EQ(keptAfter, 0u);
}

TEST(SqliteMemoryTest, BlocksTakenOnOneThreadMayBeFreedOnAnother)
{
    std::vector<void *> blocks;
    std::thread([&] {
        for (int i = 0; i < 500; ++i) {
            blocks.push_back(take(8 + i));
            fill(blocks.back(), 8 + i, 5);
        }
    }).join();
    std::thread([&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_TRUE(holds(blocks[i], int(8 + i), 5));
            m().xFree(blocks[i]);
        }
        // Taken again here, from what this thread now keeps.
        for (int i = 0; i < 500; ++i)
            m().xFree(take(8 + i));
        EXPECT_LE(sqlitememory::keptByThisThread(), sqlitememory::keptBytes());
    }).join();
}

} // namespace
