#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>

// How long the operator has left this program alone.
//
// Linux desktops have no portable system-wide idle time (Wayland offers
// none to ordinary clients), so this counts keyboard and mouse input to
// this program only: an operator typing in another program for longer than
// the idle minutes gets locked here, which a system-wide count would not do.
class IdleSource
{
public:
    virtual ~IdleSource() = default;
    // Milliseconds since the last input.
    virtual qint64 idleMs() const = 0;
};

// An application-wide event filter that notes the time of every key press
// and mouse input. The clock is injectable so that tests need not wait.
class InputIdleClock : public QObject, public IdleSource
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;   // milliseconds, monotonic

    // Watches the application object when there is one; the clock defaults
    // to a monotonic timer.
    explicit InputIdleClock(Clock clock = {}, QObject *parent = nullptr);
    ~InputIdleClock() override;

    qint64 idleMs() const override;
    // Counts as input now (also what the filter does on every input event).
    void touch();

    // The clock of the process, made on first use; null without an
    // application object.
    static InputIdleClock *instance();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qint64 now() const;

    Clock m_clock;
    QElapsedTimer m_timer;
    qint64 m_lastInput = 0;
};

// Whether the idle lock is due: never with 0 or fewer minutes, otherwise once
// the whole idle seconds reach the minutes.
bool IdleLockDue(qint64 idleMs, int autoLockMinutes);
