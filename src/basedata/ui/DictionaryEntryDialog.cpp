#include "DictionaryEntryDialog.h"

#include "basedata/BaseDataWrites.h"
#include "queries/ui/ServerListView.h"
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
    if (what == Show::SelectedRow && m_shownRow) {
        m_nameEdit->setText(ServerListView::subItem(m_shownRow, -1));
        m_codeEdit->setText(ServerListView::subItem(m_shownRow, DictionaryCode));
        m_defaultFlagBox->setChecked(ServerListView::subItem(m_shownRow, DictionaryFlag).toInt() != 0);
    }
    if (what != Show::Empty && m_shownRow) {
        m_recordId = ServerListView::subItem(m_shownRow, DictionaryKey).toInt();
        m_loadedValues = DictionaryEntry{ServerListView::subItem(m_shownRow, -1), ServerListView::subItem(m_shownRow, DictionaryCode),
                                        ServerListView::subItem(m_shownRow, DictionaryFlag).toInt() != 0};
    }
    if (what == Show::Empty) {
        m_nameEdit->clear();
        m_codeEdit->clear();
        m_defaultFlagBox->setChecked(false);
        m_loadedValues = DictionaryEntry{};
    }
    focusFirst();
}

static void writeRow(QTreeWidgetItem *row, const DictionaryEntry &v, int id)
{
    ServerListView::setSubItem(row, -1, v.name);
    ServerListView::setSubItem(row, DictionaryCode, v.code);
    ServerListView::setSubItem(row, DictionaryTick, v.defaultFlag ? QStringLiteral("√") : QString());
    ServerListView::setSubItem(row, DictionaryFlag, FlagText(v.defaultFlag));
    ServerListView::setSubItem(row, DictionaryMark, QStringLiteral("-99"));
    ServerListView::setSubItem(row, DictionaryKey, QString::number(id));
}

bool DictionaryEntryDialog::save(Mode mode)
{
    const DictionaryEntry v = shownValues();
    if (v.name.trimmed().isEmpty())
        return refuseSave(m_list.label + QStringLiteral("不能为空，请重新输入！"), m_nameEdit);

    if (mode == Mode::Modify) {
        // The row may have changed under the editor since it was shown.
        if (QTreeWidgetItem *row = m_shownRow)
            m_recordId = ServerListView::subItem(row, DictionaryKey).toInt();
        if (!hasChanges())
            return true;
        const WriteOutcome out = UpdateRow(DictionaryUpdateRequest(m_list, m_recordId, m_loadedValues, v));
        if (!saved(out, m_nameEdit))
            return false;
        return showUpdated([&](QTreeWidgetItem *row) { writeRow(row, v, m_recordId); });
    }

    const WriteOutcome out = InsertRow(DictionaryInsertRequest(m_list, m_nameColumn, v));
    if (!saved(out, m_nameEdit))
        return false;
    return showInserted([&](QTreeWidgetItem *row) { writeRow(row, v, out.newId); });
}
