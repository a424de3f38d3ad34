/*
 * Runs sys::SyncClockFromNtp against a FakeSntpServer on the loopback address, with a
 * RecordingClock where the time would be set. A shaping function given to the server alters its
 * reply, and the call's result together with the number of setClock calls tells an accepted reply
 * from a refused one.
 */
#include "FakeSntpServer.h"
#include "platform/system/Sntp.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kServerTime = 1797465600;   // 2026-12-15 00:00:00 UTC

class RecordingClock : public sys::ClockSetter
{
public:
    bool setClock(sys::WallClock::time_point time) override
    {
        // Recorded before allow is returned, so a refused setting still counts as a call and shows
        // that the reply got as far as the clock.
        set = time;
        ++calls;
        return allow;
    }
    sys::WallClock::time_point set{};
    int calls = 0;
    bool allow = true;
};

std::int64_t secondsOf(sys::WallClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TEST(Sntp, TakesTheServersTimeAndSetsTheClock)
{
    FakeSntpServer server(kServerTime);
    RecordingClock clock;
    ASSERT_TRUE(sys::SyncClockFromNtp(QStringLiteral("127.0.0.1"), server.port(), 5000, clock));
    EXPECT_EQ(clock.calls, 1);
    // The server's time plus half a loopback round trip, which the time-out
    // bounds however busy the machine; this computer's own clock is far off.
    EXPECT_NEAR(double(secondsOf(clock.set)), double(kServerTime), 5.0);
}

TEST(Sntp, AClockThatCannotBeSetIsAFailure)
{
    FakeSntpServer server(kServerTime);
    RecordingClock clock;
    clock.allow = false;
    EXPECT_FALSE(sys::SyncClockFromNtp(QStringLiteral("127.0.0.1"), server.port(), 5000, clock));
    EXPECT_EQ(clock.calls, 1);
}

// Replies that must never set the clock.
TEST(Sntp, RefusesRepliesThatDoNotAnswerOurRequestOrMakeNoSense)
{
    // Byte 0 holds the leap indicator in its top two bits, then three bits of version and three of
    // mode: (4 << 3) | 3 is 0x23, version 4 from a client, where a server answers with mode 4.
    const struct {
        const char *what;
        std::function<void(FakeSntpServer::Packet &)> shape;
    } cases[] = {
        {"client mode", [](FakeSntpServer::Packet &p) { p[0] = (4 << 3) | 3; }},
        {"leap alarm: not synchronised", [](FakeSntpServer::Packet &p) { p[0] = (3 << 6) | (4 << 3) | 4; }},
        {"stratum 0 (kiss of death)", [](FakeSntpServer::Packet &p) { p[1] = 0; }},
        {"zero transmit time", [](FakeSntpServer::Packet &p) { FakeSntpServer::put(p.data() + 40, 0); }},
        {"transmit time before 2020", [](FakeSntpServer::Packet &p) {
             // NTP counts seconds from 1900, 2208988800 more than Unix time; 946684800 is the
             // start of 2000. The shift puts the sum in the seconds half and leaves the fraction
             // zero.
             FakeSntpServer::put(p.data() + 40, (std::uint64_t(946684800) + 2208988800ULL) << 32);
         }},
    };
    for (const auto &c : cases) {
        FakeSntpServer server(kServerTime, c.shape);
        RecordingClock clock;
        EXPECT_FALSE(sys::SyncClockFromNtp(QStringLiteral("127.0.0.1"), server.port(), 3000, clock)) << c.what;
        EXPECT_EQ(clock.calls, 0) << c.what;
    }
}

TEST(Sntp, AReplyToSomebodyElsesRequestIsIgnoredUntilTheTimeOut)
{
    // Byte 24 starts the originate timestamp, which echoes the request's transmit time, so
    // flipping it breaks the match.
    FakeSntpServer server(kServerTime, [](FakeSntpServer::Packet &p) { p[24] ^= 0xff; });
    RecordingClock clock;
    // Time enough for the reply to come even on a loaded machine: it must
    // have been there to be ignored.
    EXPECT_FALSE(sys::SyncClockFromNtp(QStringLiteral("127.0.0.1"), server.port(), 3000, clock));
    EXPECT_TRUE(server.answered());
    EXPECT_EQ(clock.calls, 0);
}

TEST(Sntp, NoServerOrNoHostFails)
{
    RecordingClock clock;
    int unused = 0;
    {
        FakeSntpServer silent(kServerTime);
        unused = silent.port();
    }
    EXPECT_FALSE(sys::SyncClockFromNtp(QStringLiteral("127.0.0.1"), unused, 300, clock));
    EXPECT_FALSE(sys::SyncClockFromNtp(QString(), 123, 300, clock));
    EXPECT_EQ(clock.calls, 0);
}

} // namespace
