/*
 * Builds a small fixed-size dialog that turns a payment condition and a date into a WHERE
 * fragment. confirm() stores the fragment and accepts, while cancelling leaves it empty, so Ask
 * can return it without looking at the result of exec().
 */
#include "UnpaidConditionsDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UnpaidConditionsDialog::UnpaidConditionsDialog(const QDate &today, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_AA_Company_GroupCondition"));
    setWindowTitle(QStringLiteral("未交费客户查询"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    m_kindBox = new QComboBox(this);
    m_kindBox->setObjectName(QStringLiteral("ComboBox3"));
    // In the order of UnpaidKind.
    m_kindBox->addItems({QStringLiteral("从未交费"), QStringLiteral("以下截止日期前未交费"),
                         QStringLiteral("包含以上两种情况未交费")});
    m_kindBox->setCurrentIndex(int(UnpaidKind::NotPaidSince));
    m_dateEdit = new QDateEdit(UnpaidDefaultDate(today), this);
    m_dateEdit->setObjectName(QStringLiteral("DateTimePicker1"));
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateEdit->setCalendarPopup(true);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("未交费类型："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(m_kindBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("日期："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(m_dateEdit, 1, 1);

    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_okButton->setObjectName(QStringLiteral("BitBtn2"));
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancelButton->setObjectName(QStringLiteral("BitBtn3"));
    // Buttons in a QDialog take Enter by default; this keeps 取消 from being triggered by Enter
    // while it has the focus.
    m_cancelButton->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &UnpaidConditionsDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow the layouts, since sizeHint() is computed from their contents; the result is at
    // least 300 by 130.
    setFixedSize(sizeHint().expandedTo(QSize(300, 130)));
}

void UnpaidConditionsDialog::confirm()
{
    // The box index is cast to the enum, so adding or moving an entry means changing UnpaidKind in
    // step. The date is passed on for each kind, 从未交费 included.
    m_resultWhere = UnpaidWhere(static_cast<UnpaidKind>(m_kindBox->currentIndex()), m_dateEdit->date());
    accept();
}

QString UnpaidConditionsDialog::Ask(QWidget *parent)
{
    UnpaidConditionsDialog dialog(QDate::currentDate(), parent);
    dialog.exec();
    return dialog.resultWhere();
}
