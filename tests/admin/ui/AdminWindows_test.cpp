// The log and settings windows of the administration, offscreen, against the
// stand-in server.

#include "../../core/OperatorSession.h"
#include "admin/SmsConfig.h"
#include "admin/SystemSettings.h"
#include "admin/ui/AdminCommands.h"
#include "admin/ui/DataSetGrid.h"
#include "admin/ui/SmsQueryWindow.h"
#include "admin/ui/SmsSettingsDialog.h"
#include "admin/ui/SystemSettingsDialog.h"
#include "admin/ui/SystemLogWindow.h"
#include "admin/ui/ReleaseNotesWindow.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"
#include "core/ui/ApplicationSetup.h"
#include "core/ui/ChildTabBar.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MainSessionCommands.h"
#include "core/ui/MainWindow.h"
#include "queries/ui/BillQueryWindow.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include "core/ui/ServerListView.h"
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- 升级日志

QTextCharFormat formatAt(const QTextDocument *doc, int position)
{
    // QTextCursor takes a non-const document; the cast is harmless here because the cursor is used
    // for reading a format and changes no text.
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(position + 1);   // the format of the character before the cursor
    return c.charFormat();
}

TEST(ReleaseNotesWindowTest, TheNotesFollowTheirStructure)
{
    const QStringList lines = ReleaseNotesWindow::releaseNotes();
    const QString rule(170, '-');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], rule);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("官方网站：")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("电子邮件：")) && lines[2].contains(QStringLiteral(" 或 ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("在线联系：")));
    EXPECT_EQ(lines[4], rule);
    EXPECT_EQ(lines.last(), QStringLiteral("2016年4月正式版发布！"));

    // Eight entries, newest first, each a heading, its sections and a rule.
    const QRegularExpression heading(QStringLiteral("^(\\d{8})升级内容：$"));
    // The loop below is a small state machine: section holds the section heading in force within
    // the current entry, empty right after a date heading, and item holds the number of the last
    // item seen in that section.
    QStringList dates;
    QString section;
    int item = 0;
    for (int i = 5; i < lines.size() - 1; ++i) {
        const QString &l = lines[i];
        if (const auto m = heading.match(l); m.hasMatch()) {
            dates << m.captured(1);
            section.clear();
            // Eight digits and the five characters of 升级内容： make 13.
            EXPECT_EQ(l.size(), 13);
        } else if (l == QStringLiteral("增加：") || l == QStringLiteral("修正：")) {
            // An entry may start with either section, but 修正 is the one that may follow, and that
            // after 增加. A repeated section or 增加 after 修正 fails.
            EXPECT_TRUE(section.isEmpty() || (section == QStringLiteral("增加：") && l == QStringLiteral("修正："))) << i;
            section = l;
            item = 0;
        } else if (l == rule) {
            EXPECT_FALSE(section.isEmpty()) << "an entry without a section before line " << i;
        } else {
            // The counter is raised before it is compared, so the first line of a section must
            // begin with "1、", the next with "2、", without gaps.
            EXPECT_TRUE(l.startsWith(QString::number(++item) + QStringLiteral("、"))) << l.toStdString();
        }
    }
    EXPECT_EQ(dates.size(), 8);
    // The dates are written year, month, day in fixed width, so sorting them as text sorts them by
    // time, and descending order puts the newest first.
    QStringList sorted = dates;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    EXPECT_EQ(dates, sorted);
    EXPECT_EQ(lines[lines.size() - 2], rule);
}

TEST(ReleaseNotesWindowTest, TheEntriesAreTheReleasedOnesInTheirOrder)
{
    const QStringList lines = ReleaseNotesWindow::releaseNotes();
    // Five lines of contact block, 38 of entries and the release line. A plain entry takes four
    // lines (heading, 修正, one item, rule), so eight take 32; the two 增加 sections add four and two
    // more.
    EXPECT_EQ(lines.size(), 44);
    const QString rule(170, '-');
    const QString details = QStringLiteral("修正：\n1、修正其他细节问题\n") + rule;
    // Builds one entry as joined text. The added part has to end with a line break, because the
    // shared 修正 part follows it directly; left out, it is a null string and adds nothing.
    auto entry = [&](const char *date, const QString &added = QString()) {
        return QString::fromLatin1(date) + QStringLiteral("升级内容：\n") + added + details;
    };
    const QStringList expected{
        entry("20171016"),
        entry("20170724"),
        entry("20170722", QStringLiteral("增加：\n1、增加单据查询中高级查询里地址查询功能\n2、增加单据汇总中地址查询功能\n"
                                         "3、增加单据明细中地址查询功能\n")),
        entry("20170707", QStringLiteral("增加：\n1、增加导入水费收据功能\n")),
        entry("20170308"),
        entry("20161104"),
        entry("20161103"),
        entry("20160817"),
    };
    // Drops the five contact lines in front and the release line at the end: from 44 lines, mid(5,
    // 38) keeps indexes 5 to 42.
    EXPECT_EQ(lines.mid(5, lines.size() - 6).join('\n'), expected.join('\n'));
    // The contacts are addresses an operator can use, not settings or menus that do not exist.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(lines[i].contains(QStringLiteral("config.ini"))) << i;
        EXPECT_FALSE(lines[i].contains(QStringLiteral("意见反馈"))) << i;
    }
}

TEST(ReleaseNotesWindowTest, OnlyWebAndMailAddressesOpen)
{
    ReleaseNotesWindow w;
    QList<QUrl> opened;
    // Replacing the hook records the addresses instead of starting a browser or mail program.
    w.openLink = [&](const QUrl &u) { opened << u; };
    w.show();
    // The web site of the contact block is a link.
    bool linked = false;
    // Block 1 is the second line of the notes, the web site. A link is part of a fragment's
    // character format, so the fragments are searched one by one.
    for (auto it = w.m_notesView->document()->findBlockByNumber(1).begin(); !it.atEnd(); ++it)
        linked = linked || it.fragment().charFormat().anchorHref().startsWith(QStringLiteral("http://"));
    EXPECT_TRUE(linked);
    // The signal is emitted directly, as a click on a link would do. Of the eight addresses the
    // http, https and mailto ones must reach the hook, in this order; the ftp, file, script and
    // share addresses and the bare path must be dropped.
    for (const char *href : {"http://www.example.com", "https://www.example.com/a", "mailto:service@example.com",
                             "ftp://files.example.com", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                             "smb://host/share"})
        emit w.m_notesView->anchorClicked(QUrl(QString::fromLatin1(href)));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("http://www.example.com")),
                                   QUrl(QStringLiteral("https://www.example.com/a")),
                                   QUrl(QStringLiteral("mailto:service@example.com"))}));
}

TEST(ReleaseNotesWindowTest, HeadingsAreRedBoldTheReleaseMaroonTheContactsGreen)
{
    ReleaseNotesWindow w;
    w.show();
    const QTextDocument *doc = w.m_notesView->document();
    EXPECT_EQ(w.m_notesView->textCursor().position(), 0);
    int headings = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        const int n = b.blockNumber();
        // Looking at the first and the last character shows whether a colour covers the line from
        // end to end and not just the part that was matched.
        const QTextCharFormat first = formatAt(doc, b.position());
        const QTextCharFormat lastChar = formatAt(doc, b.position() + t.size() - 1);
        if (t.contains(QStringLiteral("升级内容："))) {
            ++headings;
            EXPECT_EQ(first.foreground().color(), QColor(Qt::red)) << n;
            EXPECT_EQ(lastChar.foreground().color(), QColor(Qt::red)) << n;
            EXPECT_EQ(lastChar.fontWeight(), QFont::Bold) << n;
        } else if (t.contains(QStringLiteral("正式版发布！"))) {
            EXPECT_EQ(first.foreground().color(), QColor(0x80, 0, 0));
            EXPECT_EQ(lastChar.foreground().color(), QColor(0x80, 0, 0));
            EXPECT_EQ(first.fontWeight(), QFont::Bold);
        } else if (n >= 1 && n <= 3) {
            EXPECT_EQ(first.foreground().color(), QColor(0, 0x80, 0)) << n;
            EXPECT_EQ(lastChar.foreground().color(), QColor(0, 0x80, 0)) << n;
        } else {
            // Whatever is not a heading, the release line or a contact line must carry none of
            // their formats, which catches a format running on into the next line.
            EXPECT_NE(first.fontWeight(), QFont::Bold) << n;
            EXPECT_NE(first.foreground().color(), QColor(Qt::red)) << n;
            EXPECT_NE(first.foreground().color(), QColor(0, 0x80, 0)) << n;
        }
    }
    EXPECT_EQ(headings, 8);
    EXPECT_EQ(w.minimumSize(), QSize(835, 500));
}

// ------------------------------------------------- the main window's commands

class AdminWindowsTest : public ::testing::Test
{
protected:
    // Builds the program's main window much as a start would: login, shared resources, window,
    // then the commands. Messages are redirected to infos before the window is shown, so that they
    // are collected instead of waiting for an answer.
    void SetUp() override
    {
        op.login(1);
        createSharedResources(op.home.path());
        main = std::make_unique<MainWindow>();
        new MainSessionCommands(main.get());
        commands = new MainMenuCommands(main.get());
        commands->prompts.info = [this](const QString &t) { infos << t; };
        ConnectAdminCommands(*commands);
        main->show();
        // The first show opens bill entry, which is not attached here.
        infos.clear();
    }
    void TearDown() override
    {
        main->UpgradeStarted = true;
        // The window goes before the shared resources, the reverse of the order in SetUp.
        main.reset();
        destroySharedResources();
    }
    template <typename Child>
    QList<Child *> children() const
    {
        // Collects the open child windows of one type. Frames that are hidden are left out, so a
        // child counts as open just while its frame is shown, even if it is still in the list of
        // the MDI area.
        QList<Child *> out;
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (auto *c = qobject_cast<Child *>(sub->widget()); c && !sub->isHidden())
                out << c;
        return out;
    }

    OperatorSession op;
    std::unique_ptr<MainWindow> main;
    MainMenuCommands *commands = nullptr;
    QStringList infos;
};

TEST_F(AdminWindowsTest, TheLogWindowsOpenOnceEachWithTheirTabs)
{
    // The second round must find the windows of the first and bring up no others, which the two
    // size checks after it confirm.
    for (int i = 0; i < 2; ++i) {
        commands->run(QStringLiteral("help.releaseNotes"));
        commands->run(QStringLiteral("system.log"));
    }
    ASSERT_EQ(children<ReleaseNotesWindow>().size(), 1);
    ASSERT_EQ(children<SystemLogWindow>().size(), 1);
    QStringList tabs;
    for (int i = 0; i < main->tabBar()->count(); ++i)
        tabs << main->tabBar()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{TabCaption(QStringLiteral("升级日志")), TabCaption(QStringLiteral("系统日志"))}));
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();

    // The log opens at its designed size and snaps back when made smaller.
    SystemLogWindow *log = children<SystemLogWindow>().first();
    EXPECT_EQ(log->size(), QSize(827, 473));
    QMdiSubWindow *frame = log->subWindow();
    ASSERT_TRUE(frame);
    // 600 by 300 is below the smallest size allowed for the frame, so the frame must come back at
    // that smallest size and not keep what was asked for.
    frame->resize(600, 300);
    EXPECT_EQ(frame->size(), SystemLogWindow::MinimumFrameSize());

    // Esc closes a child, and its tab goes with it.
    QTest::keyClick(log, Qt::Key_Escape);
    // Qt carries out a deferred deletion from the event loop, which does not run in this test.
    // Delivering these events by hand lets the closed window and its tab really go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(children<SystemLogWindow>().isEmpty());
    EXPECT_EQ(main->tabBar()->count(), 1);
}

TEST_F(AdminWindowsTest, TheSmsQueryOpensOnceAndTheBillQueryGetsTheSmsWindows)
{
    commands->run(QStringLiteral("sms.query"));
    commands->run(QStringLiteral("sms.query"));
    ASSERT_EQ(children<SmsQueryWindow>().size(), 1);
    EXPECT_EQ(main->tabBar()->tabText(0), TabCaption(QStringLiteral("短信查询")));
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
    // These are static members shared by all bill query windows. The test asks whether they are
    // set once the commands are connected, and does not call them.
    EXPECT_TRUE(BillQueryWindow::openBillSms);
    EXPECT_TRUE(BillQueryWindow::openBatchSms);
}

// ---------------------------------------------------------------- 系统日志

class SystemLogWindowTest : public ::testing::Test
{
protected:
    // The page size is set in two places that have to agree, the server's settings table and the
    // client's session. The last check compares the server's page count with pages(), so the tests
    // can rely on that formula.
    void SetUp() override
    {
        op.login(1);
        setServerPageSize(5);
        Session().PageSize = 5;
        ASSERT_EQ(FetchPageInfo(2, "xt_log", "*", "logid asc", 1, "", [this](int, const QString &) {}), pages());
    }
    // Changes the page size by an ordinary settings save. The rules set is left unopened, as there
    // is nothing in it to save.
    void setServerPageSize(int size)
    {
        rpc::ClientDataSet settings, rules;
        ASSERT_TRUE(LoadPackData(settings, SettingsRowsRequest()));
        for (settings.first(); !settings.eof(); settings.next())
            if (settings.text("cfgkey") == "pagesize")
                break;
        // The loop stops on the pagesize row, so being at eof would mean the key was not found and
        // setValue would have no row to change.
        ASSERT_FALSE(settings.eof());
        settings.setValue("cfgvalues", QString::number(size));
        settings.post();
        ASSERT_EQ(SaveSystemSettings(settings, rules, 1).kind, SettingsSaveOutcome::Kind::Saved);
        // Counted after the save, because the save writes a log line of its own.
        auto fetched = FetchDataSet(0, "xt_log", "logid", "logid asc", 0, "");
        ASSERT_TRUE(fetched);
        records = fetched->recordCount();
    }
    // Rounds up to whole pages of five: 11 records give (11 + 4) / 5 = 3 pages, 10 give 2, and
    // none give 0.
    int pages() const { return (records + 4) / 5; }
    // Reads one column from top to bottom as shown. The list tells a row's number from its place
    // on screen: rowsInOrder() and rowAt() give row numbers by place, and positionOf() goes the
    // other way.
    static QStringList column(const ServerListView *list, int c)
    {
        QStringList out;
        for (int row : list->rowsInOrder())
            out << list->text(row, c);
        return out;
    }
    // Gives the captions of the enabled paging buttons in a fixed order. Comparing this list
    // checks the disabled buttons too, since they must be absent.
    static QStringList buttons(const SystemLogWindow &w)
    {
        QStringList on;
        for (QToolButton *b : {w.m_firstPageButton, w.m_priorPageButton, w.m_nextPageButton, w.m_lastPageButton, w.m_allRowsButton})
            if (b->isEnabled())
                on << b->text();
        return on;
    }
    // The five panels in order: total records, total pages, current page, current line and ticked
    // rows.
    static QStringList panels(const SystemLogWindow &w)
    {
        QStringList out;
        for (int i = 0; i < 5; ++i)
            out << w.panelText(i);
        return out;
    }

    OperatorSession op;
    int records = 0;
};

TEST_F(SystemLogWindowTest, PagesNewestFirstWithCountsAndButtons)
{
    // With more than three pages, page 2 and the last page but one are different pages, and both
    // have neighbours on either side.
    ASSERT_GT(pages(), 3);
    SystemLogWindow w;
    w.show();
    ASSERT_EQ(w.m_list->rowCount(), 5);
    EXPECT_EQ(w.m_list->model()->columnCount(), 4);
    // The newest line, written by the page-size save, comes first.
    EXPECT_EQ(w.m_list->text(w.m_list->rowAt(0), 0), "admin");
    EXPECT_EQ(w.m_list->text(w.m_list->rowAt(0), 3), QStringLiteral("修改系统设置"));
    const QString total = QStringLiteral("总记录：%1").arg(records), count = QStringLiteral("总页数：%1").arg(pages());
    EXPECT_EQ(panels(w), (QStringList{total, count, "当前页：1", "当前行：1", "已勾选：0"}));
    EXPECT_EQ(buttons(w), (QStringList{"下一页", "尾页", "全部"}));

    w.m_nextPageButton->click();
    EXPECT_EQ(w.currentPage(), 2);
    // The line panel counts through the whole log, not within the page: the first line of page 2
    // is 5 * (2 - 1) + 1 = 6, and its third line, selected below, is 8.
    EXPECT_EQ(panels(w), (QStringList{total, count, "当前页：2", "当前行：6", "已勾选：0"}));
    EXPECT_EQ(buttons(w), (QStringList{"首页", "上一页", "下一页", "尾页", "全部"}));
    w.m_list->selectRow(w.m_list->rowAt(2));
    EXPECT_EQ(w.panelText(3), "当前行：8");

    w.m_lastPageButton->click();
    EXPECT_EQ(w.currentPage(), pages());
    // The last page holds what the full pages before it leave over: 18 records on four pages would
    // leave 18 - 15 = 3.
    EXPECT_EQ(w.m_list->rowCount(), records - 5 * (pages() - 1));
    EXPECT_EQ(buttons(w), (QStringList{"首页", "上一页", "全部"}));
    // Past the last page: clamped, nothing loaded.
    w.showNextPage();
    EXPECT_EQ(w.currentPage(), pages());

    w.m_priorPageButton->click();
    EXPECT_EQ(w.currentPage(), pages() - 1);
    EXPECT_EQ(buttons(w), (QStringList{"首页", "上一页", "下一页", "尾页", "全部"}));
    w.m_firstPageButton->click();
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(buttons(w), (QStringList{"下一页", "尾页", "全部"}));
    // The button for this is disabled on page 1, so the method is called directly to show that it
    // stops at the first page by itself.
    w.showPriorPage();
    EXPECT_EQ(w.currentPage(), 1);

    // 全部: every line, all paging off; 刷新 keeps the mode and the counts stay.
    w.m_allRowsButton->click();
    EXPECT_EQ(w.m_list->rowCount(), records);
    EXPECT_TRUE(buttons(w).isEmpty());
    w.m_refreshAction->trigger();
    EXPECT_EQ(w.m_list->rowCount(), records);
    // The first three panels keep their paged values although all lines are listed. The line and
    // tick panels are not compared here.
    EXPECT_EQ(panels(w).mid(0, 3), (QStringList{total, count, "当前页：1"}));
    EXPECT_TRUE(buttons(w).isEmpty());
}

TEST_F(SystemLogWindowTest, OneRowAtATimeWithoutBoxesAndOnlyRefreshAndExport)
{
    SystemLogWindow w;
    w.show();
    ASSERT_GT(w.m_list->rowCount(), 2);
    QStringList captions;
    for (int c = 0; c < w.m_list->model()->columnCount(); ++c)
        captions << w.m_list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"操作员", "操作时间", "单据编号", "事件"}));
    EXPECT_EQ(w.m_list->m_tree->toolTip(), QStringLiteral("单击右键操作"));

    QStringList items;
    // An action without a shortcut still gets the blank after its text, which is why the export
    // entry is expected to end in one.
    for (QAction *a : w.m_list->popup()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text() + QLatin1Char(' ') + a->shortcut().toString());
    EXPECT_EQ(items, (QStringList{"刷新 F5", "-", "导出Excel "}));

    // Space and clicks never tick a row; a second row replaces the first.
    const int second = w.m_list->rowAt(1), third = w.m_list->rowAt(2);
    w.m_list->selectRow(second);
    QTest::keyClick(w.m_list->m_tree, Qt::Key_Space);
    ServerListTree *tree = w.m_list->m_tree;
    // The model index needs the place on screen, so the row number is turned into a position
    // first.
    const QRect thirdRect = tree->visualRect(tree->model()->index(w.m_list->positionOf(third), 0));
    // In a list with multiple selection a Ctrl+click would add the row to the selection; here the
    // third row must replace the second.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, thirdRect.center());
    EXPECT_EQ(w.m_list->selectedRows(), QList<int>{third});
    EXPECT_FALSE(w.m_list->isChecked(second));
    EXPECT_EQ(w.panelText(3), "当前行：3");
    EXPECT_EQ(w.panelText(4), "已勾选：0");
}

TEST_F(SystemLogWindowTest, SearchesTheFourColumnsWithTheQuotesDoubled)
{
    SystemLogWindow w;
    w.show();
    // An empty keyword gives no condition at all, so the list is unfiltered. Otherwise the keyword
    // is looked for in four columns, and any one of them is enough for a match.
    EXPECT_EQ(SystemLogWhere(""), "");
    EXPECT_EQ(SystemLogWhere("a'b"), "(billcode like '%a''b%' or opdate like '%a''b%' or opcontent like '%a''b%' or opname like '%a''b%')");

    w.m_keywordEdit->setText(QStringLiteral("审核"));
    // Return in the box must search just as the button does, which the later searches use.
    QTest::keyClick(w.m_keywordEdit, Qt::Key_Return);
    ASSERT_GT(w.m_list->rowCount(), 0);
    for (const QString &event : column(w.m_list, 3))
        EXPECT_EQ(event, QStringLiteral("审核单据"));
    // The keyword has two characters, so the cursor stands behind it and further typing adds to
    // the keyword.
    EXPECT_EQ(w.m_keywordEdit->cursorPosition(), 2);

    // A quote reaches the server doubled: no error, simply no match.
    w.m_keywordEdit->setText(QStringLiteral("no'such"));
    w.m_searchButton->click();
    EXPECT_EQ(w.m_list->rowCount(), 0);
    // With no match, page and line both read 0, and below even 全部 is disabled.
    EXPECT_EQ(panels(w).mid(2), (QStringList{"当前页：0", "当前行：0", "已勾选：0"}));
    EXPECT_TRUE(buttons(w).isEmpty());

    // An empty box lists every line again.
    w.m_keywordEdit->clear();
    w.m_searchButton->click();
    EXPECT_EQ(w.m_list->m_where, "");
    EXPECT_EQ(w.panelText(0), QStringLiteral("总记录：%1").arg(records));
}

TEST_F(SystemLogWindowTest, HeaderClicksAlternateTheOrderAcrossColumns)
{
    SystemLogWindow w;
    w.show();
    // All lines are loaded before sorting, so the checks compare the whole log and not one page.
    w.m_allRowsButton->click();
    // The shown texts are compared with a stable sort of themselves. They are equal exactly when
    // the column is in order already, because texts that compareText treats as equal keep their
    // places.
    auto sortedBy = [&](int c, bool ascending) {
        QStringList texts = column(w.m_list, c);
        QStringList expected = texts;
        std::stable_sort(expected.begin(), expected.end(), [ascending](const QString &a, const QString &b) {
            return ascending ? SystemLogWindow::compareText(a, b) < 0 : SystemLogWindow::compareText(a, b) > 0;
        });
        return texts == expected;
    };
    // The direction belongs to the window and not to a column: the first click sorts descending,
    // the next ascending though it is on another column, and the third descending again.
    w.sortByColumn(0);
    EXPECT_TRUE(sortedBy(0, false));
    // Guards the check above, which a column holding one single value would pass in any order.
    EXPECT_NE(column(w.m_list, 0).first(), column(w.m_list, 0).last());
    w.sortByColumn(2);
    EXPECT_TRUE(sortedBy(2, true));
    w.sortByColumn(2);
    EXPECT_TRUE(sortedBy(2, false));

    // Letter case is ignored, Chinese text comes after Latin letters, and a text that is the
    // beginning of another comes first.
    EXPECT_LT(SystemLogWindow::compareText("abc", "ABD"), 0);
    EXPECT_EQ(SystemLogWindow::compareText("Admin", "aDMIN"), 0);
    EXPECT_GT(SystemLogWindow::compareText(QStringLiteral("李芳"), "admin"), 0);
    EXPECT_LT(SystemLogWindow::compareText("ab", "abc"), 0);
}

TEST_F(SystemLogWindowTest, AFailedLoadEmptiesTheListSaysSoAndZeroesThePages)
{
    SystemLogWindow w;
    w.show();
    ASSERT_GT(w.m_list->rowCount(), 0);
    // The list has been filled once, so stopping the server now makes the refresh fail with old
    // rows on screen.
    op.server.stop();
    w.m_refreshAction->trigger();
    // No old lines under the new read's panels.
    EXPECT_EQ(w.m_list->rowCount(), 0);
    EXPECT_TRUE(w.m_list->failureNote().startsWith("读取数据失败")) << w.m_list->failureNote().toStdString();
    EXPECT_EQ(w.panelText(0), "总记录：0");
    EXPECT_EQ(w.panelText(1), "总页数：0");
    EXPECT_EQ(w.panelText(2), "当前页：0");
    EXPECT_TRUE(buttons(w).isEmpty());
}

// ---------------------------------------------------------------- 系统设置

// Key presses as a keyboard gives them, for any character.
void typeInto(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        // For ASCII letters Qt's key codes equal the capital's character code, so 'a' is sent as
        // Key_A. Other characters have no such code here and travel in the event's text alone.
        const int key = ch.unicode() < 0x80 ? QChar(ch).toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers before it returns, so the events can live on the stack and the
        // characters arrive in order.
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
}

// Types into a grid cell as at the keyboard: the first key opens the cell's
// editor and the others go into it. The editor's line is handed back, still open.
QLineEdit *typeIntoCell(DataSetGrid *grid, const QModelIndex &at, const QString &text)
{
    grid->setCurrentIndex(at);
    typeInto(grid, text.left(1));
    // This is the editor the first key opened, or null if the cell cannot be edited that way.
    QWidget *editor = grid->indexWidget(at);
    auto *edit = qobject_cast<QLineEdit *>(editor);
    // A cell with a list has a combo box as its editor; the typing then goes to the line edit
    // inside it.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        edit = box->lineEdit();
    if (edit)
        typeInto(edit, text.mid(1));
    return edit;
}

// Opens the settings dialog against the test server, with its messages collected in infos. The
// date is fixed as well, so that numbering examples do not depend on the day the tests run.
class SystemSettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.login(1);
        dialog = std::make_unique<SystemSettingsDialog>();
        dialog->prompts.info = [this](const QString &t) { infos << t; };
        dialog->today = [] { return QDate(2017, 10, 16); };
        dialog->show();
    }
    // Searches by row index without moving the data set's cursor. The result, or -1 if nothing
    // matches, also serves as the grid row, because the grid shows the rows in the data set's
    // order.
    int rowOf(rpc::ClientDataSet &d, const QString &field, const QString &value)
    {
        for (int i = 0; i < d.recordCount(); ++i)
            if (rpc::DataSet::displayText(d.value(i, d.indexOf(field))) == value)
                return i;
        return -1;
    }
    QModelIndex cell(DataSetGrid *grid, int row, const QString &field)
    {
        return grid->model()->index(row, grid->gridModel()->columnOf(field));
    }
    // Asks the server and not the dialog, so it shows what was really saved. The key is put into
    // the condition as it stands and must not contain a quote.
    QString settingValue(const QString &key)
    {
        auto fetched2 = FetchDataSet(0, "xt_accountset", "cfgvalues", "accountsetid asc", 1, "cfgkey='" + key + "'");
        EXPECT_TRUE(fetched2);
        return fetched2->text("cfgvalues");
    }

    OperatorSession op;
    std::unique_ptr<SystemSettingsDialog> dialog;
    QStringList infos;
};

TEST_F(SystemSettingsDialogTest, LoadsBothTablesAndSavingNothingSendsNothing)
{
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(dialog->m_pages->tabText(0), QStringLiteral("功能设置"));
    EXPECT_EQ(dialog->m_pages->tabText(1), QStringLiteral("编号配置"));
    EXPECT_EQ(dialog->m_settingsGrid->model()->rowCount(), 12);
    EXPECT_EQ(dialog->m_numberingGrid->model()->rowCount(), 2);
    EXPECT_TRUE(dialog->m_numberingGrid->isColumnHidden(dialog->m_numberingGrid->gridModel()->columnOf("notype")));
    // 客户资料 has notype set: its hidden check mark reads √.
    const int kh = rowOf(dialog->m_numberingRows, "billmark", "KH");
    EXPECT_EQ(cell(dialog->m_numberingGrid, kh, "notype").data().toString(), QStringLiteral("√"));
    // Grey plain read-only columns, tinted even rows elsewhere.
    EXPECT_EQ(cell(dialog->m_settingsGrid, 0, "name").data(Qt::BackgroundRole).value<QColor>(), kReadOnlyCellColour);
    // Even is counted from one: index 1 is the second row and is tinted, index 0 the first and has
    // no colour of its own.
    EXPECT_EQ(cell(dialog->m_settingsGrid, 1, "cfgvalues").data(Qt::BackgroundRole).value<QColor>(), kEvenRowColour);
    EXPECT_FALSE(cell(dialog->m_settingsGrid, 0, "cfgvalues").data(Qt::BackgroundRole).isValid());

    auto fetched3 = FetchDataSet(0, "xt_log", "logid", "logid desc", 1, "");
    ASSERT_TRUE(fetched3);
    // A save that reaches the tables writes a log line, so the same newest logid before and after
    // shows that nothing was saved.
    const QString lastLog = fetched3->text("logid");
    dialog->m_saveButton->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The dialog closes as accepted although nothing was saved; settingsSaved() is what tells the
    // two apart.
    EXPECT_FALSE(dialog->settingsSaved());
    auto fetched4 = FetchDataSet(0, "xt_log", "logid", "logid desc", 1, "");
    ASSERT_TRUE(fetched4);
    EXPECT_EQ(fetched4->text("logid"), lastLog);
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(SystemSettingsDialogTest, ValueRulesToggleAndTheValueEditor)
{
    DataSetGridModel *m = dialog->m_settingsGrid->gridModel();
    rpc::ClientDataSet &d = dialog->m_settingsRows;
    const int preview = rowOf(d, "cfgkey", "printpreview");
    const int pageSize = rowOf(d, "cfgkey", "pagesize");
    const int softname = rowOf(d, "cfgkey", "softname");
    ASSERT_GE(preview, 0);
    ASSERT_GE(pageSize, 0);
    // The bounded rule of 1 to 2000 belongs to the row with id 4, so the cases below depend on
    // this number.
    ASSERT_EQ(d.value(pageSize, d.indexOf("accountsetid")).toInt(), 4);

    struct Case {
        int row;
        const char *typed, *stored;
    } const cases[] = {
        {preview, "2", "1"}, {preview, "yes", "1"}, {preview, "0", "0"}, {preview, "", "1"},
        {pageSize, "0", "20"}, {pageSize, "2001", "20"}, {pageSize, "abc", "20"}, {pageSize, "2000", "2000"},
        {pageSize, "0050", "50"}, {pageSize, "1", "1"}, {softname, "某'水务", "某'水务"},
    };
    // The values go in through the grid's model and are read back after the rules have run. The
    // last case of a row stays in force: the preview row ends at "1", which the toggling below
    // starts from.
    for (const Case &c : cases) {
        m->setData(cell(dialog->m_settingsGrid, c.row, "cfgvalues"), QString::fromUtf8(c.typed), Qt::EditRole);
        EXPECT_EQ(cell(dialog->m_settingsGrid, c.row, "cfgvalues").data().toString(), QString::fromUtf8(c.stored)) << c.typed;
    }

    // Double-click on 值 of a yes/no row toggles; elsewhere nothing.
    dialog->toggleSettingValue(cell(dialog->m_settingsGrid, preview, "cfgvalues"));
    EXPECT_EQ(d.value(preview, d.indexOf("cfgvalues")).toString(), "0");
    dialog->toggleSettingValue(cell(dialog->m_settingsGrid, preview, "cfgvalues"));
    EXPECT_EQ(d.value(preview, d.indexOf("cfgvalues")).toString(), "1");
    dialog->toggleSettingValue(cell(dialog->m_settingsGrid, preview, "name"));
    dialog->toggleSettingValue(cell(dialog->m_settingsGrid, softname, "cfgvalues"));
    EXPECT_EQ(d.value(preview, d.indexOf("cfgvalues")).toString(), "1");
    EXPECT_EQ(d.value(softname, d.indexOf("cfgvalues")).toString(), QStringLiteral("某'水务"));

    // The input box: trimmed, blanks only change nothing, cancel nothing.
    std::optional<QString> answer = QStringLiteral("  abc  ");
    dialog->askValue = [&] { return answer; };
    dialog->editSettingValue(cell(dialog->m_settingsGrid, softname, "cfgvalues"));
    EXPECT_EQ(d.value(softname, d.indexOf("cfgvalues")).toString(), "abc");
    answer = QStringLiteral("   ");
    dialog->editSettingValue(cell(dialog->m_settingsGrid, softname, "cfgvalues"));
    answer = std::nullopt;
    dialog->editSettingValue(cell(dialog->m_settingsGrid, softname, "cfgvalues"));
    EXPECT_EQ(d.value(softname, d.indexOf("cfgvalues")).toString(), "abc");
    // The bounded row's rules run for the editor's value too.
    answer = QStringLiteral("5000");
    // 5000 is above 2000, so the default of 20 is stored, the same as for a value typed in the
    // cell.
    dialog->editSettingValue(cell(dialog->m_settingsGrid, pageSize, "cfgvalues"));
    EXPECT_EQ(d.value(pageSize, d.indexOf("cfgvalues")).toString(), "20");
    EXPECT_TRUE(infos.isEmpty());

    dialog->m_saveButton->click();
    EXPECT_TRUE(dialog->settingsSaved());
    EXPECT_EQ(settingValue("softname"), "abc");
    EXPECT_EQ(settingValue("pagesize"), "20");
    EXPECT_EQ(settingValue("printpreview"), "1");
}

TEST_F(SystemSettingsDialogTest, FolderRowsTakeAPathOfAtMostAHundredCharacters)
{
    rpc::ClientDataSet &d = dialog->m_settingsRows;
    const int row = rowOf(d, "cfgkey", "softname");
    // Made a folder row here; the demo set has none.
    d.setRecNo(row);
    d.setValue("remark", FolderRemark());
    d.post();
    std::optional<QString> path = QString(100, 'p');
    dialog->chooseFolder = [&] { return path; };
    dialog->askValue = [] { ADD_FAILURE() << "the input box is not for folder rows"; return std::optional<QString>(); };
    const QModelIndex at = cell(dialog->m_settingsGrid, row, "cfgvalues");
    dialog->editSettingValue(at);
    // The limit is tested on the path as chosen: 100 characters pass, and the backslash added
    // afterwards makes the stored text 101 long.
    EXPECT_EQ(d.value(row, d.indexOf("cfgvalues")).toString(), QString(100, 'p') + "\\");
    path = QString(101, 'q');
    dialog->editSettingValue(at);
    path = QString("");
    dialog->editSettingValue(at);
    path = std::nullopt;
    dialog->editSettingValue(at);
    EXPECT_EQ(d.value(row, d.indexOf("cfgvalues")).toString(), QString(100, 'p') + "\\");
    // Three attempts give two messages: the long path and the empty one are explained, while a
    // cancelled choice says nothing.
    EXPECT_EQ(infos, (QStringList{QStringLiteral("路径太长，请重新选择！"), QStringLiteral("路径不能为空，请重新选择！")}));
}

TEST_F(SystemSettingsDialogTest, NumberingRulesExamplesChecksAndADeletedRow)
{
    DataSetGrid *g = dialog->m_numberingGrid;
    rpc::ClientDataSet &d = dialog->m_numberingRows;
    const int sf = rowOf(d, "billmark", "SF");
    const int kh = rowOf(d, "billmark", "KH");
    auto text = [&](int row, const char *field) { return cell(g, row, field).data().toString(); };

    g->gridModel()->setData(cell(g, sf, "separator"), "-", Qt::EditRole);
    // Changing one field works out the example again at once, before any save: mark, date and
    // start number joined by the new separator.
    EXPECT_EQ(text(sf, "example"), "SF-20171016-0001");
    dialog->toggleNumberingCheck(cell(g, sf, "dateseparator"));
    EXPECT_EQ(text(sf, "dateseparator"), QStringLiteral("√"));
    EXPECT_EQ(text(sf, "example"), "SF-2017-10-16-0001");
    g->gridModel()->setData(cell(g, sf, "codetype"), QStringLiteral("季"), Qt::EditRole);
    EXPECT_EQ(text(sf, "codetype"), QStringLiteral("自定义"));
    // The date separator is still switched on, but without a date in the number it has nothing to
    // separate.
    EXPECT_EQ(text(sf, "example"), "SF-0001");
    g->gridModel()->setData(cell(g, sf, "codetype"), QStringLiteral("年月"), Qt::EditRole);
    g->gridModel()->setData(cell(g, sf, "startno"), "1", Qt::EditRole);
    EXPECT_EQ(text(sf, "startno"), "0001");
    // Changes add up in the row: 年月 brings back year and month, the flag set earlier splits them,
    // and "1" has become "0001".
    EXPECT_EQ(text(sf, "example"), "SF-2017-10-0001");
    dialog->toggleNumberingCheck(cell(g, sf, "departmentlimit"));
    EXPECT_EQ(text(sf, "departmentlimit"), QStringLiteral("√"));
    dialog->toggleNumberingCheck(cell(g, sf, "billmark"));   // not a check column
    // The check columns and the example cannot be typed into.
    EXPECT_FALSE(cell(g, sf, "dateseparator").flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(cell(g, sf, "example").flags() & Qt::ItemIsEditable);

    // Ctrl+Del after the confirmation; declined first.
    QStringList asked;
    bool yes = false;
    // Takes the place of the question box, counting the questions and answering with the current
    // value of yes.
    g->confirm = [&](const QString &q) { asked << q; return yes; };
    // Ctrl+Del acts on the current row, so the 客户资料 row is made current first.
    g->setCurrentIndex(cell(g, kh, "billmark"));
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->model()->rowCount(), 2);
    yes = true;
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g->model()->rowCount(), 1);
    EXPECT_EQ(asked.size(), 2);
    // No row is added by Insert.
    QTest::keyClick(g, Qt::Key_Insert);
    EXPECT_EQ(g->model()->rowCount(), 1);

    dialog->m_saveButton->click();
    EXPECT_TRUE(dialog->settingsSaved());
    auto fetched5 = FetchDataSet(0, "xt_billconfig", "billmark,codetype,separator,startno,example,dateseparator,departmentlimit",
                                 "billconfigid asc", 1, "");
    ASSERT_TRUE(fetched5);
    rpc::DataSet &rows = *fetched5;
    // One row is left on the server, so the deletion was saved together with the changes to the
    // other rule.
    ASSERT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.text("codetype"), QStringLiteral("年月"));
    EXPECT_EQ(rows.text("separator"), "-");
    EXPECT_EQ(rows.text("example"), "SF-2017-10-0001");
    EXPECT_TRUE(rows.boolean("dateseparator"));
    EXPECT_TRUE(rows.boolean("departmentlimit"));
}

TEST_F(SystemSettingsDialogTest, NumberingFieldsHoldNoMoreThanTheirLength)
{
    DataSetGrid *g = dialog->m_numberingGrid;
    rpc::ClientDataSet &d = dialog->m_numberingRows;
    const int sf = rowOf(d, "billmark", "SF");
    struct LengthCase {
        const char *field;
        int length;
        const char *typed;
        const char *stored;
    };
    // Typing over a cell replaces its value; the editor takes no more
    // characters than the field holds, and a start number is then held to
    // the offered ones: nine typed digits never give a nine-digit width.
    const LengthCase cases[] = {
        {"billmark", 8, "ABCDEFGHIJKL", "ABCDEFGH"},
        {"separator", 1, "--", "-"},
        {"startno", 8, "000000001", "0001"},       // cut to 00000000, not offered: 0001
        {"startno", 8, "000000010", "00000001"},   // cut to 00000001, offered: kept
        {"startno", 8, "001", "001"},              // not completed to another start number
        {"codetype", 6, "自定义自定义自定义", "自定义"},   // cut to six, then no mode: 自定义
        {"codetype", 6, "年", "年"},
    };
    // Reads the data set itself, so a value that is merely displayed or still in an open editor
    // does not count.
    auto stored = [&](const LengthCase &c) {
        return rpc::DataSet::displayText(d.value(sf, d.indexOf(QString::fromLatin1(c.field))));
    };
    for (const LengthCase &c : cases) {
        const QModelIndex at = cell(g, sf, c.field);
        const QString typed = QString::fromUtf8(c.typed);
        QLineEdit *edit = typeIntoCell(g, at, typed);
        ASSERT_TRUE(edit) << c.field;
        // The editor stops taking characters at the field's length, so the nine digits typed for a
        // start number leave eight.
        EXPECT_EQ(edit->maxLength(), c.length) << c.field;
        g->setCurrentIndex(cell(g, sf, "billtype"));   // leaving the cell posts the row
        EXPECT_FALSE(g->indexWidget(at)) << c.field;
        EXPECT_EQ(stored(c).toStdString(), c.stored) << c.field << " typed " << c.typed;
        // A longer text that arrives otherwise is cut the same way.
        g->gridModel()->setData(at, QStringLiteral("001"), Qt::EditRole);
        // This way has no editor to stop the typing, so the model has to cut the text. For
        // billmark the cell goes to 001 and then from ABCDEFGHIJKL to ABCDEFGH.
        g->gridModel()->setData(at, typed, Qt::EditRole);
        EXPECT_EQ(stored(c).toStdString(), c.stored) << c.field << " set " << c.typed;
    }
    // The cases work on one row and the last of each field remains: mark ABCDEFGH, separator "-",
    // start number 001 and mode 年, so the example has the year alone as its date.
    EXPECT_EQ(cell(g, sf, "example").data().toString(), QStringLiteral("ABCDEFGH-2017-001"));
}

TEST_F(SystemSettingsDialogTest, SavingTakesTheValueStillBeingTyped)
{
    // 保存(&S) by its accelerator leaves the cell being typed in open; what
    // the cell shows is saved all the same, in either grid.
    struct Case {
        int page;
        const char *key, *field, *typed;
    } const cases[] = {{0, "softname", "cfgvalues", "新的水务"}, {1, "SF", "startno", "001"}};
    for (const Case &c : cases) {
        // A new dialog for each case reads the tables afresh and has one open editor, in the grid
        // that the case names.
        SystemSettingsDialog d;
        d.show();
        d.m_pages->setCurrentIndex(c.page);
        DataSetGrid *g = c.page == 0 ? d.m_settingsGrid : d.m_numberingGrid;
        rpc::ClientDataSet &rows = c.page == 0 ? d.m_settingsRows : d.m_numberingRows;
        const int row = rowOf(rows, c.page == 0 ? "cfgkey" : "billmark", c.key);
        ASSERT_GE(row, 0) << c.key;
        ASSERT_TRUE(typeIntoCell(g, cell(g, row, c.field), QString::fromUtf8(c.typed))) << c.key;
        // click() runs the save without moving the focus, so the editor is not closed by leaving
        // the cell. The save has to take over its text first, or the old value would be kept.
        d.m_saveButton->click();   // as Alt+S does: the focus stays in the cell
        EXPECT_TRUE(d.settingsSaved()) << c.key;
        const QString where = c.page == 0 ? QStringLiteral("cfgkey='%1'").arg(c.key) : QStringLiteral("billmark='%1'").arg(c.key);
        auto saved = FetchDataSet(0, c.page == 0 ? "xt_accountset" : "xt_billconfig", c.field,
                                  c.page == 0 ? "accountsetid asc" : "billconfigid asc", 1, where);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->text(QString::fromLatin1(c.field)).toStdString(), c.typed) << c.key;
    }
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(SystemSettingsDialogTest, ARefusedSaveStaysOpenAndCanBeRepeated)
{
    rpc::ClientDataSet &d = dialog->m_settingsRows;
    const int softname = rowOf(d, "cfgkey", "softname");
    // This edit stays in the dialog through both saves below and is not entered a second time.
    dialog->m_settingsGrid->gridModel()->setData(cell(dialog->m_settingsGrid, softname, "cfgvalues"), "新名称", Qt::EditRole);
    // The operator's rights went away on the server meanwhile: log in as a payee.
    Session().Proxy.reset();
    op.login(2);
    dialog->m_saveButton->click();
    EXPECT_EQ(infos, QStringList{MainMenuCommands::AdministratorRefusal()});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->settingsSaved());

    Session().Proxy.reset();
    op.login(1);
    // The same open dialog saves the same pending edit once the rights are back, and closes this
    // time.
    dialog->m_saveButton->click();
    EXPECT_TRUE(dialog->settingsSaved());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settingValue("softname"), QStringLiteral("新名称"));
}

} // namespace

// ---------------------------------------------------------------- 短信参数设置

namespace {

// Logs in but leaves opening the dialog to the tests, since some of them change the stored row or
// stop the server first. The dialog reads its row when it is opened.
class SmsSettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.login(1);
        // A marker: the dialog copies its values into the session after a successful save, so this
        // text must survive a refused one.
        Session().SmsSignature = QStringLiteral("untouched");
    }
    // Can be called again within a test; the new dialog replaces the old one and reads the row
    // anew.
    void open()
    {
        dialog = std::make_unique<SmsSettingsDialog>();
        dialog->prompts.info = [this](const QString &t) { infos << t; };
        dialog->show();
    }

    OperatorSession op;
    std::unique_ptr<SmsSettingsDialog> dialog;
    QStringList infos;
};

TEST_F(SmsSettingsDialogTest, LoadsTheRowAndSavesItWholeIntoTheSession)
{
    open();
    EXPECT_EQ(dialog->m_sendModeBox->count(), 3);
    EXPECT_EQ(dialog->m_sendModeBox->currentText(), QStringLiteral("不发送"));
    EXPECT_EQ(dialog->m_defaultTemplateBox->currentText(), QStringLiteral("格式1"));
    EXPECT_EQ(dialog->m_companyNameEdit->text(), QStringLiteral("演示水务公司"));
    EXPECT_EQ(dialog->m_passwordEdit->echoMode(), QLineEdit::Password);
    // The id of the row that was read. It is 0 if the read failed, and then there is no row to
    // save to.
    EXPECT_GT(dialog->m_loadedId, 0);
    EXPECT_EQ(dialog->focusWidget(), dialog->m_accountEdit);

    dialog->m_sendModeBox->setCurrentIndex(2);
    dialog->m_defaultTemplateBox->setCurrentIndex(1);
    dialog->m_accountEdit->setText("gw");
    dialog->m_passwordEdit->setText("s'ecret");
    // A line break, angle brackets and a quote in one text show that a template is stored
    // unchanged.
    dialog->m_templateEdits[0]->setPlainText(QStringLiteral("第一行\n<户名>'s"));
    dialog->m_signatureEdit->setText(QStringLiteral("【签名】"));
    dialog->m_saveButton->click();
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
    EXPECT_TRUE(dialog->settingsSaved());
    EXPECT_FALSE(dialog->isVisible());
    const SessionState &s = Session();
    // The position in the list is the stored mode, so index 2 becomes AfterPrint, and index 1 of
    // the other list becomes template 1.
    EXPECT_EQ(s.SmsSendType, SmsSendMode::AfterPrint);
    EXPECT_EQ(s.SmsDefaultTemplate, 1);
    EXPECT_EQ(s.SmsWebPassword, "s'ecret");
    EXPECT_EQ(s.SmsTemplates[0], QStringLiteral("第一行\n<户名>'s"));
    EXPECT_EQ(s.SmsSignature, QStringLiteral("【签名】"));

    // Opened again: what was saved, line breaks and quotes included.
    open();
    EXPECT_EQ(dialog->m_sendModeBox->currentIndex(), 2);
    EXPECT_EQ(dialog->m_templateEdits[0]->toPlainText(), QStringLiteral("第一行\n<户名>'s"));
    EXPECT_EQ(dialog->m_passwordEdit->text(), "s'ecret");
}

TEST_F(SmsSettingsDialogTest, EnterWalksTheInputsToSave)
{
    PressFocusedButtonOnEnter(*qApp);
    open();
    dialog->activateWindow();
    // Keyboard focus follows the active window, so the walk must not start before the dialog is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QList<QWidget *> seen;
    dialog->m_sendModeBox->setFocus();
    for (int i = 0; i < 6; ++i) {
        // The key goes to whichever widget has the focus at that moment, so each step continues
        // from where the last one ended.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        seen << dialog->focusWidget();
    }
    EXPECT_EQ(seen, (QList<QWidget *>{dialog->m_defaultTemplateBox, dialog->m_accountEdit, dialog->m_passwordEdit, dialog->m_companyNameEdit, dialog->m_signatureEdit,
                                      dialog->m_saveButton}));
    // Enter on the last input moves the focus to the button but must not press it as well.
    EXPECT_FALSE(dialog->settingsSaved());
    // Enter on the focused 保存(&S) saves.
    QTest::keyClick(dialog->m_saveButton, Qt::Key_Return);
    EXPECT_TRUE(dialog->settingsSaved());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(infos.isEmpty()) << infos.join('\n').toStdString();
}

TEST_F(SmsSettingsDialogTest, ARefusedOrUnchosenSaveChangesNothing)
{
    // A stored mode outside the list shows no selection, and is not saved as a guess.
    std::optional<SmsConfigRow> stored = LoadSmsConfig();
    ASSERT_TRUE(stored);
    // The list has three modes, indexes 0 to 2, so 7 has no entry and the box shows index -1.
    stored->sendType = 7;
    ASSERT_TRUE(SaveSmsConfig(*stored).saved);
    open();
    EXPECT_EQ(dialog->m_sendModeBox->currentIndex(), -1);
    EXPECT_EQ(dialog->m_defaultTemplateBox->currentIndex(), 0);
    dialog->m_saveButton->click();
    EXPECT_EQ(infos, QStringList{QStringLiteral("请选择发送方式！")});
    EXPECT_FALSE(dialog->settingsSaved());

    // A valid mode is chosen now, so the next refusal can come from the missing rights alone.
    dialog->m_sendModeBox->setCurrentIndex(1);
    dialog->m_signatureEdit->setText("x");
    Session().Proxy.reset();
    op.login(2);   // the rights went away meanwhile
    infos.clear();
    dialog->m_saveButton->click();
    EXPECT_EQ(infos, QStringList{MainMenuCommands::AdministratorRefusal()});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->settingsSaved());
    // The signature box holds "x", yet the session keeps its marker: nothing is copied before the
    // server has accepted the save.
    EXPECT_EQ(Session().SmsSignature, QStringLiteral("untouched"));
    EXPECT_EQ(dialog->focusWidget(), dialog->m_accountEdit);

    // A dialog whose read failed has nothing to save to.
    op.server.stop();
    open();
    EXPECT_EQ(dialog->m_loadedId, 0);
    EXPECT_EQ(dialog->m_sendModeBox->currentIndex(), -1);
    // Opening without a server may have left a message of its own; clearing the list makes the one
    // counted below belong to the save.
    infos.clear();
    dialog->m_saveButton->click();
    EXPECT_EQ(infos.size(), 1);
    EXPECT_FALSE(dialog->settingsSaved());
}

} // namespace
