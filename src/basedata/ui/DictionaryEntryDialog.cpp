#include "DictionaryEntryDialog.h"

#include "basedata/BaseDataWrites.h"
#include "queries/ui/ServerListView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

DictionaryEntryDialog::DictionaryEntryDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_BaseInfo_Edit1"), QStringLiteral("0100103"), QStringLiteral("0100104"), parent)
{
    NameLabel = new QLabel(panel());
    Edit1 = new QLineEdit(panel());
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(panel());
    Edit2->setMaxLength(50);
    CheckBox1 = new QCheckBox(QStringLiteral("默认标志"), panel());
    panelLayout()->addWidget(NameLabel);
    panelLayout()->addWidget(Edit1);
    addLabelled(QStringLiteral("助记码："), Edit2);
    panelLayout()->addWidget(CheckBox1);
    panelLayout()->addStretch();
    setEnterOrder({Edit1, Edit2});
    setPinyinPair(Edit1, Edit2);
    setFixedSize(347, 163);
}

void DictionaryEntryDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        setWindowTitle(List.label);
        NameLabel->setText(List.label + QStringLiteral("："));
    }
    BaseDataEditor::showEvent(event);
}

BaseInfoValues DictionaryEntryDialog::shownValues() const
{
    return BaseInfoValues{Edit1->text(), Edit2->text(), CheckBox1->isChecked()};
}

bool DictionaryEntryDialog::Changed() const
{
    const BaseInfoValues v = shownValues();
    return v.name != LoadedRecord.name || v.code != LoadedRecord.code || v.defaultFlag != LoadedRecord.defaultFlag;
}

void DictionaryEntryDialog::ShowRecord(int mode)
{
    OwnerItem = SelectedOwnerRow();
    if (mode == 1 && OwnerItem) {
        Edit1->setText(ServerListView::subItem(OwnerItem, -1));
        Edit2->setText(ServerListView::subItem(OwnerItem, BaseInfoCode));
        CheckBox1->setChecked(ServerListView::subItem(OwnerItem, BaseInfoFlag).toInt() != 0);
    }
    if (mode != 0 && OwnerItem) {
        RecordId = ServerListView::subItem(OwnerItem, BaseInfoKey).toInt();
        LoadedRecord = BaseInfoValues{ServerListView::subItem(OwnerItem, -1), ServerListView::subItem(OwnerItem, BaseInfoCode),
                                      ServerListView::subItem(OwnerItem, BaseInfoFlag).toInt() != 0};
    }
    if (mode == 0) {
        Edit1->clear();
        Edit2->clear();
        CheckBox1->setChecked(false);
        LoadedRecord = BaseInfoValues{};
    }
    focusFirst();
}

static void writeRow(QTreeWidgetItem *row, const BaseInfoValues &v, int id)
{
    ServerListView::setSubItem(row, -1, v.name);
    ServerListView::setSubItem(row, BaseInfoCode, v.code);
    ServerListView::setSubItem(row, BaseInfoTick, v.defaultFlag ? QStringLiteral("√") : QString());
    ServerListView::setSubItem(row, BaseInfoFlag, FlagText(v.defaultFlag));
    ServerListView::setSubItem(row, BaseInfoMark, QStringLiteral("-99"));
    ServerListView::setSubItem(row, BaseInfoKey, QString::number(id));
}

bool DictionaryEntryDialog::Save(int mode)
{
    const BaseInfoValues v = shownValues();
    if (v.name.trimmed().isEmpty())
        return refuseSave(List.label + QStringLiteral("不能为空，请重新输入！"), Edit1);

    if (mode == 1) {
        // The row may have changed under the editor since it was shown.
        if (QTreeWidgetItem *row = OwnerItem)
            RecordId = ServerListView::subItem(row, BaseInfoKey).toInt();
        if (!Changed())
            return true;
        const WriteOutcome out = RunUpdate1(BaseInfoUpdateRequest(List, RecordId, LoadedRecord, v));
        if (!saved(out, Edit1))
            return false;
        return showUpdated([&](QTreeWidgetItem *row) { writeRow(row, v, RecordId); });
    }

    const WriteOutcome out = RunInsert1(BaseInfoInsertRequest(List, NameColumn, v));
    if (!saved(out, Edit1))
        return false;
    return showInserted([&](QTreeWidgetItem *row) { writeRow(row, v, out.newId); });
}
