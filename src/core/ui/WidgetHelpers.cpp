#include "WidgetHelpers.h"

#include <QPushButton>
#include <QToolButton>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <typeinfo>

void PopupBelow(QWidget *control, QMenu *menu)
{
    if (!control || !menu)
        return;
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void SetAllCheckBoxes(QWidget *panel, bool checked)
{
    if (!panel)
        return;
    for (QCheckBox *box : panel->findChildren<QCheckBox *>(Qt::FindDirectChildrenOnly))
        if (typeid(*box) == typeid(QCheckBox))
            box->setChecked(checked);
}

namespace {

// Undoes a minimise as soon as the window manager has done it.
class MinimizeGuard : public QObject
{
public:
    explicit MinimizeGuard(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::WindowStateChange)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!(window->windowState() & Qt::WindowMinimized))
            return false;
        // Not inside the state change itself: the window system is still
        // delivering it.
        QMetaObject::invokeMethod(this, [w = QPointer<QWidget>(window)] {
            if (!w || !(w->windowState() & Qt::WindowMinimized))
                return;
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
            w->activateWindow();
        }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void SetDialogTitleBar(QWidget *dialog, DialogTitleBar bar)
{
    if (!dialog)
        return;
    // CustomizeWindowHint: exactly these hints, nothing Qt would add for a
    // dialog (context help) or a window (minimise, maximise).
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (bar == DialogTitleBar::SystemMenuOnly)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    if (!dialog->findChild<MinimizeGuard *>(QString(), Qt::FindDirectChildrenOnly))
        new MinimizeGuard(dialog);
}

QPushButton *FlatCommandButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setAutoDefault(false);
    return b;
}

QToolButton *FlatToolButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

void FocusByKey(QWidget *target)
{
    if (!target)
        return;
    target->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    // Tab's reason makes a line edit select all it holds: right for one
    // that is read-only, not for one the operator goes on typing into.
    const auto *line = qobject_cast<const QLineEdit *>(target);
    const auto *box = qobject_cast<const QComboBox *>(target);
    const bool typing = (line && !line->isReadOnly()) || (box && box->isEditable());
    target->setFocus(typing ? Qt::OtherFocusReason : Qt::TabFocusReason);
}
