/*
 * Drives a small modal form over the opener's list, while the subclass supplies save, showRecord
 * and hasChanges. Showing the dialog sets the buttons by the operator's rights and loads the
 * selected row or an empty form. Closing and walking both pass through askSaveChanges, which may
 * save first and can stop the move. A subclass's save can end in showUpdated or showInserted,
 * which write the list row and then refresh the form. m_mode decides whether a save on the way out
 * inserts or updates, and an insert through showInserted leaves it at Add.
 */
#include "BaseDataEditor.h"

#include "basedata/BaseDataWrites.h"
#include "core/pinyin/Pinyin.h"
#include "core/Rights.h"
#include "core/ui/DialogFrame.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/ServerListView.h"
#include "core/ui/WidgetHelpers.h"
#include "platform/rpc/DataSet.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

QString BaseDataRefusal(const QString &module, const QString &action)
{
    return RightRefusalText(module, action);
}

BaseDataEditor::BaseDataEditor(const QString &objectName, const QString &addRight, const QString &modifyRight,
                               QWidget *parent)
    : QDialog(parent), m_addRight(addRight), m_modifyRight(modifyRight)
{
    setObjectName(objectName);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    auto *outer = new QHBoxLayout(this);
    m_panel = new QFrame(this);
    m_panel->setFrameShape(QFrame::Panel);
    m_panel->setFrameShadow(QFrame::Raised);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setSpacing(2);
    outer->addWidget(m_panel, 1);

    auto *buttons = new QVBoxLayout;
    auto blue = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFlat(true);
        // Push buttons in a QDialog are auto-default, so Enter could click one; here Enter has to
        // walk the inputs instead.
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("color: blue;"));
        return b;
    };
    auto button = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    m_priorButton = blue(QStringLiteral("前一记录(&B)"), QStringLiteral("SpeedButton1"));
    m_nextButton = blue(QStringLiteral("后一记录(&N)"), QStringLiteral("SpeedButton2"));
    m_saveNewButton = button(QStringLiteral("保存新增(&S)"), QStringLiteral("BitBtn1"));
    m_saveExitButton = button(QStringLiteral("保存退出(&A)"), QStringLiteral("BitBtn2"));
    m_cancelButton = button(QStringLiteral("取消退出(&C)"), QStringLiteral("BitBtn3"));
    for (QPushButton *b : {m_priorButton, m_nextButton, m_saveNewButton, m_saveExitButton, m_cancelButton})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);

    connect(m_priorButton, &QPushButton::clicked, this, &BaseDataEditor::showPrior);
    connect(m_nextButton, &QPushButton::clicked, this, &BaseDataEditor::showNext);
    connect(m_saveNewButton, &QPushButton::clicked, this, &BaseDataEditor::saveNew);
    connect(m_saveExitButton, &QPushButton::clicked, this, &BaseDataEditor::saveAndClose);
    connect(m_cancelButton, &QPushButton::clicked, this, &BaseDataEditor::cancel);
}

void BaseDataEditor::addLabelled(const QString &label, QWidget *input)
{
    m_panelLayout->addWidget(new QLabel(label, m_panel));
    m_panelLayout->addWidget(input);
}

void BaseDataEditor::setEnterOrder(const QList<QWidget *> &inputs)
{
    // Inputs of an earlier order lose the filter first, so that Enter no longer walks from them;
    // those in both lists get it back below.
    for (QWidget *w : std::as_const(m_inputs))
        w->removeEventFilter(this);
    m_inputs = inputs;
    for (QWidget *w : std::as_const(m_inputs))
        w->installEventFilter(this);
}

void BaseDataEditor::setPinyinPair(QLineEdit *name, QLineEdit *code)
{
    m_pinyinNameEdit = name;
    m_pinyinCodeEdit = code;
    name->installEventFilter(this);
    code->installEventFilter(this);
}

void BaseDataEditor::fillCodeFromName()
{
    // A code already typed is kept: the name is turned into a code only while the code edit is
    // empty.
    if (m_pinyinNameEdit && m_pinyinCodeEdit && m_pinyinCodeEdit->text().isEmpty() && !m_pinyinNameEdit->text().isEmpty())
        m_pinyinCodeEdit->setText(PinyinCode(m_pinyinNameEdit->text()));
}

void BaseDataEditor::focusFirst()
{
    if (m_inputs.isEmpty())
        return;
    m_inputs.first()->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.first())) {
        edit->deselect();
        edit->setCursorPosition(int(edit->text().size()));
    }
}

void BaseDataEditor::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // The dialog hands its focus widget a tab focus on showing, and a line
    // edit selects all its text on that: the first key would replace the name.
    if (visible && !m_inputs.isEmpty() && focusWidget() == m_inputs.first())
        focusFirst();
}

bool BaseDataEditor::refuseSave(const QString &text, QWidget *input)
{
    prompts.showInfo(text);
    input->setFocus();
    return false;
}

bool BaseDataEditor::saved(const WriteOutcome &out, QWidget *input)
{
    // A failed call is tested first and gets the fixed text; the server's message is shown when
    // the call went through but the write was refused.
    if (out.failed)
        return refuseSave(QStringLiteral("保存失败！"), input);
    if (!out.done)
        return refuseSave(out.message, input);
    return true;
}

bool BaseDataEditor::showUpdated(const std::function<void(int row)> &write)
{
    // With no shown row (-1) nothing is written to the list, yet the form still takes over the
    // saved state.
    if (m_shownRow >= 0)
        write(m_shownRow);
    showRecord(Show::SavedRow);
    return true;
}

bool BaseDataEditor::showInserted(const std::function<void(int row)> &write)
{
    // Without an owner list appendOwnerRow gives -1 and the write is skipped; the insert still
    // counts as done.
    if (const int row = appendOwnerRow(); row >= 0)
        write(row);
    // 保存新增 can be pressed while a row is being modified. Switching to Add makes the next 保存退出 or a
    // Yes to the question insert a record instead of updating the old one.
    m_mode = Mode::Add;
    showRecord(Show::Empty);
    return true;
}

bool BaseDataEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && m_pinyinNameEdit && (watched == m_pinyinNameEdit || watched == m_pinyinCodeEdit))
        fillCodeFromName();
    // Enter is consumed here, so neither the edit nor the dialog sees it. With three inputs, Enter
    // on index 1 goes to index 2, and on index 2 to the first enabled button.
    if (IsEnterKey(event) && m_inputs.contains(static_cast<QWidget *>(watched))) {
        const qsizetype i = m_inputs.indexOf(static_cast<QWidget *>(watched));
        if (i + 1 < m_inputs.size()) {
            FocusByKey(m_inputs[i + 1]);
        } else {
            // Moving on also leaves the last edit, as a click on the button would.
            fillCodeFromName();
            for (QPushButton *b : {m_saveNewButton, m_saveExitButton, m_cancelButton}) {
                if (b->isEnabled()) {
                    FocusByKey(b);
                    break;
                }
            }
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void BaseDataEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance on restoring a minimized
    // window; loading the record again would overwrite what the operator has typed.
    if (event->spontaneous())
        return;
    m_saveNewButton->setEnabled(HasRight(m_addRight));
    m_saveExitButton->setEnabled(HasRight(m_modifyRight));
    showRecord(m_mode == Mode::Modify ? Show::SelectedRow : Show::Empty);
    // The same dialog can be shown again after 取消退出, so the discard mark must not carry over to
    // the next showing.
    m_discardChanges = false;
}

int BaseDataEditor::selectedOwnerRow() const
{
    return m_ownerList ? m_ownerList->selectedRow() : -1;
}

int BaseDataEditor::appendOwnerRow()
{
    if (!m_ownerList)
        return -1;
    // The row is added blank and selected; showInserted has its callback fill it afterwards.
    const int row = m_ownerList->model()->appendRow(rpc::DataSet());
    m_ownerList->selectRow(row);
    m_ownerList->scrollToRow(row);
    return row;
}

bool BaseDataEditor::askSaveChanges()
{
    if (m_discardChanges || !hasChanges())
        return true;
    // The button that would save in this mode stands for the right to do so. When it is disabled
    // the changes could not be saved, so they are dropped without a question.
    const QPushButton *saveButton = m_mode == Mode::Modify ? m_saveExitButton : m_saveNewButton;
    if (!saveButton->isEnabled())
        return true;
    const QString question = QStringLiteral("当前数据已更改，是否保存？");
    QMessageBox::StandardButton answer;
    if (askSave) {
        answer = askSave(question);
    } else {
        answer = AskSaveChanges(question, this);
    }
    // A failed save returns false, which keeps the editor on the record with the input intact.
    if (answer == QMessageBox::Yes)
        return save(m_mode);
    // No lets the changes go; Cancel gives false and stops the closing or the walk.
    return answer == QMessageBox::No;
}

void BaseDataEditor::saveNew()
{
    save(Mode::Add);
}

void BaseDataEditor::saveAndClose()
{
    // done closes the dialog without passing through reject, so no question about changes follows.
    if (save(m_mode))
        done(QDialog::Accepted);
}

void BaseDataEditor::cancel()
{
    // Must be set before reject, whose askSaveChanges then returns true at once.
    m_discardChanges = true;
    reject();
}

void BaseDataEditor::reject()
{
    if (askSaveChanges())
        QDialog::reject();
}

void BaseDataEditor::showPrior()
{
    walk(-1);
}

void BaseDataEditor::showNext()
{
    walk(1);
}

void BaseDataEditor::walk(int step)
{
    // Without a selected row there is no place to walk from.
    if (!m_ownerList || m_ownerList->rowCount() == 0 || selectedOwnerRow() < 0)
        return;
    if (!askSaveChanges())
        return;
    // A record saved on the way is the list's new last row, selected: the
    // walk goes on from there, not from the row selected before.
    const int shown = selectedOwnerRow();
    if (shown < 0)
        return;
    ServerListView *list = m_ownerList;
    // Steps count positions in the list, not model rows, and rowAt turns the result back into a
    // row. With 5 rows, position 4 and step 1 give target 5, which is past the end, so the form
    // stays as it is.
    const int target = list->positionOf(shown) + step;
    if (target < 0 || target >= list->rowCount())
        return;
    const int row = list->rowAt(target);
    list->selectRow(row);
    list->scrollToRow(row);
    // Set before the record is shown, since a walk can start from an empty Add form and the row
    // reached is then one to update.
    m_mode = Mode::Modify;
    showRecord(Show::SelectedRow);
}
