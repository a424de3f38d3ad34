/*
 * Checks the wait hint, the progress window, the shared icon holder and the about box. The hint
 * and progress windows are plain locals that register themselves as the current instance, which
 * the free functions and scope objects then work on, so a test builds its window before it uses
 * them. While a hint or a progress run is showing, BusyGuard reports a call under way; the tests
 * check that it is released and that texts and bar return to their defaults.
 */
#include "core/BusyGuard.h"
#include "core/SessionState.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/SharedIcons.h"
#include "core/ui/AboutDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

TEST(PleaseWait, ShowsTheDefaultTextUnlessGivenOneAndRestoresItAfterwards)
{
    BusyWindow hint;
    EXPECT_EQ(BusyWindow::instance(), &hint);
    EXPECT_EQ(hint.m_textLabel->text(), QStringLiteral("正在加载数据，请稍候......"));
    EXPECT_TRUE(hint.windowFlags().testFlag(Qt::FramelessWindowHint));

    ShowWaitHint(QStringLiteral("正在保存数据......"));
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.m_textLabel->text(), QStringLiteral("正在保存数据......"));
    HideWaitHint();
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(hint.m_textLabel->text(), BusyWindow::defaultText());

    {
        // The scope shows the hint when built and hides it when destroyed, so the inner braces
        // decide when it goes. Without a text it must show the default, not what the previous call
        // left behind.
        WaitHintScope scope;
        EXPECT_TRUE(hint.isVisible());
        EXPECT_EQ(hint.m_textLabel->text(), BusyWindow::defaultText());
    }
    EXPECT_FALSE(hint.isVisible());
}

TEST(PleaseWait, WithoutTheWindowTheProtocolDoesNothing)
{
    // Holds only if windows built by earlier tests cleared the instance when they were destroyed.
    // With no window the scope has nothing to show and must not take the guard either.
    ASSERT_EQ(BusyWindow::instance(), nullptr);
    WaitHintScope scope(QStringLiteral("x"));
    EXPECT_FALSE(BusyGuard::active());
}

// The window lets queued events through to paint; a timer that fires then
// must find the call under way and keep out of the proxy.
TEST(PleaseWait, TimersFiringWhileItPaintsSeeACallUnderWay)
{
    BusyWindow hint;
    int turns = 0;
    int busyTurns = 0;
    QTimer timer;
    // An interval of 0 makes the timer due whenever events are processed. The test runs no event
    // loop of its own, so the callback can run only from inside the hint's calls.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++turns;
        busyTurns += BusyGuard::active() ? 1 : 0;
    });
    timer.start();
    hint.showHint();
    EXPECT_TRUE(BusyGuard::active());
    hint.hideHint();
    EXPECT_FALSE(BusyGuard::active());
    // Equal counts mean that no turn found the guard free. The check that follows is needed
    // because 0 == 0 would also pass if the timer had never fired.
    EXPECT_EQ(turns, busyTurns);
    EXPECT_GT(turns, 0);
    // A second show without a hide keeps one guard only.
    hint.showHint();
    hint.showHint();
    // One hide has to undo both shows; if shows were counted, the guard would still be held here.
    hint.hideHint();
    EXPECT_FALSE(BusyGuard::active());
}

TEST(Progress, RunsFromZeroAndIsResetAfterEveryUse)
{
    ProgressWindow progress;
    EXPECT_EQ(ProgressWindow::instance(), &progress);
    EXPECT_EQ(progress.m_textLabel->text(), QStringLiteral("正在处理数据，请稍候......"));
    {
        ProgressScope run(3, QStringLiteral("正在导出数据......"));
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(BusyGuard::active());
        EXPECT_EQ(progress.m_progressBar->minimum(), 0);
        EXPECT_EQ(progress.m_progressBar->maximum(), 3);
        EXPECT_EQ(progress.m_progressBar->value(), 0);
        for (int i = 1; i <= 3; ++i) {
            run.step();
            EXPECT_EQ(progress.m_progressBar->value(), i);
        }
        // A fourth step on a run of 3 stays at 3, so stepping too often does not push the value
        // past the maximum.
        run.step();
        EXPECT_EQ(progress.m_progressBar->value(), 3);
    }
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(BusyGuard::active());
    EXPECT_EQ(progress.m_progressBar->value(), 0);
    EXPECT_EQ(progress.m_textLabel->text(), ProgressWindow::defaultText());

    // Zero items: the bar never moves, and the next run starts at 0 again.
    progress.start(0);
    EXPECT_EQ(progress.m_progressBar->value(), 0);
    progress.finish();
    EXPECT_EQ(progress.m_progressBar->value(), 0);
    progress.start(5);
    EXPECT_EQ(progress.m_progressBar->value(), 0);
    EXPECT_EQ(progress.m_progressBar->maximum(), 5);
    progress.finish();
}

TEST(SharedIcons, HoldsTheSharedImagesAnd20PixelRows)
{
    SharedIcons holder;
    EXPECT_EQ(SharedIcons::instance(), &holder);
    ASSERT_EQ(holder.folderIcons().size(), 2);
    EXPECT_FALSE(holder.folderIcons()[0].pixmap(16, 16).isNull());
    ASSERT_EQ(holder.billStateIcons().size(), 4);
    EXPECT_FALSE(holder.billStateIcon(3).isNull());
    // Four images give the valid indexes 0 to 3. The values just outside, -1 and 4, yield a null
    // icon instead of reading beyond the list.
    EXPECT_TRUE(holder.billStateIcon(-1).isNull());
    EXPECT_TRUE(holder.billStateIcon(4).isNull());
    EXPECT_EQ(holder.gridIconSize(), QSize(20, 20));

    QTreeWidget list;
    list.setColumnCount(1);
    auto *row = new QTreeWidgetItem(&list, QStringList{QStringLiteral("无图标")});
    QFont small = list.font();
    // Text 9 pixels high and a row without an icon would not fill 20 pixels by themselves, so the
    // height checked below has to come from useBasicGrid20().
    small.setPixelSize(9);
    list.setFont(small);
    holder.useBasicGrid20(&list);
    list.show();
    EXPECT_EQ(list.iconSize(), QSize(20, 20));
    EXPECT_GE(list.visualItemRect(row).height(), 20);
}

TEST(About, ShowsFileVersionAndClientBuild)
{
    EXPECT_EQ(AboutDialog::versionText(), QStringLiteral("26.0.6498.35721(Build2017101601)"));
    AboutDialog about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于..."));
    EXPECT_EQ(about.size(), QSize(534, 355));
    about.show();
    EXPECT_EQ(about.m_versionLabel->text(), AboutDialog::versionText());
    EXPECT_EQ(about.m_websiteLabel->toolTip(), QStringLiteral("访问官方网站"));
    EXPECT_EQ(about.m_websiteLabel->cursor().shape(), Qt::PointingHandCursor);
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
