/*
 * Edits one print style, either a new one or the title, name and default flag of a saved one. The
 * caller picks the mode with setMode() and then calls prepare(), which fills the fields
 * accordingly; save() hands them to PrintStyles and closes the dialog only if that accepts them.
 * Enter is caught by an event filter and walks from field to field down to the save button.
 */
#include "PrintStyleDialog.h"

#include "billing/PrintStyles.h"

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
    : QDialog(parent), m_styles(styles)
{
    setWindowTitle(QStringLiteral("编辑样式"));
    setFixedSize(347, 282);

    m_typeBox = new QComboBox(this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setMaxLength(50);
    m_titleEdit = new QLineEdit(this);
    m_titleEdit->setMaxLength(50);
    m_printFileEdit = new QLineEdit(this);
    m_printFileEdit->setReadOnly(true);
    m_defaultStyleBox = new QCheckBox(QStringLiteral("默认样式"), this);
    m_saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    // With autoDefault off neither button becomes the dialog's default, so Enter pressed elsewhere
    // in the dialog does not save or cancel.
    m_saveButton->setAutoDefault(false);
    m_cancelButton->setAutoDefault(false);

    auto grey = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: grey"));
        return l;
    };
    auto *form = new QFormLayout;
    form->addRow(grey(QStringLiteral("样式类型")), m_typeBox);
    form->addRow(new QLabel(QStringLiteral("样式名称"), this), m_nameEdit);
    form->addRow(new QLabel(QStringLiteral("自定义抬头"), this), m_titleEdit);
    form->addRow(grey(QStringLiteral("打印文件")), m_printFileEdit);
    form->addRow(QString(), m_defaultStyleBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    for (QWidget *w : {static_cast<QWidget *>(m_typeBox), static_cast<QWidget *>(m_nameEdit),
                       static_cast<QWidget *>(m_titleEdit), static_cast<QWidget *>(m_printFileEdit)})
        w->installEventFilter(this);

    // activated fires only when the operator picks a type, so the index set in prepare() does not
    // overwrite a saved title.
    connect(m_typeBox, qOverload<int>(&QComboBox::activated), this, [this](int) {
        m_titleEdit->setText(m_typeBox->currentText());
        m_nameEdit->setFocus();
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PrintStyleDialog::setMode(Mode mode, int recId)
{
    m_mode = mode;
    m_recId = recId;
}

// Reads m_mode and m_recId, so setMode() has to come first.
void PrintStyleDialog::prepare()
{
    m_typeBox->clear();
    m_typeBox->addItem(QStringLiteral("收据"), kReceiptStyle);
    m_typeBox->addItem(QStringLiteral("服务收费单"), kServiceChargeStyle);
    m_typeBox->setEnabled(true);
    if (m_mode == Mode::ChangeTitle) {
        // If the record is not found, the fields keep their contents and only the type is locked.
        const std::optional<PrintConfig> style = m_styles.find(m_recId);
        m_typeBox->setEnabled(false);
        if (style) {
            // findData() gives -1 for a type not in the list, which falls back to the first entry.
            m_typeBox->setCurrentIndex(qMax(0, m_typeBox->findData(style->type)));
            m_nameEdit->setText(style->stylename);
            m_titleEdit->setText(style->MydefineName);
            m_printFileEdit->setText(style->PrintFile);
            m_defaultStyleBox->setChecked(style->defaultstyle);
        }
    } else {
        m_typeBox->setCurrentIndex(0);
        m_titleEdit->setText(QStringLiteral("收据"));
    }
    // An import also locks the type, so it stays at the one selected above.
    if (importing())
        m_typeBox->setEnabled(false);
    m_nameEdit->setFocus();
    m_nameEdit->end(false);
}

void PrintStyleDialog::setStyleName(const QString &name)
{
    m_nameEdit->setText(name);
    m_nameEdit->end(false);
}

void PrintStyleDialog::save()
{
    const QString name = m_nameEdit->text();
    // A change passes no type, in line with the locked box; an added style takes the type from the
    // item's data, not its text, and also receives m_importedTemplate.
    const StyleOutcome outcome =
        m_mode == Mode::ChangeTitle
            ? m_styles.change(m_recId, name, m_titleEdit->text(), m_defaultStyleBox->isChecked())
            : m_styles.add(m_typeBox->currentData().toInt(), name, m_titleEdit->text(), m_defaultStyleBox->isChecked(),
                           m_importedTemplate);
    // On a refusal the dialog stays open with the input kept. An empty message shows nothing, and
    // focusName sends the operator back to the name.
    if (!outcome.ok) {
        if (!outcome.message.isEmpty())
            prompts.showInfo(outcome.message);
        if (outcome.focusName)
            m_nameEdit->setFocus();
        return;
    }
    // A recId of 0 in an accepted outcome keeps the id from setMode() and leaves m_saved false:
    // with 7 set and 0 returned, m_recId stays 7. The dialog closes as accepted either way, so
    // that result alone does not mean a record was saved.
    m_recId = outcome.recId ? outcome.recId : m_recId;
    m_saved = outcome.recId != 0;
    accept();
}

bool PrintStyleDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The read-only print file is a stop on the way too. Enter is consumed for all four
        // fields, so it never reaches the dialog's own key handling.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_typeBox)
                m_nameEdit->setFocus();
            else if (watched == m_nameEdit)
                m_titleEdit->setFocus();
            else if (watched == m_titleEdit)
                m_printFileEdit->setFocus();
            else if (watched == m_printFileEdit)
                m_saveButton->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
