/*
 * Lets the signed-in operator change their password or reset it to empty. Enter walks from the
 * name through the old, new and repeated password to the save button. Both actions pass the typed
 * text, a query of the shared data module and the path of config.ini in the application folder to
 * the account functions, which decide the outcome. The dialog then shows the message, and closes
 * or puts the focus on the field to correct.
 */
#include "TForm_XT_UserChangePWD.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"
#include "core/TShareDM1.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Accepts both the main Return key and the keypad's Enter, which Qt reports as different keys. The
// type is tested first because the cast is valid only for key events.
bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QLineEdit *passwordEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TForm_XT_UserChangePWD::TForm_XT_UserChangePWD(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_UserChangePWD"));
    setWindowTitle(QStringLiteral("更改登陆密码"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    ComboBox1 = new QLineEdit(panel);
    ComboBox1->setReadOnly(true);
    MaskEdit1 = passwordEdit(panel);
    MaskEdit2 = passwordEdit(panel);
    MaskEdit3 = passwordEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    auto *nameLabel = new QLabel(QStringLiteral("姓名："), panel);
    nameLabel->setStyleSheet(QStringLiteral("color: gray;"));
    fields->addWidget(nameLabel);
    fields->addWidget(ComboBox1);
    fields->addWidget(new QLabel(QStringLiteral("旧密码："), panel));
    fields->addWidget(MaskEdit1);
    fields->addWidget(new QLabel(QStringLiteral("新密码："), panel));
    fields->addWidget(MaskEdit2);
    fields->addWidget(new QLabel(QStringLiteral("重复新密码："), panel));
    fields->addWidget(MaskEdit3);

    SpeedButton1 = new QPushButton(QStringLiteral("重置密码为空"), this);
    SpeedButton1->setFlat(true);
    // This button is created before BitBtn1, so with auto-default left on it could become the
    // dialog's default, and Enter would then ask for a reset instead of saving.
    SpeedButton1->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn2 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn2->setAutoDefault(false);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    resize(347, 243);

    // The read-only name field is included as well, so that Enter leads on from it too.
    for (QLineEdit *e : {ComboBox1, MaskEdit1, MaskEdit2, MaskEdit3})
        e->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_UserChangePWD::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm_XT_UserChangePWD::SpeedButton1Click);
}

void TForm_XT_UserChangePWD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show made by the program counts. One from the window system, such as a restore, would
    // otherwise pull the focus back to the old password in the middle of typing.
    if (!event->spontaneous())
        FormShow();
}

void TForm_XT_UserChangePWD::FormShow()
{
    // Read at each opening, not in the constructor, so a dialog that is kept and shown again names
    // the current operator.
    ComboBox1->setText(Session().OperatorName);
    MaskEdit1->setFocus();
}

bool TForm_XT_UserChangePWD::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the four fields only, so Enter on a button still clicks it: after
    // the repeated password, one Enter moves to BitBtn1 and the next one saves.
    if (isEnter(event)) {
        if (watched == ComboBox1)
            MaskEdit1->setFocus();
        else if (watched == MaskEdit1)
            MaskEdit2->setFocus();
        else if (watched == MaskEdit2)
            MaskEdit3->setFocus();
        else if (watched == MaskEdit3)
            BitBtn1->setFocus();
        // Consumed, otherwise QDialog would click its default button and try to save as soon as
        // Enter followed the old password.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_XT_UserChangePWD::BitBtn1Click()
{
    TShareDM1 &dm = ShareDM1();
    // The three texts go in as typed, with no comparison of the new password and its repetition
    // here; a refusal comes back in the outcome.
    const AccountOutcome r = ChangeOwnPassword(MaskEdit1->text(), MaskEdit2->text(), MaskEdit3->text(), dm.ConfigQuery2,
                                               QDir(Session().AppDir).filePath(QStringLiteral("config.ini")));
    // The outcome may carry no text, and an empty box is then not shown. This is separate from
    // success: a message can accompany either result.
    if (!r.message.isEmpty())
        ShowInfo(r.message);
    // On failure the dialog stays open and the focus follows the outcome: PasswordField::New leads
    // to the new password, any other value to the old one.
    if (r.ok) {
        accept();
        return;
    }
    (r.focus == PasswordField::New ? MaskEdit2 : MaskEdit1)->setFocus();
}

void TForm_XT_UserChangePWD::SpeedButton1Click()
{
    // Asked before anything else happens, so declining leaves both the password and the typed
    // fields as they were.
    if (!ConfirmBox(QStringLiteral("是否确定重置登陆密码为空？")))
        return;
    TShareDM1 &dm = ShareDM1();
    // Only the old password is passed on; whatever stands in the two new-password fields plays no
    // part in a reset.
    const AccountOutcome r = ResetOwnPassword(MaskEdit1->text(), dm.ConfigQuery2,
                                              QDir(Session().AppDir).filePath(QStringLiteral("config.ini")));
    ShowInfo(r.message);
    // A refused reset leads back to the old password, the one input it uses. A successful one
    // leaves the dialog open, unlike a successful save.
    if (!r.ok)
        MaskEdit1->setFocus();
}
