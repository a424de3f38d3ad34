/*
 * Tests the main window as a host for child forms: an MDI area, a tab bar that mirrors it, two
 * timers, status panels and the exit sequence. Children are opened through OpenChild with a
 * caption and a factory, and the caption ties a child to its tab, whose text carries six trailing
 * blanks except for the bill entry. The fixture shows a real window, so the first-show steps have
 * run before a test body starts, and its handlers count heartbeats, idle checks and questions.
 * Closed children go by deferred deletion, so tests deliver those events before checking that a
 * widget is gone. A second fixture adds a program folder on disk to follow what an exit cleans up.
 */
#include "core/BusyGuard.h"
#include "core/SessionState.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MdiChildForm.h"
#include "core/ui/BusyWindow.h"
#include "core/ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

const QString kQuery = QStringLiteral("单据查询");
const QString kCustomers = QStringLiteral("客户目录");
const QString kStaff = QStringLiteral("员工目录");

// Records the order in which children close.
QStringList closedOrder;

// Notes its caption before the base class handles the event, so closedOrder holds the sequence in
// which close events arrive. A child destroyed without a close event leaves no entry.
class RecordingChild : public MdiChildForm
{
public:
    using MdiChildForm::MdiChildForm;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        closedOrder.append(caption());
        MdiChildForm::closeEvent(event);
    }
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list lives at file scope, outside the fixture, so entries of the previous test would
        // otherwise remain.
        closedOrder.clear();
        main = std::make_unique<MainWindow>();
        main->setExitQuestion([this](const QString &text) {
            questions.append(text);
            return answer;
        });
        // The handlers must be in place before show(), because the first show sends a heartbeat at
        // once and that one is counted.
        main->setHeartbeatHandler([this] { ++mailTurns; });
        main->setIdleLockHandler([this] { ++lockTurns; });
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }

    void TearDown() override
    {
        main->UpgradeStarted = true;  // no question on the way out
        main.reset();
        // Deferred deletions wait for an event loop, and none is running at this point. Delivering
        // them by hand keeps leftover widgets out of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Session() is global, so the folder set by the exit tests would still be there for the
        // next window.
        Session().AppDir.clear();
    }

    // Here made counts runs of the factory, not calls of open(): when the caption is already open,
    // OpenChild returns the existing child and leaves the factory alone.
    QWidget *open(const QString &caption)
    {
        return main->OpenChild(caption, [&] {
            ++made;
            return new RecordingChild(caption);
        });
    }

    // Differs from open() in the extra true argument and in storing the child in billEntryChild.
    // It leaves made untouched, so counts of factory runs do not include the bill entry.
    QWidget *openBillEntry()
    {
        QWidget *child = main->OpenChild(
            BillEntryCaption(), [&] { return new RecordingChild(BillEntryCaption()); }, true);
        main->billEntryChild = child;
        return child;
    }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < main->tabBar()->count(); ++i)
            texts.append(main->tabBar()->tabText(i));
        return texts;
    }

    // Without tabs the current index is -1, for which tabText() returns an empty string.
    QString currentTab() const { return main->tabBar()->tabText(main->tabBar()->currentIndex()); }

    // An empty result means that no subwindow is current. The title comes from the child inside
    // the frame, so it has no trailing blanks and compares with the bare caption.
    QString currentChild() const
    {
        QMdiSubWindow *sub = main->mdiArea()->currentSubWindow();
        return sub ? sub->widget()->windowTitle() : QString();
    }

    // A closed subwindow can stay in the list, hidden, until its deferred deletion is delivered,
    // so hidden ones are left out of the count.
    int openChildCount() const
    {
        int n = 0;
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            n += sub->isHidden() ? 0 : 1;
        return n;
    }

    // Delivers only the pending deletions, so no timer turn or input event slips in between two
    // checks.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Gives null both for a tab without a widget on its right side and for a widget that is not a
    // tool button.
    QToolButton *closeButtonOn(int tab) const
    {
        return qobject_cast<QToolButton *>(main->tabBar()->tabButton(tab, QTabBar::RightSide));
    }

    std::unique_ptr<MainWindow> main;
    QStringList questions;
    bool answer = false;
    int made = 0;
    int mailTurns = 0;
    int lockTurns = 0;
};

TEST_F(MainWindowTest, FirstShowStartsTimersAndSendsOneHeartbeat)
{
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
    EXPECT_TRUE(main->m_idleLockTimer->isActive());
    EXPECT_EQ(main->m_heartbeatTimer->interval(), 30000);
    EXPECT_EQ(main->m_idleLockTimer->interval(), 10000);
    // This heartbeat comes from the show itself, as the timer's first turn is 30 s away. The idle
    // check gets no such early turn, hence 0.
    EXPECT_EQ(mailTurns, 1);
    EXPECT_EQ(lockTurns, 0);
    EXPECT_TRUE(Session().LoginOverMain);
    EXPECT_TRUE(Session().SrvConfigOverMain);
    // Showing the window again must not repeat the first-show steps, so the count stays at 1.
    main->hide();
    main->show();
    EXPECT_EQ(mailTurns, 1);
}

TEST_F(MainWindowTest, FirstShowHookRunsOnceOnFirstShow)
{
    // Needs a window of its own, because the fixture's window has already been shown and a hook
    // set there would come too late.
    MainWindow other;
    int runs = 0;
    other.setFirstShowHook([&] { ++runs; });
    other.setExitQuestion([](const QString &) { return true; });
    other.show();
    other.hide();
    other.show();
    EXPECT_EQ(runs, 1);
    other.UpgradeStarted = true;
}

// The please-wait window covers the first show; its heartbeat is asked for
// explicitly and runs although the window marks a call under way.
TEST_F(MainWindowTest, FirstShowRunsUnderThePleaseWaitWindow)
{
    // Created before the window is shown, so that the first show finds it and takes it down again.
    BusyWindow hint;
    hint.m_textLabel->setText(QStringLiteral("正在登录......"));
    MainWindow other;
    QStringList seen;
    other.setFirstShowHook([&] { seen.append(hint.m_textLabel->text()); });
    other.setHeartbeatHandler([&] { seen.append(hint.isVisible() && BusyGuard::active() ? "busy" : "idle"); });
    other.show();
    // The order matters: the hook runs first, still under the login text, and the heartbeat
    // follows while the guard is active. Both happen inside show(), which also hides the window,
    // ends the guard and restores the default text.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("正在登录......"), QStringLiteral("busy")}));
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(BusyGuard::active());
    EXPECT_EQ(hint.m_textLabel->text(), BusyWindow::defaultText());
    other.UpgradeStarted = true;
}

TEST_F(MainWindowTest, TimerTurnsAreSkippedWhileACallIsUnderWay)
{
    // Cuts the intervals from 30 s and 10 s to 1 ms, so that many turns fall due during a short
    // wait.
    main->m_heartbeatTimer->setInterval(1);
    main->m_idleLockTimer->setInterval(1);
    // A timer of the same interval beside them shows their turns have come:
    // a busy machine may leave the loop no time at all in a fixed wait.
    int turnsBeside = 0;
    QTimer beside;
    beside.setInterval(1);
    QObject::connect(&beside, &QTimer::timeout, [&] { ++turnsBeside; });
    beside.start();
    const int mailBefore = mailTurns;
    {
        // Holds the busy state for this block only. When it ends, the same timers must get through
        // again, which shows that turns were skipped and the timers not stopped.
        BusyGuard busy;
        // The 60 s are only a ceiling; the wait ends as soon as the timer beside them has had ten
        // turns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return turnsBeside >= 10; }, 60000));
        EXPECT_EQ(mailTurns, mailBefore);
        EXPECT_EQ(lockTurns, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return mailTurns > mailBefore && lockTurns > 0; }, 60000))
        << mailTurns << " mail turns, " << lockTurns << " lock turns";
}

TEST_F(MainWindowTest, TabTextsAreCaptionsWithSixBlanksExceptBillEntry)
{
    openBillEntry();
    open(kQuery);
    open(kCustomers);
    EXPECT_EQ(tabTexts(), (QStringList{BillEntryCaption(), kQuery + "      ", kCustomers + "      "}));
    EXPECT_EQ(currentTab(), kCustomers + "      ");
    EXPECT_EQ(currentChild(), kCustomers);
    // TabCaption() is the single rule behind these texts: it appends the blanks to an ordinary
    // caption and returns the bill entry's caption unchanged.
    EXPECT_EQ(TabCaption(kQuery), kQuery + "      ");
    EXPECT_EQ(TabCaption(BillEntryCaption()), BillEntryCaption());
}

TEST_F(MainWindowTest, OpeningAnOpenChildBringsItForwardWithoutASecondOne)
{
    QWidget *query = open(kQuery);
    open(kCustomers);
    EXPECT_EQ(open(kQuery), query);
    // Three calls but two factory runs: the third call found the query open and returned the
    // widget made by the first.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(main->tabBar()->count(), 2);
    EXPECT_EQ(openChildCount(), 2);
    EXPECT_EQ(currentTab(), kQuery + "      ");
    EXPECT_EQ(currentChild(), kQuery);
}

TEST_F(MainWindowTest, AMinimisedChildComesBackMaximised)
{
    QWidget *query = open(kQuery);
    open(kCustomers);
    // Inside an MDI area the parent of a child form is its QMdiSubWindow, and that frame is what
    // gets minimised and maximised.
    auto *sub = qobject_cast<QMdiSubWindow *>(query->parentWidget());
    sub->showMinimized();
    EXPECT_TRUE(main->ActivateChild(kQuery));
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(currentChild(), kQuery);
}

TEST_F(MainWindowTest, ActivateChildFindsATabOrAChild)
{
    // With nothing open both forms answer false. The free function takes no window, yet it must
    // reach the same main window as the member.
    EXPECT_FALSE(main->ActivateChild(kQuery));
    EXPECT_FALSE(ActivateChild(kQuery));
    open(kQuery);
    open(kCustomers);
    EXPECT_TRUE(ActivateChild(kQuery));
    EXPECT_EQ(currentTab(), kQuery + "      ");
    // A tab left without its child still counts, and so does a child without a tab.
    main->tabBar()->addTab(kStaff + "      ");
    EXPECT_TRUE(main->ActivateChild(kStaff));
    // The leftover tab makes the caption count as open, but there is no child to hand back.
    // Callers of OpenChild must therefore be ready for null.
    EXPECT_EQ(main->OpenChild(kStaff, [] { return new MdiChildForm(kStaff); }), nullptr);
    // Takes away the tab only. The child stays in the MDI area and is then found by its own
    // caption.
    main->tabBar()->removeChildTab(main->tabBar()->findTab(kCustomers + "      "));
    EXPECT_TRUE(main->ActivateChild(kCustomers));
    EXPECT_EQ(currentChild(), kCustomers);
    // The bill entry's tab is looked up without blanks.
    EXPECT_FALSE(main->ActivateChild(BillEntryCaption()));
    openBillEntry();
    open(kQuery);
    EXPECT_TRUE(main->ActivateChild(BillEntryCaption()));
    EXPECT_EQ(currentTab(), BillEntryCaption());
}

TEST_F(MainWindowTest, SelectingATabBringsItsChildForward)
{
    open(kQuery);
    open(kCustomers);
    // Tabs stand in the order of opening, so index 0 is the query and index 1 the customers.
    main->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(currentChild(), kQuery);
    main->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(currentChild(), kCustomers);
}

TEST_F(MainWindowTest, ActivatingAChildSelectsItsTab)
{
    QWidget *query = open(kQuery);
    open(kCustomers);
    // The reverse direction of the previous test: the change starts in the MDI area and the tab
    // bar has to follow.
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(query->parentWidget()));
    EXPECT_EQ(currentTab(), kQuery + "      ");
}

TEST_F(MainWindowTest, ClosingAChildRemovesItsTabAndFreesIt)
{
    // A QPointer becomes null when its widget is destroyed, so the checks after the flush prove
    // deletion and not mere hiding.
    QPointer<QWidget> query = open(kQuery);
    QPointer<QWidget> customers = open(kCustomers);
    customers->close();
    EXPECT_EQ(tabTexts(), QStringList{kQuery + "      "});
    // Closes the frame this time instead of the form inside it; both ways must remove the tab and
    // free the child.
    query->parentWidget()->close();
    EXPECT_TRUE(tabTexts().isEmpty());
    flushDeletes();
    EXPECT_TRUE(query.isNull());
    EXPECT_TRUE(customers.isNull());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    // Closed children are gone for the opener too.
    open(kQuery);
    // Two runs for the first two children and one more now, 2 + 1 = 3: a closed query is built
    // anew, not brought back.
    EXPECT_EQ(made, 3);
}

TEST_F(MainWindowTest, UpdateChildTabLeavesOtherTabsAlone)
{
    open(kQuery);
    open(kCustomers);
    // With false the tab of that caption is removed, with true it is selected. For a caption
    // without a tab neither does anything.
    UpdateChildTab(false, kStaff);
    UpdateChildTab(true, kStaff);
    // Only the caption with its six blanks matches.
    UpdateChildTab(false, kQuery + "      ");
    EXPECT_EQ(tabTexts(), (QStringList{kQuery + "      ", kCustomers + "      "}));
    EXPECT_EQ(currentTab(), kCustomers + "      ");
    UpdateChildTab(true, kQuery);
    EXPECT_EQ(currentTab(), kQuery + "      ");
    UpdateChildTab(false, kQuery);
    EXPECT_EQ(tabTexts(), QStringList{kCustomers + "      "});
}

TEST_F(MainWindowTest, CloseButtonSitsOnTheCurrentTabOnlyAndNeverOnBillEntry)
{
    openBillEntry();
    EXPECT_EQ(closeButtonOn(0), nullptr);
    EXPECT_FALSE(main->tabBar()->closeButton()->isVisible());
    open(kQuery);
    open(kCustomers);
    // One button serves the whole bar and moves to whichever tab is current, so tab 1 has none
    // although its child can be closed too.
    EXPECT_EQ(closeButtonOn(2), main->tabBar()->closeButton());
    EXPECT_EQ(closeButtonOn(1), nullptr);
    EXPECT_TRUE(main->tabBar()->closeButton()->isVisible());
    EXPECT_EQ(main->tabBar()->closeButton()->text(), QStringLiteral("X"));
    EXPECT_EQ(main->tabBar()->closeButton()->toolTip(), QStringLiteral("关闭当前窗体"));
    main->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(closeButtonOn(1), main->tabBar()->closeButton());
    EXPECT_EQ(closeButtonOn(2), nullptr);
    // Selecting the bill entry takes the button off every tab and hides it, since that tab must
    // not offer a close.
    main->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(closeButtonOn(0), nullptr);
    EXPECT_EQ(closeButtonOn(1), nullptr);
    EXPECT_FALSE(main->tabBar()->closeButton()->isVisible());
}

TEST_F(MainWindowTest, DraggedTabsKeepTheCloseButtonOnTheCurrentTab)
{
    open(kQuery);
    open(kCustomers);
    // Moves the customers tab from index 1 to index 0. It stays current and keeps the button.
    // Selecting index 1 must then bring up the query, so a tab finds its child by something other
    // than the order of opening.
    main->tabBar()->moveTab(1, 0);
    EXPECT_EQ(tabTexts(), (QStringList{kCustomers + "      ", kQuery + "      "}));
    EXPECT_EQ(currentTab(), kCustomers + "      ");
    EXPECT_EQ(closeButtonOn(0), main->tabBar()->closeButton());
    EXPECT_EQ(closeButtonOn(1), nullptr);
    main->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(currentChild(), kQuery);
}

TEST_F(MainWindowTest, CloseButtonClosesTheActiveChildAndSurvivesItsTab)
{
    open(kQuery);
    open(kCustomers);
    // The click removes the very tab the button sits on. The button has to outlive that tab,
    // because the next current tab gets the same object, even after the bar was empty for a while.
    QTest::mouseClick(main->tabBar()->closeButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_EQ(tabTexts(), QStringList{kQuery + "      "});
    ASSERT_NE(main->tabBar()->closeButton(), nullptr);
    EXPECT_EQ(closeButtonOn(0), main->tabBar()->closeButton());
    QTest::mouseClick(main->tabBar()->closeButton(), Qt::LeftButton);
    flushDeletes();
    EXPECT_TRUE(tabTexts().isEmpty());
    ASSERT_NE(main->tabBar()->closeButton(), nullptr);
    open(kStaff);
    EXPECT_EQ(closeButtonOn(0), main->tabBar()->closeButton());
}

TEST_F(MainWindowTest, DoubleClickClosesTheActiveChildButNotBillEntry)
{
    openBillEntry();
    open(kQuery);
    ChildTabBar *bar = main->tabBar();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    flushDeletes();
    EXPECT_EQ(tabTexts(), QStringList{BillEntryCaption()});
    main->ActivateChild(BillEntryCaption());
    // The bill entry is now the active child, and neither a double click on its tab nor a direct
    // CloseActiveChild() may close it.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    main->CloseActiveChild();
    flushDeletes();
    EXPECT_EQ(tabTexts(), QStringList{BillEntryCaption()});
    EXPECT_EQ(openChildCount(), 1);
    EXPECT_FALSE(main->billEntryChild.isNull());
}

TEST_F(MainWindowTest, CloseAllChildrenFreesBillEntryAndEveryTab)
{
    QPointer<QWidget> bill = openBillEntry();
    open(kQuery);
    open(kCustomers);
    // A tab without any child, which closing the children one by one would leave behind.
    main->tabBar()->addTab(kStaff + "      ");
    main->CloseAllChildren();
    flushDeletes();
    EXPECT_TRUE(bill.isNull());
    EXPECT_TRUE(main->billEntryChild.isNull());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(tabTexts().isEmpty());
    // Children close last opened first. The bill entry was freed as well, but its caption is
    // absent, so it went without receiving a close event.
    EXPECT_EQ(closedOrder, (QStringList{kCustomers, kQuery}));
    ASSERT_NE(main->tabBar()->closeButton(), nullptr);
}

TEST_F(MainWindowTest, ChildrenSeeTheCurrentClientSizeWhenTheyAreMade)
{
    main->resize(1100, 760);
    QSize seen;
    main->OpenChild(kQuery, [&] {
        // Read inside the factory: the window must have written its client size to Session()
        // before it builds the child, so that a child can use it while being constructed.
        seen = QSize(Session().MainClientWidth, Session().MainClientHeight);
        return new RecordingChild(kQuery);
    });
    EXPECT_EQ(seen, main->mdiArea()->viewport()->size());
    EXPECT_GT(seen.width(), 800);
}

TEST_F(MainWindowTest, StatusPanelsFollowTheWindowWidth)
{
    EXPECT_EQ(main->statusPanel(0)->text(), QStringLiteral("就绪"));
    // The panels are numbered 0 to 4; an index past the last one gives null.
    EXPECT_EQ(main->statusPanel(5), nullptr);
    main->resize(1001, 600);
    const int widths[] = {100, 300, 300, 150};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main->statusPanel(i)->width(), widths[i]) << i;
    EXPECT_TRUE(main->statusPanel(2)->alignment().testFlag(Qt::AlignHCenter));
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThan835By500)
{
    // Asks for less than the minimum on both sides, so the window must stop at its own limit
    // instead of taking 300 by 200.
    main->resize(300, 200);
    EXPECT_GE(main->width(), 835);
    EXPECT_GE(main->height(), 500);
}

// Adds a program folder holding a Tmp folder with a nested file, and a Print folder beside it.
// AppDir is set after the base class has already shown the window, so the exit has to read it at
// closing time.
class ExitSequenceTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(appDir.isValid());
        Session().AppDir = appDir.path();
        tmp = appDir.filePath(QStringLiteral("Tmp"));
        outside = appDir.filePath(QStringLiteral("Print"));
        ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/report")));
        ASSERT_TRUE(QDir().mkpath(outside));
        QFile keep(outside + QStringLiteral("/style.fr3"));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        QFile scratch(tmp + QStringLiteral("/report/page1.png"));
        ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
        // The link leads out of Tmp. Removing Tmp must delete the link itself without following
        // it, and style.fr3 in the linked folder is the witness.
        ASSERT_TRUE(QFile::link(outside, tmp + QStringLiteral("/print-link")));
        main->setLogoutHook([this] { ++logouts; });
    }

    QTemporaryDir appDir;
    QString tmp;
    QString outside;
    int logouts = 0;
};

TEST_F(ExitSequenceTest, NoKeepsTheWindowAndRestartsTheTimers)
{
    open(kQuery);
    answer = false;
    // close() returns false when the window refuses the close event. After that refusal everything
    // has to be as before: tabs, timers, login and Tmp.
    EXPECT_FALSE(main->close());
    EXPECT_EQ(questions, QStringList{QStringLiteral("是否确定退出？")});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->m_heartbeatTimer->isActive());
    EXPECT_TRUE(main->m_idleLockTimer->isActive());
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(tabTexts(), QStringList{kQuery + "      "});
    EXPECT_TRUE(QFileInfo::exists(tmp));
}

TEST_F(ExitSequenceTest, YesClosesChildrenLastFirstLogsOutAndRemovesTmp)
{
    openBillEntry();
    open(kQuery);
    open(kCustomers);
    answer = true;
    EXPECT_TRUE(main->close());
    EXPECT_EQ(closedOrder, (QStringList{kCustomers, kQuery}));
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(main->m_heartbeatTimer->isActive());
    EXPECT_FALSE(main->m_idleLockTimer->isActive());
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/style.fr3")));
}

TEST_F(ExitSequenceTest, AFailingLogoutStillRemovesTmp)
{
    // The exception must not escape from close(), and the removal of Tmp must not depend on the
    // logout having worked.
    main->setLogoutHook([] { throw std::runtime_error("connection refused"); });
    answer = true;
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(QFileInfo::exists(tmp));
}

TEST_F(ExitSequenceTest, AfterAnUpgradeStartedNothingIsAskedOrCleaned)
{
    open(kQuery);
    // The answer is still false here, which would keep the window open if the question were asked.
    // A close() that succeeds therefore shows that the question was skipped.
    main->UpgradeStarted = true;
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(logouts, 0);
    EXPECT_TRUE(closedOrder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(tmp));
}

} // namespace
