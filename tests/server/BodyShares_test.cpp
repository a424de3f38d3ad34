// The bodies' allowance among bodies arriving side by side: a body that finds
// it spent takes room back from the younger ones still arriving, never from
// a body read whole, and never past the bounds.
#include "Ledger.h"
#include "ServerLimits.h"

#include <gtest/gtest.h>

namespace {

using httpconn::Ledger;
using httpconn::LedgerShare;

class BodySharesTest : public ::testing::Test
{
protected:
    static constexpr qint64 kMB = 1024 * 1024;
    void SetUp() override
    {
        m_saved = ServerLimits::current();
        // 16 MB of bodies in all, 8 MB an address, no small bodies' reserve.
        ServerLimits::current().requestBytes = kMB;
        ServerLimits::current().smallBodyBytes = 0;
    }
    void TearDown() override { ServerLimits::current() = m_saved; }
    qint64 held() const { return ledger.held(Ledger::Kind::Bodies); }

    Ledger ledger;

private:
    ServerLimits m_saved;
};

TEST_F(BodySharesTest, AnOlderBodyTakesRoomBackFromTheYoungestStillArriving)
{
    LedgerShare a(ledger, Ledger::Kind::Bodies, "10.0.0.1"), b(ledger, Ledger::Kind::Bodies, "10.0.0.2"),
        c(ledger, Ledger::Kind::Bodies, "10.0.0.3"), d(ledger, Ledger::Kind::Bodies, "10.0.0.4");
    ASSERT_TRUE(a.take(3 * kMB));
    ASSERT_TRUE(b.take(6 * kMB));
    ASSERT_TRUE(c.take(7 * kMB));
    EXPECT_EQ(held(), 16 * kMB);
    // The youngest gives way to the oldest, and is refused from then on.
    EXPECT_TRUE(a.take(3 * kMB));
    EXPECT_EQ(held(), 12 * kMB);
    EXPECT_FALSE(c.take(1));
    // A body read whole is in use: nothing is taken back from it, and a
    // younger body takes nothing back from older ones.
    b.whole();
    EXPECT_FALSE(d.take(5 * kMB));
    EXPECT_TRUE(d.take(2 * kMB));
    EXPECT_TRUE(a.take(2 * kMB));
    EXPECT_EQ(held(), 16 * kMB);
    // Past its address's share a body takes nothing back from other addresses.
    EXPECT_FALSE(a.take(kMB));
    EXPECT_EQ(held(), 16 * kMB);
    for (LedgerShare *s : {&a, &b, &c, &d})
        s->release();
    EXPECT_EQ(held(), 0);
}

TEST_F(BodySharesTest, AtTheAddresssBoundOnlyItsOwnYoungerBodiesGiveWay)
{
    LedgerShare older(ledger, Ledger::Kind::Bodies, "10.0.0.1"), other(ledger, Ledger::Kind::Bodies, "10.0.0.2"),
        younger(ledger, Ledger::Kind::Bodies, "10.0.0.1");
    ASSERT_TRUE(older.take(4 * kMB));
    ASSERT_TRUE(other.take(2 * kMB));
    ASSERT_TRUE(younger.take(4 * kMB));
    // The address holds its 8 MB: the other address's body is not touched.
    EXPECT_TRUE(older.take(3 * kMB));
    EXPECT_EQ(held(), 9 * kMB);
    EXPECT_TRUE(other.take(kMB));
    EXPECT_FALSE(younger.take(1));
    EXPECT_FALSE(older.take(2 * kMB));
    EXPECT_EQ(held(), 10 * kMB);
}

}   // namespace
