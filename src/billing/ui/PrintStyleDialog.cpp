#include "PrintStyleDialog.h"

#include "billing/PrintStyles.h"
#include "core/ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PrintStyleDialog::PrintStyleDialog(PrintStyles &styles, QWidget *parent)
    : QDialog(parent), info([](const QString &text) { ShowInfo(text); }), m_styles(styles)
{
    setWindowTitle(QStringLiteral("编辑样式"));
    setFixedSize(347, 282);

    ComboBox1 = new QComboBox(this);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(50);
    Edit3 = new QLineEdit(this);
    Edit3->setReadOnly(true);
    CheckBox1 = new QCheckBox(QStringLiteral("默认样式"), this);
    BitBtn2 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);

    auto grey = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: grey"));
        return l;
    };
    auto *form = new QFormLayout;
    form->addRow(grey(QStringLiteral("样式类型")), ComboBox1);
    form->addRow(new QLabel(QStringLiteral("样式名称"), this), Edit1);
    form->addRow(new QLabel(QStringLiteral("自定义抬头"), this), Edit2);
    form->addRow(grey(QStringLiteral("打印文件")), Edit3);
    form->addRow(QString(), CheckBox1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    for (QWidget *w : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit3)})
        w->installEventFilter(this);

    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) {
        Edit2->setText(ComboBox1->currentText());
        Edit1->setFocus();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Save(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void PrintStyleDialog::Prepare()
{
    ComboBox1->clear();
    ComboBox1->addItem(QStringLiteral("收据"), kReceiptStyle);
    ComboBox1->addItem(QStringLiteral("服务收费单"), kServiceChargeStyle);
    ComboBox1->setEnabled(true);
    if (StyleEditMode == 1) {
        const std::optional<PrintConfig> style = m_styles.find(RecId);
        ComboBox1->setEnabled(false);
        if (style) {
            ComboBox1->setCurrentIndex(qMax(0, ComboBox1->findData(style->type)));
            Edit1->setText(style->stylename);
            Edit2->setText(style->MydefineName);
            Edit3->setText(style->PrintFile);
            CheckBox1->setChecked(style->defaultstyle);
        }
    } else {
        ComboBox1->setCurrentIndex(0);
        Edit2->setText(QStringLiteral("收据"));
    }
    if (StyleImportKind == 0)
        ComboBox1->setEnabled(false);
    Edit1->setFocus();
    Edit1->end(false);
}

void PrintStyleDialog::Save()
{
    const QString name = Edit1->text();
    const StyleOutcome outcome =
        StyleEditMode == 1
            ? m_styles.change(RecId, name, Edit2->text(), CheckBox1->isChecked())
            : m_styles.add(ComboBox1->currentData().toInt(), name, Edit2->text(), CheckBox1->isChecked(),
                           StyleImportKind == 0 ? ImportedTemplate : QString());
    if (!outcome.ok) {
        if (!outcome.message.isEmpty())
            info(outcome.message);
        if (outcome.focusName)
            Edit1->setFocus();
        return;
    }
    RecId = outcome.recId ? outcome.recId : RecId;
    Saved = outcome.recId != 0;
    accept();
}

bool PrintStyleDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ComboBox1)
                Edit1->setFocus();
            else if (watched == Edit1)
                Edit2->setFocus();
            else if (watched == Edit2)
                Edit3->setFocus();
            else if (watched == Edit3)
                BitBtn2->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
