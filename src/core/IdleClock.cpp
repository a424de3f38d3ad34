/*
 * Measures the time since the last input by filtering the application's events, and decides when
 * the idle lock is due. Input events move m_lastInput forward; idleMs() is the distance from it to
 * now().
 */
#include "IdleClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

} // namespace

InputIdleClock::InputIdleClock(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    // The timer must run before now() is first asked, as elapsed() is undefined on a timer that
    // was not started.
    m_timer.start();
    m_lastInput = now();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputIdleClock::~InputIdleClock()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

qint64 InputIdleClock::now() const
{
    return m_clock ? m_clock() : m_timer.elapsed();
}

qint64 InputIdleClock::idleMs() const
{
    return now() - m_lastInput;
}

void InputIdleClock::touch()
{
    m_lastInput = now();
}

InputIdleClock *InputIdleClock::instance()
{
    // QPointer turns null when the application deletes the clock, so a later call does not return
    // a dangling pointer.
    static QPointer<InputIdleClock> clock;
    if (!clock && QCoreApplication::instance())
        clock = new InputIdleClock({}, QCoreApplication::instance());
    return clock;
}

bool InputIdleClock::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type()))
        touch();
    // The base returns false, so input is only observed and still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

bool IdleLockDue(qint64 idleMs, int autoLockMinutes)
{
    if (autoLockMinutes <= 0)
        return false;
    // With 5 minutes, 299999 ms gives 299 seconds and is not due; 300000 ms gives 300 and is.
    return idleMs / 1000 >= qint64(autoLockMinutes) * 60;
}
