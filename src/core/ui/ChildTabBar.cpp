/*
 * Draws the tab strip for the child windows and moves a single close button to whichever tab is
 * current. Insertions, removals, moves and changes of the current tab all end in placeCloseButton,
 * which detaches the button from other tabs before attaching it. The bill entry tab, known by its
 * caption, gets no button. Closing is only requested through closeRequested, by the button or a
 * double click; removeChildTab takes the tab itself away.
 */
#include "ChildTabBar.h"

#include "MainWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int kStripHeight = 23;
constexpr int kCloseButtonSize = 16;
// Room for the close button: 19 pixels from the tab's right edge.
constexpr int kCloseButtonRoom = 19;
}

ChildTabBar::ChildTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setMovable(true);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("SpdClose"));
    m_closeButton->setText(QStringLiteral("X"));
    m_closeButton->setToolTip(QStringLiteral("关闭当前窗体"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setCursor(Qt::ArrowCursor);
    m_closeButton->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    // Grey, red while the pointer is on it.
    m_closeButton->setStyleSheet(
        QStringLiteral("QToolButton { color: grey; font-weight: bold; border: none; padding: 0; }"
                       "QToolButton:hover { color: red; }"));
    m_closeButton->hide();
    connect(m_closeButton, &QToolButton::clicked, this, &ChildTabBar::closeRequested);

    // Connected after the button exists, since the slot works on it.
    connect(this, &QTabBar::currentChanged, this, &ChildTabBar::placeCloseButton);
    connect(this, &QTabBar::tabMoved, this, &ChildTabBar::placeCloseButton);
}

QToolButton *ChildTabBar::closeButton() const
{
    return m_closeButton;
}

// Compares the whole caption, blanks included; of several equal captions the first is found, and
// -1 means none.
int ChildTabBar::findTab(const QString &text) const
{
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) == text)
            return i;
    }
    return -1;
}

void ChildTabBar::removeChildTab(int index)
{
    if (index < 0 || index >= count())
        return;
    // QTabBar deletes the buttons of a tab it removes. The shared button is detached first, or the
    // bar would lose it for every later tab.
    if (tabButton(index, RightSide) == m_closeButton)
        setTabButton(index, RightSide, nullptr);
    removeTab(index);
}

QSize ChildTabBar::tabSizeHint(int index) const
{
    // Sized for the bold face so that a tab keeps its width when it is selected.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString text = tabText(index);
    int width = metrics.horizontalAdvance(text) + 6 + 6;
    // For a caption 60 pixels wide the plain width is 72, with the button 60 + 6 + 19 + 4 = 89.
    // Blanks at the ends count only in the plain width, so a caption padded to 90 pixels gets 102.
    if (text != BillEntryCaption())
        width = qMax(width, metrics.horizontalAdvance(text.trimmed()) + 6 + kCloseButtonRoom + 4);
    return QSize(width, qMax(kStripHeight, metrics.height() + 8));
}

void ChildTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int current = currentIndex();
    for (int i = 0; i < count(); ++i) {
        const QRect rect = tabRect(i);
        const bool selected = i == current;
        painter.fillRect(rect, palette().color(selected ? QPalette::Light : QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect's outline reaches one pixel beyond the given width and height; the adjustment
        // keeps it inside the tab.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));

        QFont face = font();
        face.setBold(selected);
        painter.setFont(face);
        painter.setPen(selected ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
        // The selected caption sits slightly lower and further right, which sets it apart along
        // with the bold blue face.
        const QPoint offset = selected ? QPoint(6, 6) : QPoint(4, 3);
        painter.drawText(rect.adjusted(offset.x(), offset.y(), 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         tabText(i));
    }
}

void ChildTabBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit closeRequested();
    QTabBar::mouseDoubleClickEvent(event);
}

void ChildTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    placeCloseButton();
}

void ChildTabBar::tabRemoved(int index)
{
    // Another tab may now be current, so the button is placed anew.
    QTabBar::tabRemoved(index);
    placeCloseButton();
}

void ChildTabBar::placeCloseButton()
{
    if (!m_closeButton)
        return;
    const int current = currentIndex();
    // One widget can't serve two tabs, so the old holder gives it up before the current tab takes
    // it.
    for (int i = 0; i < count(); ++i) {
        if (i != current && tabButton(i, RightSide) == m_closeButton)
            setTabButton(i, RightSide, nullptr);
    }
    if (current < 0)
        return;
    // Hidden explicitly, since the button is a child of the bar and may be attached to no tab at
    // this point.
    if (tabText(current) == BillEntryCaption()) {
        if (tabButton(current, RightSide) == m_closeButton)
            setTabButton(current, RightSide, nullptr);
        m_closeButton->hide();
    } else if (tabButton(current, RightSide) != m_closeButton) {
        // setTabButton also shows the button again after it was hidden. The check above skips the
        // work when it is already in place.
        setTabButton(current, RightSide, m_closeButton);
    }
}
