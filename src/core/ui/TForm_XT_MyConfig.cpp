/*
 * Lets the operator edit the idle time after which the session locks. Each opening fills the field
 * from the session's AutoLockMinutes, leaving the field replaces its text with what
 * IdleMinutesLeaveText makes of it, and saving hands the text to SaveIdleMinutes. The dialog
 * closes as accepted only when that succeeds; otherwise it shows the message and stays open with
 * the text as typed.
 */
#include "TForm_XT_MyConfig.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_XT_MyConfig::TForm_XT_MyConfig(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_MyConfig"));
    setWindowTitle(QStringLiteral("我的设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    Edit1 = new QLineEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    fields->addWidget(new QLabel(QStringLiteral("离开锁定时间："), panel));
    fields->addWidget(Edit1);
    fields->addStretch();

    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    // Leaves BitBtn1 as the only auto-default button, so Enter does not fall to the exit button.
    BitBtn2->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    resize(347, 243);

    // The filter sees the field's events before the field does, which is how eventFilter() catches
    // both Enter and the loss of focus.
    Edit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_MyConfig::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_XT_MyConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Refilling the field on those would throw away what the operator has typed.
    if (!event->spontaneous())
        FormShow();
}

void TForm_XT_MyConfig::FormShow()
{
    Edit1->setText(QString::number(Session().AutoLockMinutes));
    Edit1->setFocus();
}

bool TForm_XT_MyConfig::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::FocusOut) {
            // Not consumed: the event goes on to the line edit, which needs it for its own focus
            // handling.
            Edit1Exit();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter saves while the field still has focus, so no FocusOut has come first and
                // SaveIdleMinutes receives the text exactly as typed.
                BitBtn1Click();
                // Consumed, because an Enter passed on would reach QDialog, which clicks the
                // default button and would save a second time.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_XT_MyConfig::Edit1Exit()
{
    const QString kept = IdleMinutesLeaveText(Edit1->text());
    if (kept != Edit1->text())
        Edit1->setText(kept);
}

void TForm_XT_MyConfig::BitBtn1Click()
{
    const AccountOutcome r = SaveIdleMinutes(Edit1->text());
    if (!r.ok) {
        ShowInfo(r.message);
        return;
    }
    accept();
}
