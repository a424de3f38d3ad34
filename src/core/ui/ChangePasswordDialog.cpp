#include "ChangePasswordDialog.h"

#include "MessageBoxes.h"
#include "core/OwnAccount.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *passwordEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : DialogFrame(QStringLiteral("Form_XT_UserChangePWD"), QStringLiteral("更改登陆密码"), parent)
{
    QFrame *panel = newRaisedPanel();
    ComboBox1 = new QLineEdit(panel);
    ComboBox1->setReadOnly(true);
    MaskEdit1 = passwordEdit(panel);
    MaskEdit2 = passwordEdit(panel);
    MaskEdit3 = passwordEdit(panel);
    auto *fields = new QVBoxLayout(panel);
    fields->addWidget(GreyLabel(QStringLiteral("姓名："), panel));
    fields->addWidget(ComboBox1);
    fields->addWidget(new QLabel(QStringLiteral("旧密码："), panel));
    fields->addWidget(MaskEdit1);
    fields->addWidget(new QLabel(QStringLiteral("新密码："), panel));
    fields->addWidget(MaskEdit2);
    fields->addWidget(new QLabel(QStringLiteral("重复新密码："), panel));
    fields->addWidget(MaskEdit3);

    SpeedButton1 = new QPushButton(QStringLiteral("重置密码为空"), this);
    SpeedButton1->setFlat(true);
    SpeedButton1->setAutoDefault(false);
    const SaveExit buttons = addSaveExitColumn(panel, SpeedButton1);
    BitBtn1 = buttons.save;
    BitBtn2 = buttons.exit;
    resize(347, 243);

    setEnterChain({ComboBox1, MaskEdit1, MaskEdit2, MaskEdit3, BitBtn1});
    connect(BitBtn1, &QPushButton::clicked, this, &ChangePasswordDialog::BitBtn1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &ChangePasswordDialog::SpeedButton1Click);
}

void ChangePasswordDialog::FormShow()
{
    ComboBox1->setText(Session().OperatorName);
    MaskEdit1->setFocus();
}

void ChangePasswordDialog::BitBtn1Click()
{
    SharedResources &dm = sharedResources();
    const AccountOutcome r = ChangeOwnPassword(MaskEdit1->text(), MaskEdit2->text(), MaskEdit3->text(), dm.ConfigQuery2,
                                               QDir(Session().AppDir).filePath(QStringLiteral("config.ini")));
    if (!r.message.isEmpty())
        ShowInfo(r.message);
    if (r.ok) {
        accept();
        return;
    }
    (r.focus == PasswordField::New ? MaskEdit2 : MaskEdit1)->setFocus();
}

void ChangePasswordDialog::SpeedButton1Click()
{
    if (!ConfirmBox(QStringLiteral("是否确定重置登陆密码为空？")))
        return;
    SharedResources &dm = sharedResources();
    const AccountOutcome r = ResetOwnPassword(MaskEdit1->text(), dm.ConfigQuery2,
                                              QDir(Session().AppDir).filePath(QStringLiteral("config.ini")));
    ShowInfo(r.message);
    if (!r.ok)
        MaskEdit1->setFocus();
}
