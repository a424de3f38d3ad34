/*
 * Gives small dialogs their shared behaviour: Enter walks along a chain of inputs, and a helper
 * lays out a panel beside the buttons. setEnterChain() makes the dialog an event filter on its
 * inputs, and eventFilter() hands their events to MoveFocusOnEnter() before the base class sees
 * them. showEvent() lets QDialog finish first, then calls the subclass's prepareOnShow().
 */
#include "DialogFrame.h"

#include "WidgetHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

bool IsEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool MoveFocusOnEnter(const QObject *watched, const QEvent *event, const QList<QWidget *> &chain)
{
    if (!IsEnterKey(event))
        return false;
    // The bound leaves out the last widget and copes with an empty chain: of three inputs, 0 and 1
    // pass the focus on, while Enter in the third returns false and gets its normal handling.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        if (chain[i] == watched) {
            chain[i + 1]->setFocus();
            return true;
        }
    }
    return false;
}

QLabel *GreyLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    return label;
}

DialogFrame::DialogFrame(const QString &objectName, const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    SetDialogTitleBar(this, DialogTitleBar::SystemMenuOnly);
}

void DialogFrame::setEnterChain(const QList<QWidget *> &chain)
{
    m_enterChain = chain;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        chain[i]->installEventFilter(this);
}

QFrame *DialogFrame::newRaisedPanel()
{
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

// Installs the dialog's top-level layout, so call it once per dialog and on one that has no layout
// yet.
DialogFrame::SaveExit DialogFrame::addSaveExitColumn(QFrame *panel, QPushButton *topCommand)
{
    SaveExit out;
    out.save = new QPushButton(QStringLiteral("保存(&S)"), this);
    out.exit = new QPushButton(QStringLiteral("退出(&C)"), this);
    // Without this, Enter pressed while 退出 has the focus would reject the dialog.
    out.exit->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    if (topCommand)
        buttons->addWidget(topCommand);
    buttons->addStretch();
    buttons->addWidget(out.save);
    buttons->addWidget(out.exit);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    connect(out.exit, &QPushButton::clicked, this, &QDialog::reject);
    return out;
}

void DialogFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepareOnShow();
}

bool DialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (MoveFocusOnEnter(watched, event, m_enterChain))
        return true;
    return QDialog::eventFilter(watched, event);
}
