#include "DepartmentDialog.h"

#include "basedata/BaseDataWrites.h"
#include "queries/ui/ServerListView.h"

#include <QLineEdit>

DepartmentDialog::DepartmentDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_Department_Edit1"), QStringLiteral("0100403"), QStringLiteral("0100404"), parent)
{
    setWindowTitle(QStringLiteral("部门资料"));
    auto edit = [this](int maxLength) {
        auto *e = new QLineEdit(panel());
        e->setMaxLength(maxLength);
        return e;
    };
    Edit1 = edit(50);
    Edit5 = edit(50);
    Edit2 = edit(50);
    Edit4 = edit(10);
    Edit3 = edit(100);
    addLabelled(QStringLiteral("部门："), Edit1);
    addLabelled(QStringLiteral("助记码："), Edit5);
    addLabelled(QStringLiteral("负责人："), Edit2);
    addLabelled(QStringLiteral("单据代号："), Edit4);
    addLabelled(QStringLiteral("备注："), Edit3);
    setEnterOrder({Edit1, Edit5, Edit2, Edit4, Edit3});
    setPinyinPair(Edit1, Edit5);
    setFixedSize(sizeHint().expandedTo(QSize(347, 263)));
}

DepartmentValues DepartmentDialog::shownValues() const
{
    return DepartmentValues{Edit1->text(), Edit5->text(), Edit2->text(), Edit4->text(), Edit3->text()};
}

bool DepartmentDialog::Changed() const
{
    return !(shownValues() == LoadedRecord);
}

static DepartmentValues rowValues(const QTreeWidgetItem *row)
{
    return DepartmentValues{ServerListView::subItem(row, -1), ServerListView::subItem(row, DepartmentCode),
                            ServerListView::subItem(row, DepartmentController), ServerListView::subItem(row, DepartmentBillmark),
                            ServerListView::subItem(row, DepartmentRemark)};
}

void DepartmentDialog::ShowRecord(int mode)
{
    OwnerItem = SelectedOwnerRow();
    if (mode == 0) {
        for (QLineEdit *e : {Edit1, Edit5, Edit2, Edit4, Edit3})
            e->clear();
        LoadedRecord = DepartmentValues{};
    } else if (OwnerItem) {
        const DepartmentValues v = rowValues(OwnerItem);
        if (mode == 1) {
            Edit1->setText(v.name);
            Edit5->setText(v.namecode);
            Edit2->setText(v.controller);
            Edit4->setText(v.billmark);
            Edit3->setText(v.remark);
        }
        DepartmentId = ServerListView::subItem(OwnerItem, DepartmentKey).toInt();
        LoadedRecord = v;
    }
    focusFirst();
}

static void writeRow(QTreeWidgetItem *row, const DepartmentValues &v, int id)
{
    ServerListView::setSubItem(row, -1, v.name);
    ServerListView::setSubItem(row, DepartmentCode, v.namecode);
    ServerListView::setSubItem(row, DepartmentController, v.controller);
    ServerListView::setSubItem(row, DepartmentBillmark, v.billmark);
    ServerListView::setSubItem(row, DepartmentRemark, v.remark);
    ServerListView::setSubItem(row, DepartmentKey, QString::number(id));
}

bool DepartmentDialog::Save(int mode)
{
    const DepartmentValues v = shownValues();
    if (v.name.isEmpty())
        return refuseSave(QStringLiteral("部门不能为空！"), Edit1);

    if (mode == 1) {
        if (OwnerItem)
            DepartmentId = ServerListView::subItem(OwnerItem, DepartmentKey).toInt();
        if (!Changed())
            return true;
        const WriteOutcome out = RunUpdate1(DepartmentUpdateRequest(DepartmentId, LoadedRecord, v));
        if (!saved(out, Edit1))
            return false;
        return showUpdated([&](QTreeWidgetItem *row) { writeRow(row, v, DepartmentId); });
    }

    const WriteOutcome out = RunInsert1(DepartmentInsertRequest(v));
    if (!saved(out, Edit1))
        return false;
    return showInserted([&](QTreeWidgetItem *row) { writeRow(row, v, out.newId); });
}
