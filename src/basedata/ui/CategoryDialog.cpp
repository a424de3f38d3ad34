/*
 * Edits the name and code of one category and writes them through WriteTree, as an insert in the
 * adding modes and as an update in Modify. The caller sets table, key column, ids, mode and texts
 * before showing the dialog. Showing takes the texts as the loaded state, and later comparisons
 * with that state decide whether to send an update and whether to ask on closing. Every accepted
 * write moves the loaded state forward and sets m_saved.
 */
#include "CategoryDialog.h"

#include "basedata/BaseDataWrites.h"
#include "basedata/CategoryRequests.h"
#include "core/Rights.h"
#include "core/ui/DialogFrame.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/WidgetHelpers.h"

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
    m_nameEdit = new QLineEdit(panel);
    m_nameEdit->setMaxLength(50);
    m_codeEdit = new QLineEdit(panel);
    m_codeEdit->setMaxLength(50);
    fields->addWidget(new QLabel(QStringLiteral("名称："), panel));
    fields->addWidget(m_nameEdit);
    fields->addWidget(new QLabel(QStringLiteral("编号："), panel));
    fields->addWidget(m_codeEdit);
    fields->addWidget(GreyLabel(QStringLiteral("(新增时留空，系统自动编号)"), panel));
    fields->addStretch();
    layout->addWidget(panel, 1);

    auto *buttons = new QVBoxLayout;
    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // Keeps Enter from clicking a button through the dialog's auto-default handling; the event
        // filter moves the focus instead.
        b->setAutoDefault(false);
        return b;
    };
    m_saveNewButton = button(QStringLiteral("保存新增(&S)"), QStringLiteral("BitBtn1"));
    m_saveExitButton = button(QStringLiteral("保存退出(&A)"), QStringLiteral("BitBtn2"));
    m_cancelButton = button(QStringLiteral("取消退出(&C)"), QStringLiteral("BitBtn3"));
    buttons->addWidget(m_saveNewButton);
    buttons->addWidget(m_saveExitButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_saveNewButton, &QPushButton::clicked, this, &CategoryDialog::saveNew);
    connect(m_saveExitButton, &QPushButton::clicked, this, &CategoryDialog::saveAndClose);
    connect(m_cancelButton, &QPushButton::clicked, this, &CategoryDialog::cancel);
    m_nameEdit->installEventFilter(this);
    m_codeEdit->installEventFilter(this);
    // Comes after the layout is filled, so that the hint covers all widgets. Each dimension takes
    // the larger value: a hint of 280 by 170 gives 330 by 170.
    setFixedSize(sizeHint().expandedTo(QSize(330, 150)));
}

void CategoryDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring the window from the system must not take half-typed texts as the loaded state, or
    // the changes would go unnoticed.
    if (event->spontaneous())
        return;
    m_saveNewButton->setEnabled(HasRight(Right::CategoriesAdd));
    m_saveExitButton->setEnabled(HasRight(Right::CategoriesModify));
    if (m_mode == Mode::Modify) {
        // In Modify the edits must already hold the category's texts here, since they become both
        // the basis for comparison and the old values sent with the update.
        m_loadedName = m_nameEdit->text();
        m_loadedCode = m_codeEdit->text();
    } else {
        // When adding, the basis is empty, so a text filled in beforehand counts as a change.
        m_loadedName.clear();
        m_loadedCode.clear();
    }
    m_cancelled = false;
    m_nameEdit->setFocus();
}

bool CategoryDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (IsEnterKey(event)) {
        if (watched == m_nameEdit) {
            FocusByKey(m_codeEdit);
            return true;
        }
        if (watched == m_codeEdit) {
            // A disabled button cannot take the focus, so Enter goes to the first one the
            // operator's rights leave enabled.
            for (QPushButton *b : {m_saveNewButton, m_saveExitButton, m_cancelButton}) {
                if (b->isEnabled()) {
                    FocusByKey(b);
                    break;
                }
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CategoryDialog::saveCategory()
{
    const QString name = m_nameEdit->text();
    const QString code = m_codeEdit->text();
    // Trimming serves this test alone: a name of two blanks is refused, while " A " is sent with
    // its blanks.
    if (name.trimmed().isEmpty()) {
        prompts.showInfo(QStringLiteral("名称不能为空！"));
        m_nameEdit->setFocus();
        return false;
    }
    if (m_mode != Mode::Modify) {
        const WriteOutcome out = WriteTree(TreeWrite::Insert, CategoryInsertRequest(m_table, m_keyColumn, name, m_parentId, code));
        // A failed call puts the operator on the code, a refusal with the server's own message on
        // the name; either way the texts stay for another try.
        if (out.failed) {
            prompts.showInfo(QStringLiteral("保存失败！"));
            m_codeEdit->setFocus();
            return false;
        }
        if (!out.done) {
            prompts.showInfo(out.message);
            m_nameEdit->setFocus();
            return false;
        }
        // Ready for the next category under the same parent.
        m_nameEdit->clear();
        m_nameEdit->setFocus();
        m_loadedName.clear();
        // The code stays in its edit and becomes the new basis together with the empty name, so
        // closing right after an insert asks nothing.
        m_loadedCode = m_codeEdit->text();
        m_saved = true;
        return true;
    }
    // Nothing to write counts as success, so 保存退出 still closes; no request is sent and m_saved
    // keeps its value.
    if (name == m_loadedName && code == m_loadedCode)
        return true;
    const WriteOutcome out =
        WriteTree(TreeWrite::Update, CategoryUpdateRequest(m_table, m_keyColumn, m_categoryId, m_parentId, name, code, m_loadedName, m_loadedCode));
    if (out.failed || !out.done) {
        prompts.showInfo(out.failed ? QStringLiteral("保存失败！") : out.message);
        m_codeEdit->setFocus();
        return false;
    }
    // Without moving the basis a later close would ask again about changes already saved, and the
    // next update would send outdated old values.
    m_loadedName = name;
    m_loadedCode = code;
    m_saved = true;
    return true;
}

bool CategoryDialog::askSaveChanges()
{
    if (m_cancelled || (m_nameEdit->text() == m_loadedName && m_codeEdit->text() == m_loadedCode))
        return true;
    const QPushButton *saveButton = m_mode == Mode::AddSibling ? m_saveNewButton : m_saveExitButton;
    // Without the right behind this button the changes cannot be saved, so closing goes on without
    // asking.
    if (!saveButton->isEnabled())
        return true;
    const QString question = QStringLiteral("当前数据已更改，是否保存？");
    const QMessageBox::StandardButton answer =
        askSave ? askSave(question) : AskSaveChanges(question, this);
    // A save that fails here returns false and the dialog stays open with the texts.
    if (answer == QMessageBox::Yes)
        return saveCategory();
    return answer == QMessageBox::No;
}

void CategoryDialog::saveNew()
{
    saveCategory();
}

void CategoryDialog::saveAndClose()
{
    // done bypasses reject and so the question; a refused save leaves the dialog open.
    if (saveCategory())
        done(QDialog::Accepted);
}

void CategoryDialog::cancel()
{
    // Marks the changes as given up before reject asks about them; the next showing clears the
    // mark.
    m_cancelled = true;
    reject();
}

// QDialog sends Esc and the title bar's close button here too, so these ways out also ask about
// changes.
void CategoryDialog::reject()
{
    if (askSaveChanges())
        QDialog::reject();
}
