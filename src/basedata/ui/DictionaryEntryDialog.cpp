/*
 * Edits one entry of whichever dictionary list the opener has chosen. The opener sets m_list,
 * m_nameColumn and m_ownerList first; the table, key column and captions all come from there,
 * which lets one dialog serve several lists. showRecord copies the selected row into the boxes and
 * into a baseline, hasChanges compares the two, and save sends an update or an insert. Once that
 * succeeds, writeRow puts the saved values into the opener's list.
 */
#include "DictionaryEntryDialog.h"

#include "basedata/BaseDataWrites.h"
#include "core/ui/ServerListView.h"
#include "core/Rights.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

DictionaryEntryDialog::DictionaryEntryDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_BaseInfo_Edit1"), Right::DictionaryAdd, Right::DictionaryModify, parent)
{
    m_nameLabel = new QLabel(panel());
    m_nameEdit = new QLineEdit(panel());
    m_nameEdit->setMaxLength(50);
    m_codeEdit = new QLineEdit(panel());
    m_codeEdit->setMaxLength(50);
    m_defaultFlagBox = new QCheckBox(QStringLiteral("默认标志"), panel());
    panelLayout()->addWidget(m_nameLabel);
    panelLayout()->addWidget(m_nameEdit);
    addLabelled(QStringLiteral("助记码："), m_codeEdit);
    panelLayout()->addWidget(m_defaultFlagBox);
    panelLayout()->addStretch();
    setEnterOrder({m_nameEdit, m_codeEdit});
    setPinyinPair(m_nameEdit, m_codeEdit);
    setFixedSize(347, 163);
}

void DictionaryEntryDialog::showEvent(QShowEvent *event)
{
    // The captions depend on m_list, which is still unset in the constructor, so they are filled
    // in when the dialog is shown.
    if (!event->spontaneous()) {
        setWindowTitle(m_list.label);
        m_nameLabel->setText(m_list.label + QStringLiteral("："));
    }
    BaseDataEditor::showEvent(event);
}

DictionaryEntry DictionaryEntryDialog::shownValues() const
{
    return DictionaryEntry{m_nameEdit->text(), m_codeEdit->text(), m_defaultFlagBox->isChecked()};
}

bool DictionaryEntryDialog::hasChanges() const
{
    const DictionaryEntry v = shownValues();
    return v.name != m_loadedValues.name || v.code != m_loadedValues.code || v.defaultFlag != m_loadedValues.defaultFlag;
}

void DictionaryEntryDialog::showRecord(Show what)
{
    m_shownRow = selectedOwnerRow();
    const ServerListView *list = m_ownerList;
    if (what == Show::SelectedRow && m_shownRow >= 0) {
        m_nameEdit->setText(list->text(m_shownRow, DictionaryName));
        m_codeEdit->setText(list->text(m_shownRow, DictionaryCode));
        // The flag is read from the row's hidden key, not from the tick column. Any non-zero
        // number ticks the box, so -1 does; 0 or a text that is no number clears it.
        m_defaultFlagBox->setChecked(list->key(m_shownRow, DictionaryFlag).toInt() != 0);
    }
    // Applies to every non-empty Show value: the id and the baseline follow the row even where the
    // boxes keep their texts.
    if (what != Show::Empty && m_shownRow >= 0) {
        m_recordId = list->key(m_shownRow, DictionaryKey).toInt();
        m_loadedValues = DictionaryEntry{list->text(m_shownRow, DictionaryName), list->text(m_shownRow, DictionaryCode),
                                        list->key(m_shownRow, DictionaryFlag).toInt() != 0};
    }
    if (what == Show::Empty) {
        m_nameEdit->clear();
        m_codeEdit->clear();
        m_defaultFlagBox->setChecked(false);
        // Matches the cleared boxes, so an entry nobody has typed into shows no changes.
        m_loadedValues = DictionaryEntry{};
    }
    focusFirst();
}

void DictionaryEntryDialog::writeRow(int row, const DictionaryEntry &v, int id) const
{
    // The row takes the values as saved; its texts and keys follow from them.
    ServerListModel *model = m_ownerList->model();
    // The name column is variable and must be the one the opener's list was built with.
    model->setValue(row, m_nameColumn, v.name);
    model->setValue(row, QStringLiteral("namecode"), v.code);
    // The flag is stored as a number, the form in which the list's tick format and key reader take
    // it.
    model->setValue(row, QStringLiteral("defaultflag"), v.defaultFlag ? 1 : 0);
    model->setValue(row, m_list.key, id);
}

bool DictionaryEntryDialog::save(Mode mode)
{
    const DictionaryEntry v = shownValues();
    // A name made of blanks alone is refused like an empty one.
    if (v.name.trimmed().isEmpty())
        return refuseSave(m_list.label + QStringLiteral("不能为空，请重新输入！"), m_nameEdit);

    if (mode == Mode::Modify) {
        // The row may have changed under the editor since it was shown.
        if (m_shownRow >= 0)
            m_recordId = m_ownerList->key(m_shownRow, DictionaryKey).toInt();
        // An unedited entry counts as saved without an update being sent.
        if (!hasChanges())
            return true;
        const WriteOutcome out = UpdateRow(DictionaryUpdateRequest(m_list, m_recordId, m_loadedValues, v));
        if (!saved(out, m_nameEdit))
            return false;
        return showUpdated([&](int row) { writeRow(row, v, m_recordId); });
    }

    const WriteOutcome out = InsertRow(DictionaryInsertRequest(m_list, m_nameColumn, v));
    if (!saved(out, m_nameEdit))
        return false;
    // The key comes from the insert's result, so the new row can be edited or deleted without a
    // reload.
    return showInserted([&](int row) { writeRow(row, v, out.newId); });
}
