/*
 * Edits one department in five text boxes and stores it through UpdateRow or InsertRow. showRecord
 * fills the boxes from the opener's selected row and keeps the same values as a baseline;
 * hasChanges compares the boxes with that baseline, and save uses the result to decide whether an
 * update is needed. The list row is rewritten only after the write has succeeded, in a callback
 * that is handed the row number. The opener has to set m_ownerList before the dialog reads or
 * writes a row.
 */
#include "DepartmentDialog.h"

#include "basedata/BaseDataWrites.h"
#include "core/ui/ServerListView.h"
#include "core/Rights.h"

#include <QLineEdit>

DepartmentDialog::DepartmentDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_Department_Edit1"), Right::DepartmentsAdd, Right::DepartmentsModify, parent)
{
    setWindowTitle(QStringLiteral("部门资料"));
    auto edit = [this](int maxLength) {
        auto *e = new QLineEdit(panel());
        e->setMaxLength(maxLength);
        return e;
    };
    m_nameEdit = edit(50);
    m_codeEdit = edit(50);
    m_managerEdit = edit(50);
    m_billMarkEdit = edit(10);
    m_remarkEdit = edit(100);
    addLabelled(QStringLiteral("部门："), m_nameEdit);
    addLabelled(QStringLiteral("助记码："), m_codeEdit);
    addLabelled(QStringLiteral("负责人："), m_managerEdit);
    addLabelled(QStringLiteral("单据代号："), m_billMarkEdit);
    addLabelled(QStringLiteral("备注："), m_remarkEdit);
    setEnterOrder({m_nameEdit, m_codeEdit, m_managerEdit, m_billMarkEdit, m_remarkEdit});
    setPinyinPair(m_nameEdit, m_codeEdit);
    // Takes the larger of the two sizes in each direction and freezes it: a hint of 400x240 gives
    // 400x263.
    setFixedSize(sizeHint().expandedTo(QSize(347, 263)));
}

DepartmentValues DepartmentDialog::shownValues() const
{
    // The values go in by position, in the same order as in rowValues. If the two orders differed,
    // hasChanges would compare unlike fields.
    return DepartmentValues{m_nameEdit->text(), m_codeEdit->text(), m_managerEdit->text(), m_billMarkEdit->text(), m_remarkEdit->text()};
}

bool DepartmentDialog::hasChanges() const
{
    return !(shownValues() == m_loadedValues);
}

static DepartmentValues rowValues(const ServerListView *list, int row)
{
    return DepartmentValues{list->text(row, DepartmentName), list->text(row, DepartmentCode),
                            list->text(row, DepartmentController), list->text(row, DepartmentBillmark),
                            list->text(row, DepartmentRemark)};
}

void DepartmentDialog::showRecord(Show what)
{
    m_shownRow = selectedOwnerRow();
    if (what == Show::Empty) {
        for (QLineEdit *e : {m_nameEdit, m_codeEdit, m_managerEdit, m_billMarkEdit, m_remarkEdit})
            e->clear();
        // An empty baseline makes untouched blank boxes count as unchanged.
        m_loadedValues = DepartmentValues{};
    } else if (m_shownRow >= 0) {
        const DepartmentValues v = rowValues(m_ownerList, m_shownRow);
        // With any other non-empty Show value the typed texts stay, while the id and the baseline
        // still move to the row, so hasChanges then measures those texts against it.
        if (what == Show::SelectedRow) {
            m_nameEdit->setText(v.name);
            m_codeEdit->setText(v.namecode);
            m_managerEdit->setText(v.controller);
            m_billMarkEdit->setText(v.billmark);
            m_remarkEdit->setText(v.remark);
        }
        m_departmentId = m_ownerList->key(m_shownRow, DepartmentKey).toInt();
        m_loadedValues = v;
    }
    focusFirst();
}

// The row takes the values as saved; its texts and key follow from them.
static void writeRow(ServerListView *list, int row, const DepartmentValues &v, int id)
{
    ServerListModel *model = list->model();
    model->setValue(row, QStringLiteral("name"), v.name);
    model->setValue(row, QStringLiteral("namecode"), v.namecode);
    model->setValue(row, QStringLiteral("controller"), v.controller);
    model->setValue(row, QStringLiteral("billmark"), v.billmark);
    model->setValue(row, QStringLiteral("remark"), v.remark);
    model->setValue(row, QStringLiteral("departmentid"), id);
}

bool DepartmentDialog::save(Mode mode)
{
    const DepartmentValues v = shownValues();
    if (v.name.isEmpty())
        return refuseSave(QStringLiteral("部门不能为空！"), m_nameEdit);

    if (mode == Mode::Modify) {
        // Reads the key again at save time, so that the update names the record the row holds now.
        // Without a shown row the id read last stays in use.
        if (m_shownRow >= 0)
            m_departmentId = m_ownerList->key(m_shownRow, DepartmentKey).toInt();
        // An unedited record counts as saved, and no update is sent.
        if (!hasChanges())
            return true;
        const WriteOutcome out = UpdateRow(DepartmentUpdateRequest(m_departmentId, m_loadedValues, v));
        if (!saved(out, m_nameEdit))
            return false;
        return showUpdated([&](int row) { writeRow(m_ownerList, row, v, m_departmentId); });
    }

    const WriteOutcome out = InsertRow(DepartmentInsertRequest(v));
    if (!saved(out, m_nameEdit))
        return false;
    // The new row gets the key reported by the insert; m_departmentId plays no part in adding.
    return showInserted([&](int row) { writeRow(m_ownerList, row, v, out.newId); });
}
