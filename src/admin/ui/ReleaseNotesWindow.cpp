/*
 * Builds a read-only text window in two steps. The constructor lays out a browser widget and fills
 * it with a fixed list of lines, joined into one document with one text block a line. Colouring
 * waits for the first show and finds its targets in the finished document: the contact lines by
 * block number, the version headings and the release line by the marks they contain. The order of
 * the lines, the marks and the length constants therefore have to change together.
 */
#include "ReleaseNotesWindow.h"

#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "core/WebLinks.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QString kHeadingMark = QStringLiteral("升级内容：");
const QString kReleaseMark = QStringLiteral("正式版发布！");
constexpr int kHeadingLength = 13;   // yyyymmdd and 升级内容：
constexpr int kContactLines = 3;     // the lines after the first rule

QString rule() { return QString(170, QLatin1Char('-')); }

// The cursor comes by value, so moving it here leaves the caller's cursor alone. from is a
// position in the whole document, not in a line.
void colour(QTextCursor cursor, int from, int length, const QColor &color, bool bold)
{
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(color);
    if (bold)
        f.setFontWeight(QFont::Bold);
    // Merging sets just the colour and the weight; whatever else the characters carry, such as a
    // link's target, stays.
    cursor.mergeCharFormat(f);
}

} // namespace

QString ReleaseNotesWindow::Caption() { return QStringLiteral("升级日志"); }

QStringList ReleaseNotesWindow::releaseNotes()
{
    // highlightNotes takes blocks 1 to 3 for the contact lines, so the rule must stay at index 0
    // with these three right after it; a further contact line needs kContactLines raised.
    QStringList t{rule(),
                  QStringLiteral("官方网站：http://www.lanli-soft.example"),
                  QStringLiteral("电子邮件：service@lanli-soft.example 或 support@lanli-soft.example"),
                  QStringLiteral("在线联系：电话 400-800-6498 或 帮助菜单→在线反馈"),
                  rule()};
    struct Entry {
        const char *date;
        QStringList added, fixed;
    };
    const QStringList details{QStringLiteral("修正其他细节问题")};
    const Entry entries[] = {
        {"20171016", {}, details},
        {"20170724", {}, details},
        {"20170722",
         {QStringLiteral("增加单据查询中高级查询里地址查询功能"), QStringLiteral("增加单据汇总中地址查询功能"),
          QStringLiteral("增加单据明细中地址查询功能")},
         details},
        {"20170707", {QStringLiteral("增加导入水费收据功能")}, details},
        {"20170308", {}, details},
        {"20161104", {}, details},
        {"20161103", {}, details},
        {"20160817", {}, details},
    };
    // An entry gives a heading, its non-empty sections numbered from 1, and a closing rule:
    // 20171016, with nothing added, makes four lines; 20170722, with three additions and one
    // correction, makes eight.
    for (const Entry &e : entries) {
        t << QString::fromLatin1(e.date) + kHeadingMark;
        if (!e.added.isEmpty()) {
            t << QStringLiteral("增加：");
            for (int i = 0; i < e.added.size(); ++i)
                t << QStringLiteral("%1、%2").arg(i + 1).arg(e.added[i]);
        }
        if (!e.fixed.isEmpty()) {
            t << QStringLiteral("修正：");
            for (int i = 0; i < e.fixed.size(); ++i)
                t << QStringLiteral("%1、%2").arg(i + 1).arg(e.fixed[i]);
        }
        t << rule();
    }
    t << QStringLiteral("2016年4月正式版发布！");
    return t;
}

ReleaseNotesWindow::ReleaseNotesWindow(QWidget *parent)
    : MdiChildForm(Caption(), parent)
{
    setObjectName(QStringLiteral("Form_XT_UpdateLog"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setMinimumSize(835, 500);
    const SessionState &s = Session();
    // Without a known client area the window keeps its default size. A client area of 1200 by 450
    // gives 1200 by 500, as the minimum wins for each side separately.
    if (s.MainClientWidth > 0 && s.MainClientHeight > 0)
        resize(qMax(835, s.MainClientWidth), qMax(500, s.MainClientHeight));

    m_notesView = new QTextBrowser(this);
    m_notesView->setFrameShape(QFrame::NoFrame);
    m_notesView->setReadOnly(true);
    // Keeps the widget from navigating to the address itself; anchorClicked still fires, and the
    // handler below decides.
    m_notesView->setOpenLinks(false);
    m_notesView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notesView->setFont(font());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_notesView);
    connect(m_notesView, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // A failure to open is not reported; an anchor that is no web or
        // mail address is not opened at all.
        if (!IsOpenableLink(url))
            return;
        if (openLink)
            openLink(url);
        else
            QDesktopServices::openUrl(url);
    });
    fillText();
    RunOnFirstShow(this, [this] { highlightNotes(); });
}

void ReleaseNotesWindow::fillText()
{
    // The text as written, its web addresses turned into links.
    m_notesView->clear();
    QTextCursor cursor(m_notesView->document());
    InsertTextWithLinks(cursor, releaseNotes().join(QLatin1Char('\n')), QTextCharFormat());
}

void ReleaseNotesWindow::highlightNotes()
{
    QTextDocument *doc = m_notesView->document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // The contact block: from the start of the line after the first rule to
    // the end of the third contact line, the breaks between them included.
    const QTextBlock first = doc->findBlockByNumber(1);
    const QTextBlock last = doc->findBlockByNumber(kContactLines);
    // A block's length counts its closing break, hence the minus one. The first rule and its break
    // fill positions 0 to 170, so the green starts at 171.
    if (first.isValid() && last.isValid())
        colour(cursor, first.position(), last.position() + last.length() - 1 - first.position(), QColor(0x00, 0x80, 0x00), false);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        if (t.contains(kHeadingMark))
            colour(cursor, b.position(), qMin<int>(kHeadingLength, t.size()), QColor(0xFF, 0x00, 0x00), true);
        else if (t.contains(kReleaseMark))
            colour(cursor, b.position(), t.size(), QColor(0x80, 0x00, 0x00), true);
    }
    cursor.endEditBlock();
    m_notesView->setFocus();
    // The caret moves to the start along with the scroll bar, so that keyboard scrolling begins at
    // the newest entry.
    QTextCursor top(doc);
    top.movePosition(QTextCursor::Start);
    m_notesView->setTextCursor(top);
    m_notesView->verticalScrollBar()->setValue(0);
}
