/*
 * Shows a please-wait window around long calls that block the GUI thread. ShowWaitHint and
 * HideWaitHint, or a WaitHintScope, reach the window through one process-wide pointer that the
 * BusyWindow constructor sets. showHint takes the BusyGuard first and then paints through
 * PaintNow; hideHint hides the window and releases the guard. SetUpHintWindow and ShapeHintWindow
 * give a window its look and can serve other windows too.
 */
#include "BusyWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace {

// Not an owner: the constructor registers the window here and the destructor takes it out.
BusyWindow *hintWindow = nullptr;

} // namespace

void ShapeHintWindow(QWidget *window)
{
    // Changing the flags of a widget hides it, so the window appears only with a later show().
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setWindowOpacity(234 / 255.0);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(78, 124, 181));
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    // The mask is cut from the current size, so the size must be final before this; a later resize
    // would leave the old outline.
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), 10, 10);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));

    // For 350 x 150 the window's own centre is (174, 74), which is subtracted from the centre of
    // the usable screen area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

QLabel *SetUpHintWindow(QWidget *window, const QString &objectName, const QString &title, const QString &text,
                        const QPoint &textAt)
{
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setFixedSize(350, 150);

    auto *label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("StaticText1"));
    label->setGeometry(QRect(textAt, QSize(236, 23)));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->adjustSize();

    ShapeHintWindow(window);
    return label;
}

void PaintNow(QWidget *window)
{
    window->show();
    window->raise();
    // Lets the window system's events in so that the window gets mapped, while clicks and keys
    // stay queued and can't start another action in the middle of the call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

BusyWindow::BusyWindow(QWidget *parent)
    : QWidget(parent)
{
    hintWindow = this;
    m_textLabel =
        SetUpHintWindow(this, QStringLiteral("Form_XT_MyHint"), QStringLiteral("提示"), defaultText(), {47, 63});
}

BusyWindow::~BusyWindow()
{
    // A newer window may have registered itself meanwhile; its entry must survive the end of this
    // one.
    if (hintWindow == this)
        hintWindow = nullptr;
}

BusyWindow *BusyWindow::instance()
{
    return hintWindow;
}

QString BusyWindow::defaultText()
{
    return QStringLiteral("正在加载数据，请稍候......");
}

void BusyWindow::showHint(const QString &text)
{
    // A repeated call keeps the guard already held, so a single hideHint() releases it.
    if (!text.isEmpty())
        m_textLabel->setText(text);
    m_textLabel->adjustSize();
    // Before the paint: the timers may fire while it runs.
    if (!m_busy)
        m_busy = std::make_unique<BusyGuard>();
    PaintNow(this);
}

void BusyWindow::hideHint()
{
    m_textLabel->setText(defaultText());
    m_textLabel->adjustSize();
    hide();
    m_busy.reset();
}

void ShowWaitHint(const QString &text)
{
    if (BusyWindow *hint = BusyWindow::instance())
        hint->showHint(text);
}

void HideWaitHint()
{
    if (BusyWindow *hint = BusyWindow::instance())
        hint->hideHint();
}

WaitHintScope::WaitHintScope(const QString &text)
{
    ShowWaitHint(text);
}

WaitHintScope::~WaitHintScope()
{
    HideWaitHint();
}

// Qt keeps override cursors on a stack, so nested scopes each remove just their own.
WaitCursorScope::WaitCursorScope()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursorScope::~WaitCursorScope()
{
    QApplication::restoreOverrideCursor();
}
