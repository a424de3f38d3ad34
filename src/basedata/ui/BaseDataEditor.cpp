#include "BaseDataEditor.h"

#include "basedata/BaseDataWrites.h"
#include "core/Pinyin.h"
#include "core/Rights.h"
#include "core/ui/DialogFrame.h"
#include "core/ui/MessageBoxes.h"
#include "queries/ui/ServerListView.h"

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
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->") + module +
           QStringLiteral("中添加【") + action + QStringLiteral("】权限！");
}

BaseDataRow::BaseDataRow(const ServerListView *owner) : QTreeWidgetItem(UserType), m_owner(owner) {}

bool BaseDataRow::operator<(const QTreeWidgetItem &other) const
{
    return m_owner->compareRows(*this, other) < 0;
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
    PriorButton = blue(QStringLiteral("前一记录(&B)"), QStringLiteral("SpeedButton1"));
    NextButton = blue(QStringLiteral("后一记录(&N)"), QStringLiteral("SpeedButton2"));
    SaveNewButton = button(QStringLiteral("保存新增(&S)"), QStringLiteral("BitBtn1"));
    SaveExitButton = button(QStringLiteral("保存退出(&A)"), QStringLiteral("BitBtn2"));
    CancelButton = button(QStringLiteral("取消退出(&C)"), QStringLiteral("BitBtn3"));
    for (QPushButton *b : {PriorButton, NextButton, SaveNewButton, SaveExitButton, CancelButton})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);

    connect(PriorButton, &QPushButton::clicked, this, &BaseDataEditor::PriorClick);
    connect(NextButton, &QPushButton::clicked, this, &BaseDataEditor::NextClick);
    connect(SaveNewButton, &QPushButton::clicked, this, &BaseDataEditor::SaveNewClick);
    connect(SaveExitButton, &QPushButton::clicked, this, &BaseDataEditor::SaveExitClick);
    connect(CancelButton, &QPushButton::clicked, this, &BaseDataEditor::CancelClick);
}

void BaseDataEditor::addLabelled(const QString &label, QWidget *input)
{
    m_panelLayout->addWidget(new QLabel(label, m_panel));
    m_panelLayout->addWidget(input);
}

void BaseDataEditor::setEnterOrder(const QList<QWidget *> &inputs)
{
    for (QWidget *w : std::as_const(m_inputs))
        w->removeEventFilter(this);
    m_inputs = inputs;
    for (QWidget *w : std::as_const(m_inputs))
        w->installEventFilter(this);
}

void BaseDataEditor::setPinyinPair(QLineEdit *name, QLineEdit *code)
{
    m_name = name;
    m_code = code;
    name->installEventFilter(this);
    code->installEventFilter(this);
}

void BaseDataEditor::EditExit()
{
    if (m_name && m_code && m_code->text().isEmpty() && !m_name->text().isEmpty())
        m_code->setText(PinyinCode(m_name->text()));
}

void BaseDataEditor::focusFirst()
{
    if (m_inputs.isEmpty())
        return;
    m_inputs.first()->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(m_inputs.first()))
        edit->setCursorPosition(int(edit->text().size()));
}

void BaseDataEditor::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

bool BaseDataEditor::refuseSave(const QString &text, QWidget *input)
{
    tell(text);
    input->setFocus();
    return false;
}

bool BaseDataEditor::saved(const WriteOutcome &out, QWidget *input)
{
    if (out.failed)
        return refuseSave(QStringLiteral("保存失败！"), input);
    if (!out.done)
        return refuseSave(out.message, input);
    return true;
}

bool BaseDataEditor::showUpdated(const std::function<void(QTreeWidgetItem *)> &write)
{
    if (OwnerItem)
        write(OwnerItem);
    ShowRecord(2);
    return true;
}

bool BaseDataEditor::showInserted(const std::function<void(QTreeWidgetItem *)> &write)
{
    if (QTreeWidgetItem *row = AppendOwnerRow())
        write(row);
    EditorMode = 0;
    ShowRecord(0);
    return true;
}

bool BaseDataEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && m_name && (watched == m_name || watched == m_code))
        EditExit();
    if (IsEnterKey(event) && m_inputs.contains(static_cast<QWidget *>(watched))) {
        const qsizetype i = m_inputs.indexOf(static_cast<QWidget *>(watched));
        if (i + 1 < m_inputs.size()) {
            m_inputs[i + 1]->setFocus();
        } else {
            // Moving on also leaves the last edit, as a click on the button would.
            EditExit();
            for (QPushButton *b : {SaveNewButton, SaveExitButton, CancelButton}) {
                if (b->isEnabled()) {
                    b->setFocus();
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
    if (event->spontaneous())
        return;
    SaveNewButton->setEnabled(HasRight(m_addRight));
    SaveExitButton->setEnabled(HasRight(m_modifyRight));
    ShowRecord(EditorMode == 1 ? 1 : 0);
    DiscardChanges = false;
}

QTreeWidgetItem *BaseDataEditor::SelectedOwnerRow() const
{
    return OwnerList ? OwnerList->selectedRow() : nullptr;
}

QTreeWidgetItem *BaseDataEditor::AppendOwnerRow()
{
    if (!OwnerList)
        return nullptr;
    auto *row = new BaseDataRow(OwnerList);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QTreeWidget *list = OwnerList->m_tree;
    list->addTopLevelItem(row);
    list->clearSelection();
    list->setCurrentItem(row);
    row->setSelected(true);
    list->scrollToItem(row);
    return row;
}

bool BaseDataEditor::AskSaveChanges()
{
    if (DiscardChanges || !Changed())
        return true;
    const QPushButton *save = EditorMode == 1 ? SaveExitButton : SaveNewButton;
    if (!save->isEnabled())
        return true;
    const QString question = QStringLiteral("当前数据已更改，是否保存？");
    QMessageBox::StandardButton answer;
    if (askSave) {
        answer = askSave(question);
    } else {
        answer = QMessageBox::question(this, QStringLiteral("询问"), question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    if (answer == QMessageBox::Yes)
        return Save(EditorMode);
    return answer == QMessageBox::No;
}

void BaseDataEditor::SaveNewClick()
{
    Save(0);
}

void BaseDataEditor::SaveExitClick()
{
    if (Save(EditorMode))
        done(QDialog::Accepted);
}

void BaseDataEditor::CancelClick()
{
    DiscardChanges = true;
    reject();
}

void BaseDataEditor::reject()
{
    if (AskSaveChanges())
        QDialog::reject();
}

void BaseDataEditor::PriorClick()
{
    move(-1);
}

void BaseDataEditor::NextClick()
{
    move(1);
}

void BaseDataEditor::move(int step)
{
    if (!OwnerList || OwnerList->m_tree->topLevelItemCount() == 0)
        return;
    if (!AskSaveChanges())
        return;
    QTreeWidget *list = OwnerList->m_tree;
    QTreeWidgetItem *shown = SelectedOwnerRow();
    int target;
    if (shown)
        target = list->indexOfTopLevelItem(shown) + step;
    else // nothing selected: start from the end the operator walks away from
        target = step > 0 ? 0 : list->topLevelItemCount() - 1;
    if (target < 0 || target >= list->topLevelItemCount())
        return;
    QTreeWidgetItem *row = list->topLevelItem(target);
    list->clearSelection();
    list->setCurrentItem(row);
    row->setSelected(true);
    list->scrollToItem(row);
    EditorMode = 1;
    ShowRecord(1);
}
