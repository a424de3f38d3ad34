#pragma once

#include "core/BusyGuard.h"

#include <QWidget>
#include <memory>

class QLabel;

// The rounded, borderless please-wait window shown around long calls on the
// GUI thread. While it is shown a long call counts as under way (BusyGuard),
// so that the timers that fire while it paints skip their turn.
class BusyWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BusyWindow(QWidget *parent = nullptr);
    ~BusyWindow() override;

    // The window of this process, null before it is created.
    static BusyWindow *instance();
    static QString defaultText();

    QLabel *m_textLabel = nullptr;

    // Shows the window with the text (the current one when empty) and makes
    // it paint before the caller goes on.
    void showHint(const QString &text = {});
    // Hides it and restores the default text for the next user.
    void hideHint();

private:
    std::unique_ptr<BusyGuard> m_busy;
};

// The please-wait protocol on the window of this process; nothing when there is none.
void ShowWaitHint(const QString &text = {});
void HideWaitHint();

// Shows the please-wait window for the lifetime of the scope.
class WaitHintScope
{
public:
    explicit WaitHintScope(const QString &text = {});
    ~WaitHintScope();
    WaitHintScope(const WaitHintScope &) = delete;
    WaitHintScope &operator=(const WaitHintScope &) = delete;
};

// The wait cursor over every window of the program for the lifetime of the
// scope: for calls made before the please-wait window exists (the login).
// Lets no event through.
class WaitCursorScope
{
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope &) = delete;
    WaitCursorScope &operator=(const WaitCursorScope &) = delete;
};

// Shapes a please-wait style window: no border, rounded corners of radius
// 10, the blue background, slightly transparent.
void ShapeHintWindow(QWidget *window);
// Names and titles a please-wait style window, gives it the fixed size of
// 350 x 150 and its shape, and puts its line of white bold text at textAt;
// the line grows with a text longer than the designed width. Returns it.
QLabel *SetUpHintWindow(QWidget *window, const QString &objectName, const QString &title, const QString &text,
                        const QPoint &textAt);
// Shows a hint window and lets it paint once. The only place where queued
// events are let through during a call: on X11 and Wayland a window that has
// not been mapped yet paints nothing, so a plain repaint() is not enough.
void PaintNow(QWidget *window);
