/*
 * Shows tips from the local database knows.db in a small window of which one is open at a time.
 * showFor creates it or returns the open one, and the first show loads the tips and displays the
 * first. m_tips and m_current carry the state: an index into the rows, or -1 when there are none.
 * showNextTip moves the index and showTip rebuilds the whole text from it. The check box writes
 * its state to the client settings whenever it changes.
 */
#include "TipOfTheDayWindow.h"

#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "core/WebLinks.h"
#include "core/ui/MessageBoxes.h"
#include "platform/system/ClientSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTextBrowser>
#include <QTextCursor>
#include <cmath>

namespace {

// A QPointer turns null by itself when its window is destroyed. As the window deletes itself on
// close, the next showFor then builds a new one.
QPointer<TipOfTheDayWindow> openTips;

const QString kHeading = QStringLiteral("  您知道吗？");
// Used both for drawing the rule and for measuring it in ruleFormat; the two must agree or the
// rule wraps.
const int kRuleLength = 85;

// The three parts of the shown text, each in a style of its own.
enum class TipPart { Heading, Rule, Tip };

// Each part sets colour, size and weight, so none depends on what was inserted before it. The rule
// takes its colour from the palette at the time of the call; the other two are fixed.
QTextCharFormat styleOf(TipPart part)
{
    QTextCharFormat f;
    switch (part) {
    case TipPart::Heading:
        f.setForeground(QColor(0x80, 0x80, 0x80));
        f.setFontPointSize(14);
        f.setFontWeight(QFont::Bold);
        break;
    case TipPart::Rule:
        f.setForeground(QApplication::palette().color(QPalette::WindowText));
        f.setFontPointSize(9);
        f.setFontWeight(QFont::Normal);
        break;
    case TipPart::Tip:
        f.setForeground(QColor(0x00, 0x80, 0x00));
        f.setFontPointSize(9);
        f.setFontWeight(QFont::Normal);
        break;
    }
    return f;
}

} // namespace

TipOfTheDayWindow::TipOfTheDayWindow(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form_XT_Knows"));
    // The window must be created with new, and a pointer kept from showFor is dangling after the
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("每日一贴"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(364, 215);

    m_tipView = new QTextBrowser(this);
    m_tipView->setGeometry(10, 10, 342, 158);
    m_tipView->setFrameShape(QFrame::NoFrame);
    m_tipView->setReadOnly(true);
    // Keeps the browser from loading a clicked address in place of the tip. anchorClicked is still
    // emitted, and the handler below decides.
    m_tipView->setOpenLinks(false);
    // A placeholder until loadTips replaces it; it also stays when loading the tips fails.
    m_tipView->setPlainText(QStringLiteral("你知道吗？\n") + QString(84, QLatin1Char('-')) + QStringLiteral("\n-"));
    connect(m_tipView, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Only web and mail addresses open; a failure to open is not reported.
        if (!IsOpenableLink(url))
            return;
        if (openLink)
            openLink(url);
        else
            QDesktopServices::openUrl(url);
    });

    m_nextButton = new QPushButton(QStringLiteral("下一条(&N)"), this);
    m_nextButton->setGeometry(186, 178, 75, 28);
    connect(m_nextButton, &QPushButton::clicked, this, &TipOfTheDayWindow::showNextTip);
    m_closeButton = new QPushButton(QStringLiteral("关闭(&C)"), this);
    m_closeButton->setGeometry(279, 178, 75, 28);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_showAtStartBox = new QCheckBox(QStringLiteral("总是在启动时显示本页"), this);
    m_showAtStartBox->setGeometry(12, 182, 143, 17);
    // toggled is emitted only when the state changes. The box starts unticked, so loading a flag
    // that is off writes nothing.
    connect(m_showAtStartBox, &QCheckBox::toggled, this, &TipOfTheDayWindow::writeStartUpFlag);
    setTabOrder(m_tipView, m_nextButton);
    setTabOrder(m_nextButton, m_closeButton);
    setTabOrder(m_closeButton, m_showAtStartBox);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RunOnFirstShow(this, [this] { loadTips(); });
}

TipOfTheDayWindow *TipOfTheDayWindow::openWindow()
{
    return openTips;
}

// The owner counts only when a window is created. One that is already open is returned as it is,
// neither raised nor given the focus.
TipOfTheDayWindow *TipOfTheDayWindow::showFor(QWidget *owner)
{
    if (openTips)
        return openTips;
    auto *window = new TipOfTheDayWindow(owner);
    openTips = window;
    window->show();
    // The keys go to the tip, not to the window that opened it: at start-up
    // the bill entry opens right after and would keep the focus otherwise.
    const auto activate = [window] {
        window->raise();
        window->activateWindow();
        window->m_nextButton->setFocus();
    };
    activate();
    // Runs the activation a second time from the event loop, after what the caller does next. With
    // the window as context, the queued call is dropped if the window is gone by then.
    QMetaObject::invokeMethod(window, activate, Qt::QueuedConnection);
    return window;
}

// The highest recid comes first, so the window opens on that tip. An exception from the database
// or the settings is shown as a message and skips what is left of the block, but the focus is
// still set.
void TipOfTheDayWindow::loadTips()
{
    try {
        const localdb::LocalDb knows(QDir(Session().AppDir).filePath(QStringLiteral("knows.db")));
        m_tips = knows.query(QStringLiteral("select * from knows order by recid desc"));
        m_current = m_tips.empty() ? -1 : 0;
        // Ticking the box writes the flag back, as a click would.
        m_showAtStartBox->setChecked(sys::ClientSettings(Session().AppDir).tipOfTheDayAtStart());
        showTip();
    } catch (const std::exception &e) {
        ShowInfo(QString::fromUtf8(e.what()));
    }
    m_nextButton->setFocus();
}

// A value of 0 or more means m_tips has rows, as loadTips sets -1 for an empty result. Without a
// tip the text is empty, and showTip shows only heading and rule.
QString TipOfTheDayWindow::currentTip() const
{
    return m_current >= 0 ? m_tips[std::size_t(m_current)].text(QStringLiteral("content")) : QString();
}

void TipOfTheDayWindow::showTip()
{
    m_tipView->clear();
    QTextCursor cursor(m_tipView->document());
    // The edit block joins the inserts into one change, so the document is laid out once at its
    // end.
    cursor.beginEditBlock();
    cursor.insertText(kHeading, styleOf(TipPart::Heading));
    cursor.insertText(QStringLiteral("\n"), styleOf(TipPart::Heading));
    const QTextCharFormat rule = ruleFormat();
    cursor.insertText(QString(kRuleLength, QLatin1Char('-')), rule);
    cursor.insertText(QStringLiteral("\n"), rule);
    // The tip in green, its web addresses as links.
    const QString tip = currentTip();
    const QTextCharFormat body = styleOf(TipPart::Tip);
    InsertTextWithLinks(cursor, tip, body);
    cursor.endEditBlock();
    // Puts the view's cursor at the start, so a tip longer than the view is shown from its
    // heading.
    QTextCursor top(m_tipView->document());
    top.movePosition(QTextCursor::Start);
    m_tipView->setTextCursor(top);
}

QTextCharFormat TipOfTheDayWindow::ruleFormat() const
{
    // Tahoma's hyphen is narrow enough for the 85 of the rule to fill one
    // line of the view; the fonts that stand in for it here are wider, so
    // the dashes move closer together rather than wrap onto a second line.
    QTextCharFormat format = styleOf(TipPart::Rule);
    const QString rule(kRuleLength, QLatin1Char('-'));
    // The format sets only size and weight; resolve takes the family from the document's default
    // font, so the measured width is that of the drawn text.
    const QFont font = format.font().resolve(m_tipView->document()->defaultFont());
    const qreal room = m_tipView->contentsRect().width() - 2 * m_tipView->document()->documentMargin() - 1;
    const qreal natural = QFontMetricsF(font).horizontalAdvance(rule);
    if (natural > room) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // The excess is shared among the 85 dashes and rounded up to hundredths, so rounding never
        // leaves the rule too wide. With a document margin of 4 the room is 342 - 8 - 1 = 333.
        // Dashes of 5 pixels need 425, and 92 / 85 rounds up to 1.09, which takes away 92.65.
        format.setFontLetterSpacing(-std::ceil((natural - room) / kRuleLength * 100) / 100);
    }
    return format;
}

// Wraps round at the end: three tips run 0, 1, 2, 0. The empty case returns first, since a
// remainder by zero is undefined.
void TipOfTheDayWindow::showNextTip()
{
    if (m_tips.empty()) {
        showTip();
        return;
    }
    m_current = (m_current + 1) % int(m_tips.size());
    showTip();
}

// Runs as a slot, and Qt does not support exceptions passing through signal delivery, so a failed
// write is caught here and shown.
void TipOfTheDayWindow::writeStartUpFlag(bool checked)
{
    try {
        sys::ClientSettings(Session().AppDir).setTipOfTheDayAtStart(checked);
    } catch (const std::exception &e) {
        ShowInfo(QString::fromUtf8(e.what()));
    }
}

// A plain QWidget, unlike a QDialog, does not close on Escape, so it is handled here. Other keys
// go on to the base class.
void TipOfTheDayWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
