#include "PersonalSettingsDialog.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PersonalSettingsDialog::PersonalSettingsDialog(QWidget *parent)
    : DialogFrame(QStringLiteral("Form_XT_MyConfig"), QStringLiteral("我的设置"), parent)
{
    QFrame *panel = newRaisedPanel();
    Edit1 = new QLineEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    fields->addWidget(new QLabel(QStringLiteral("离开锁定时间："), panel));
    fields->addWidget(Edit1);
    fields->addStretch();

    const SaveExit buttons = addSaveExitColumn(panel);
    BitBtn1 = buttons.save;
    BitBtn2 = buttons.exit;
    resize(347, 243);

    Edit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &PersonalSettingsDialog::BitBtn1Click);
}

void PersonalSettingsDialog::FormShow()
{
    Edit1->setText(QString::number(Session().AutoLockMinutes));
    Edit1->setFocus();
}

bool PersonalSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::FocusOut) {
            Edit1Exit();
        } else if (IsEnterKey(event)) {
            BitBtn1Click();
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void PersonalSettingsDialog::Edit1Exit()
{
    const QString kept = IdleMinutesLeaveText(Edit1->text());
    if (kept != Edit1->text())
        Edit1->setText(kept);
}

void PersonalSettingsDialog::BitBtn1Click()
{
    const AccountOutcome r = SaveIdleMinutes(Edit1->text());
    if (!r.ok) {
        ShowInfo(r.message);
        return;
    }
    accept();
}
