/*
 * Tests when the idle lock falls due and how the idle time is counted, using a hand-driven clock
 * instead of waiting.
 */
#include "core/IdleClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <gtest/gtest.h>

namespace {

TEST(IdleLockRule, DueOnceTheWholeSecondsReachTheMinutes)
{
    struct Case {
        qint64 idleMs;
        int minutes;
        bool due;
    };
    // Only whole seconds count: 59'999 ms is 59 s and not yet a minute. Zero or negative minutes
    // switch the lock off.
    const std::vector<Case> cases{
        {59'999, 1, false}, {60'000, 1, true},  {3'600'000, 0, false}, {3'600'000, -1, false},
        {599'999, 10, false}, {600'000, 10, true}, {0, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IdleLockDue(c.idleMs, c.minutes), c.due) << c.idleMs << " ms, " << c.minutes << " min";
}

TEST(InputIdleClockTest, InputToTheProgramRestartsTheCount)
{
    qint64 now = 1000;
    InputIdleClock clock([&now] { return now; });
    now += 45'000;
    EXPECT_EQ(clock.idleMs(), 45'000);

    // The clock is never told about this object, so it must notice input sent to any object.
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_EQ(clock.idleMs(), 0);

    now += 5'000;
    QEvent other(QEvent::User);   // not input: the count goes on
    QCoreApplication::sendEvent(&target, &other);
    EXPECT_EQ(clock.idleMs(), 5'000);
}

} // namespace
