#include "CategoryDialog.h"

#include "basedata/BaseDataWrites.h"
#include "basedata/CompanyTypes.h"
#include "core/Rights.h"
#include "core/ui/DialogFrame.h"
#include "core/ui/MessageBoxes.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

CategoryDialog::CategoryDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_Tree_Edit1"));
    setWindowTitle(QStringLiteral("分类资料"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    auto *layout = new QHBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto *fields = new QVBoxLayout(panel);
    Edit1 = new QLineEdit(panel);
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(panel);
    Edit2->setMaxLength(50);
    fields->addWidget(new QLabel(QStringLiteral("名称："), panel));
    fields->addWidget(Edit1);
    fields->addWidget(new QLabel(QStringLiteral("编号："), panel));
    fields->addWidget(Edit2);
    fields->addWidget(GreyLabel(QStringLiteral("(新增时留空，系统自动编号)"), panel));
    fields->addStretch();
    layout->addWidget(panel, 1);

    auto *buttons = new QVBoxLayout;
    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    BitBtn1 = button(QStringLiteral("保存新增(&S)"), QStringLiteral("BitBtn1"));
    BitBtn2 = button(QStringLiteral("保存退出(&A)"), QStringLiteral("BitBtn2"));
    BitBtn3 = button(QStringLiteral("取消退出(&C)"), QStringLiteral("BitBtn3"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &CategoryDialog::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &CategoryDialog::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &CategoryDialog::BitBtn3Click);
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    setFixedSize(sizeHint().expandedTo(QSize(330, 150)));
}

void CategoryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100203")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100204")));
    if (EditMode == 2) {
        OriginalName = Edit1->text();
        OriginalCode = Edit2->text();
    } else {
        OriginalName.clear();
        OriginalCode.clear();
    }
    Cancelled = false;
    Edit1->setFocus();
}

bool CategoryDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (IsEnterKey(event)) {
        if (watched == Edit1) {
            Edit2->setFocus();
            return true;
        }
        if (watched == Edit2) {
            for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3}) {
                if (b->isEnabled()) {
                    b->setFocus();
                    break;
                }
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CategoryDialog::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool CategoryDialog::SaveCompanyType()
{
    const QString name = Edit1->text();
    const QString code = Edit2->text();
    if (name.trimmed().isEmpty()) {
        tell(QStringLiteral("名称不能为空！"));
        Edit1->setFocus();
        return false;
    }
    if (EditMode != 2) {
        const WriteOutcome out = RunTree1(TreeInsert, CategoryInsertRequest(TreeTable, TreeKey, name, ParentId, code));
        if (out.failed) {
            tell(QStringLiteral("保存失败！"));
            Edit2->setFocus();
            return false;
        }
        if (!out.done) {
            tell(out.message);
            Edit1->setFocus();
            return false;
        }
        // Ready for the next category under the same parent.
        Edit1->clear();
        Edit1->setFocus();
        OriginalName.clear();
        OriginalCode = Edit2->text();
        Saved = true;
        return true;
    }
    if (name == OriginalName && code == OriginalCode)
        return true;
    const WriteOutcome out =
        RunTree1(TreeUpdate, CategoryUpdateRequest(TreeTable, TreeKey, NodeId, ParentId, name, code, OriginalName, OriginalCode));
    if (out.failed || !out.done) {
        tell(out.failed ? QStringLiteral("保存失败！") : out.message);
        Edit2->setFocus();
        return false;
    }
    OriginalName = name;
    OriginalCode = code;
    Saved = true;
    return true;
}

bool CategoryDialog::ConfirmSaveCompanyType()
{
    if (Cancelled || (Edit1->text() == OriginalName && Edit2->text() == OriginalCode))
        return true;
    const QPushButton *save = EditMode == 0 ? BitBtn1 : BitBtn2;
    if (!save->isEnabled())
        return true;
    const QString question = QStringLiteral("当前数据已更改，是否保存？");
    const QMessageBox::StandardButton answer =
        askSave ? askSave(question)
                : QMessageBox::question(this, QStringLiteral("询问"), question,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return SaveCompanyType();
    return answer == QMessageBox::No;
}

void CategoryDialog::BitBtn1Click()
{
    SaveCompanyType();
}

void CategoryDialog::BitBtn2Click()
{
    if (SaveCompanyType())
        done(QDialog::Accepted);
}

void CategoryDialog::BitBtn3Click()
{
    Cancelled = true;
    reject();
}

void CategoryDialog::reject()
{
    if (ConfirmSaveCompanyType())
        QDialog::reject();
}
