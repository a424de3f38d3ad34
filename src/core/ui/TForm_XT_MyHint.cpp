/*
 * Shows a "please wait" window while the program is busy, and supplies the shaping and immediate
 * painting that such windows need. ShowWaitHint and HideWaitHint reach the one registered window
 * through a file-level pointer and do nothing while there is none; WaitHintScope pairs the two
 * calls over a block. A BusyGuard is held from showing until hiding.
 */
#include "TForm_XT_MyHint.h"

#include <QApplication>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace {

TForm_XT_MyHint *hintWindow = nullptr;

} // namespace

// The window must already have its final size, since both the rounded mask and the centring are
// computed from its rect. Changing the window flags also hides a widget that is visible, so it has
// to be shown afterwards, as PaintNow does.
void ShapeHintWindow(QWidget *window)
{
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    window->setWindowOpacity(234 / 255.0);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(78, 124, 181));
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), 10, 10);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));

    // Moves the window's centre onto that of the free screen area. For a 350 x 150 window the
    // local centre is (174, 74); with a free area centred at (959, 519) its top left goes to (785,
    // 445).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void PaintNow(QWidget *window)
{
    window->show();
    window->raise();
    // Delivers the pending show events though the caller does not return to the event loop. User
    // input is held back, so no click or key can start other work from here, but timers can still
    // fire.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Paints at once; update() would only queue a paint that the busy caller might not let through
    // for a long time.
    window->repaint();
}

TForm_XT_MyHint::TForm_XT_MyHint(QWidget *parent)
    : QWidget(parent)
{
    hintWindow = this;
    setObjectName(QStringLiteral("Form_XT_MyHint"));
    setWindowTitle(QStringLiteral("提示"));
    setFixedSize(350, 150);

    StaticText1 = new QLabel(defaultText(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(47, 63, 236, 23);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(19);
    font.setBold(true);
    StaticText1->setFont(font);
    StaticText1->setStyleSheet(QStringLiteral("color: white;"));
    // The text may be longer than the designed width.
    StaticText1->adjustSize();

    ShapeHintWindow(this);
}

TForm_XT_MyHint::~TForm_XT_MyHint()
{
    if (hintWindow == this)
        hintWindow = nullptr;
}

TForm_XT_MyHint *TForm_XT_MyHint::instance()
{
    return hintWindow;
}

QString TForm_XT_MyHint::defaultText()
{
    return QStringLiteral("正在加载数据，请稍候......");
}

void TForm_XT_MyHint::showHint(const QString &text)
{
    // An empty text keeps the label as it is, which is the default text after construction or
    // after hideHint().
    if (!text.isEmpty())
        StaticText1->setText(text);
    StaticText1->adjustSize();
    // Before the paint: the timers may fire while it runs.
    if (!m_busy)
        m_busy = std::make_unique<BusyGuard>();
    PaintNow(this);
}

void TForm_XT_MyHint::hideHint()
{
    StaticText1->setText(defaultText());
    StaticText1->adjustSize();
    hide();
    // Released last, once the window is hidden and its text is reset for the next use.
    m_busy.reset();
}

void ShowWaitHint(const QString &text)
{
    if (TForm_XT_MyHint *hint = TForm_XT_MyHint::instance())
        hint->showHint(text);
}

void HideWaitHint()
{
    if (TForm_XT_MyHint *hint = TForm_XT_MyHint::instance())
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
