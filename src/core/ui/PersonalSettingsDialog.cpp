/*
 * Lets the operator edit the idle-lock minutes held in the session. The field is filled from the
 * session, tidied when it loses the focus, and handed to SaveIdleMinutes by the save button or
 * Enter; the dialog closes as accepted only when that call reports success.
 */
#include "PersonalSettingsDialog.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PersonalSettingsDialog::PersonalSettingsDialog(QWidget *parent)
    : DialogFrame(QStringLiteral("Form_XT_MyConfig"), QStringLiteral("我的设置"), parent)
{
    QFrame *panel = newRaisedPanel();
    m_lockMinutesEdit = new QLineEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    fields->addWidget(new QLabel(QStringLiteral("离开锁定时间："), panel));
    // The box holds whole minutes; the operator reads the unit beside it.
    auto *minutes = new QHBoxLayout;
    minutes->addWidget(m_lockMinutesEdit, 1);
    minutes->addWidget(GreyLabel(QStringLiteral("分钟"), panel));
    fields->addLayout(minutes);
    fields->addStretch();

    const SaveExit buttons = addSaveExitColumn(panel);
    m_saveButton = buttons.save;
    m_exitButton = buttons.exit;
    resize(347, 243);

    m_lockMinutesEdit->installEventFilter(this);
    connect(m_saveButton, &QPushButton::clicked, this, &PersonalSettingsDialog::save);
}

// Overwrites whatever the field held with the session's value, so an abandoned edit does not
// reappear.
void PersonalSettingsDialog::prepareOnShow()
{
    m_lockMinutesEdit->setText(QString::number(Session().AutoLockMinutes));
    m_lockMinutesEdit->setFocus();
}

bool PersonalSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lockMinutesEdit) {
        if (event->type() == QEvent::FocusOut) {
            keepWholeMinutes();
        } else if (IsEnterKey(event)) {
            // Enter does not move the focus, so the text goes to save() without passing through
            // keepWholeMinutes(). Returning true keeps the key from being handled further.
            save();
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void PersonalSettingsDialog::keepWholeMinutes()
{
    const QString kept = IdleMinutesLeaveText(m_lockMinutesEdit->text());
    // setText() moves the cursor and clears the undo history, so an unchanged text is left alone.
    if (kept != m_lockMinutesEdit->text())
        m_lockMinutesEdit->setText(kept);
}

void PersonalSettingsDialog::save()
{
    const AccountOutcome r = SaveIdleMinutes(m_lockMinutesEdit->text());
    if (!r.ok) {
        // The dialog stays open with the typed text, ready to be corrected.
        ShowInfo(r.message);
        return;
    }
    accept();
}
