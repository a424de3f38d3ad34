/*
 * Drives the tip window through its own widgets and checks which tip is shown, how the text is
 * styled, which addresses become links, who gets the keyboard and how the start-up flag is stored.
 * Each test runs in a fresh temporary home directory that is filled from the seed databases and
 * then becomes the session's application directory. A test puts its own rows into knows.db or its
 * own text into config.ini there before it opens a window, and afterwards reads the result from
 * the text document or from the file.
 */
#include "admin/ui/TipOfTheDayWindow.h"

#include "core/SessionState.h"
#include "platform/localdb/LocalDb.h"
#include "platform/system/AppPaths.h"
#include "platform/system/ClientSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class TipOfTheDayWindowTest : public ::testing::Test
{
protected:
    // The session state is shared by the whole process, so the directory set here outlives the
    // test; the next SetUp replaces it.
    void SetUp() override
    {
        localdb::CreateMissingDatabases(QDir(sys::InstallDir()).filePath(QStringLiteral("seed")), home.path());
        Session().AppDir = home.path();
    }
    // Replaces the whole table, so none of the seeded tips remain. The recid counts up from 1 in
    // list order, which makes the last tip of the list the newest one.
    void setTips(const QStringList &tips)
    {
        localdb::LocalDb knows(QDir(home.path()).filePath(QStringLiteral("knows.db")));
        knows.exec(QStringLiteral("delete from knows"));
        int recid = 0;
        for (const QString &tip : tips)
            knows.exec(QStringLiteral("insert into knows (recid, content) values (?, ?)"), {++recid, tip});
    }
    QString ini() const { return QDir(home.path()).filePath(QStringLiteral("config.ini")); }
    // The file is closed when f goes out of scope, so the text is on disk when the helper returns.
    // A failed ASSERT leaves only this helper, not the calling test.
    void writeIni(const QByteArray &text)
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The number as the file holds it, 1 when missing.
    int storedFlag() const
    {
        return QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Cfg/KnowsFlag"), 1).toInt();
    }
    // Each text block becomes one line: index 0 is the heading, 1 the rule of dashes and 2 the
    // tip.
    static QStringList lines(const TipOfTheDayWindow &w) { return w.m_tipView->toPlainText().split(QLatin1Char('\n')); }

    QTemporaryDir home;
};

TEST_F(TipOfTheDayWindowTest, ShowsTheNewestTipFirstAndCyclesWithNext)
{
    setTips({"一", "二", "三"});
    TipOfTheDayWindow *w = TipOfTheDayWindow::showFor(nullptr);
    ASSERT_TRUE(w);
    // The third tip has recid 3, the highest, and is shown first. Next then goes down to 2 and 1
    // and wraps round to 3.
    EXPECT_EQ(lines(*w), (QStringList{"  您知道吗？", QString(85, '-'), "三"}));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        w->m_nextButton->click();
        seen << lines(*w).value(2);
    }
    EXPECT_EQ(seen, (QStringList{"二", "一", "三"}));
    // Only one window at a time.
    EXPECT_EQ(TipOfTheDayWindow::showFor(nullptr), w);
    w->close();
    // processEvents does not carry out a deferred delete, so it is sent by hand; only then can
    // openWindow be expected to have forgotten the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TipOfTheDayWindow::openWindow(), nullptr);
}

TEST_F(TipOfTheDayWindowTest, HeadingRuleAndTipHaveTheirOwnStyles)
{
    setTips({"请访问 https://www.example.com/help 了解更多。"});
    TipOfTheDayWindow w;
    QUrl clicked;
    // The hook takes the place of the normal opening, so the click is recorded in the test.
    w.openLink = [&](const QUrl &u) { clicked = u; };
    w.show();
    const QTextDocument *doc = w.m_tipView->document();
    // Reads the format of a block's first fragment, so the block must hold some text.
    auto formatAt = [doc](int block) { return doc->findBlockByNumber(block).begin().fragment().charFormat(); };
    EXPECT_EQ(formatAt(0).fontPointSize(), 14);
    EXPECT_EQ(formatAt(0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(0).foreground().color(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(formatAt(1).fontPointSize(), 9);
    EXPECT_EQ(formatAt(2).foreground().color(), QColor(0x00, 0x80, 0x00));
    // The address is a link and opens through the hook.
    bool linked = false;
    // The tip has plain text on both sides of the address, so the link is not the first fragment
    // and the whole block is walked.
    for (auto it = doc->findBlockByNumber(2).begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor()) {
            linked = true;
            EXPECT_EQ(it.fragment().charFormat().anchorHref(), QStringLiteral("https://www.example.com/help"));
        }
    EXPECT_TRUE(linked);
    emit w.m_tipView->anchorClicked(QUrl(QStringLiteral("https://www.example.com/help")));
    EXPECT_EQ(clicked, QUrl(QStringLiteral("https://www.example.com/help")));
}

TEST_F(TipOfTheDayWindowTest, TheRuleStaysOnOneLineAtTheWindowsSize)
{
    setTips({"一"});
    TipOfTheDayWindow w;
    w.show();
    // The viewport has its final width only once the window is laid out and shown, and the
    // measurements below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.size(), QSize(364, 215));
    const QTextDocument *doc = w.m_tipView->document();
    const QTextBlock rule = doc->findBlockByNumber(1);
    ASSERT_EQ(rule.text(), QString(85, '-'));
    const QTextCharFormat format = rule.begin().fragment().charFormat();
    EXPECT_EQ(format.fontPointSize(), 9);
    // The character format carries only the properties set on it; resolving against the document's
    // default font fills in the rest, such as the family.
    const QFont font = format.font().resolve(doc->defaultFont());
    const qreal room = w.m_tipView->viewport()->width() - 2 * doc->documentMargin();
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(rule.text()), room) << font.family().toStdString();
    ASSERT_TRUE(rule.layout());
    // This counts lines after wrapping, so a rule that is too wide would give 2 although it is
    // still a single block.
    EXPECT_EQ(rule.layout()->lineCount(), 1);
    // The tip still starts on the third line.
    EXPECT_EQ(doc->findBlockByNumber(2).text(), QStringLiteral("一"));
}

TEST_F(TipOfTheDayWindowTest, AddressesOtherThanWebAndMailAreNeitherLinksNorOpened)
{
    // One tip holds all three kinds of address, and only the mailto one may turn into an anchor.
    setTips({"下载 ftp://files.example.com/a.exe 或 file:///tmp/x 后写信到 mailto:a@example.com"});
    TipOfTheDayWindow w;
    QList<QUrl> opened;
    w.openLink = [&](const QUrl &u) { opened << u; };
    w.show();
    QStringList hrefs;
    for (auto it = w.m_tipView->document()->findBlockByNumber(2).begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor())
            hrefs << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(hrefs, QStringList{QStringLiteral("mailto:a@example.com")});
    // An anchor clicked by any other way is checked again.
    emit w.m_tipView->anchorClicked(QUrl(QStringLiteral("ftp://files.example.com/a.exe")));
    emit w.m_tipView->anchorClicked(QUrl(QStringLiteral("file:///tmp/x")));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TipOfTheDayWindowTest, TheTipTakesTheKeysFromTheWindowThatOpenedIt)
{
    setTips({"一"});
    QWidget main;
    main.show();
    QLineEdit entry(&main);   // the bill entry's customer box that keeps the focus
    entry.show();
    main.activateWindow();
    entry.setFocus();
    TipOfTheDayWindow *w = TipOfTheDayWindow::showFor(&main);
    // The opener goes on and activates its own window within the same step.
    main.activateWindow();
    entry.setFocus();
    // Activation is judged only after the pending events have run, so the opener's later
    // activateWindow and setFocus have had their chance to win.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w);
    EXPECT_EQ(QApplication::focusWidget(), w->m_nextButton);
    w->close();
    // Finishes the deletion here, so no open window is left over for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TipOfTheDayWindowTest, AnEmptyTableShowsHeadingAndRuleOnly)
{
    setTips({});
    TipOfTheDayWindow w;
    w.show();
    // Without rows the third line is still there but empty, and Next must leave it so.
    EXPECT_EQ(lines(w), (QStringList{"  您知道吗？", QString(85, '-'), ""}));
    w.m_nextButton->click();
    EXPECT_EQ(lines(w).value(2), QString());
}

// The check box shows config.ini's flag and writes it at once.
TEST_F(TipOfTheDayWindowTest, TheStartUpFlagIsReadAndWritten)
{
    const struct {
        QByteArray ini;
        bool ticked;
        // The value in the file once the window is open. A stored 5 must become 1, and so must
        // abc, which storedFlag would read as 0 if it were still there; the window therefore
        // writes the corrected value back itself.
        int after;
    } cases[] = {
        {"", true, 1},
        {"[Cfg]\nKnowsFlag=0\n", false, 0},
        {"[Cfg]\nKnowsFlag=5\n", true, 1},
        {"[Cfg]\nKnowsFlag=abc\n", true, 1},
    };
    for (const auto &c : cases) {
        writeIni(c.ini);
        TipOfTheDayWindow w;
        w.show();
        EXPECT_EQ(w.m_showAtStartBox->isChecked(), c.ticked) << c.ini.constData();
        EXPECT_EQ(storedFlag(), c.after) << c.ini.constData();
        w.m_showAtStartBox->click();
        // The file is read while the window is still open, so the click itself must have saved the
        // flag.
        EXPECT_EQ(storedFlag(), c.ticked ? 0 : 1) << c.ini.constData();
    }
    // A directory without config.ini counts as switched on.
    QTemporaryDir empty;
    EXPECT_TRUE(sys::ClientSettings(empty.path()).tipOfTheDayAtStart());
}

TEST_F(TipOfTheDayWindowTest, TheDeliveredTipsAreThere)
{
    // No setTips here: the tip comes from the seed databases copied by SetUp.
    TipOfTheDayWindow w;
    w.show();
    EXPECT_FALSE(w.currentTip().isEmpty());
}

} // namespace
