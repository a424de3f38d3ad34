/*
 * Edits one staff member's fields, login flags and rights on behalf of an owner list. showRecord
 * fills the form from the selected row, or with defaults, and keeps the same values in
 * m_loadedValues as the baseline for hasChanges. save checks shownValues, sends fields and rights
 * together, and after success writes the values into the owner list's row through WriteStaffRow.
 * showRecord must therefore have run before save, since it sets m_shownRow, m_staffId and the
 * baseline.
 */
#include "StaffDialog.h"

#include "RightsMatrixView.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/RightsMatrix.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "platform/rpc/DataSet.h"
#include "core/ui/ServerListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QString kAdministrator = QStringLiteral("管理员");
}

StaffDialog::StaffDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_Staff_Edit1"), Right::StaffAdd, Right::StaffModify, parent)
{
    setWindowTitle(QStringLiteral("员工资料"));
    auto edit = [this](int maxLength) {
        auto *e = new QLineEdit(panel());
        e->setMaxLength(maxLength);
        return e;
    };
    auto combo = [this](int maxLength) {
        auto *c = new QComboBox(panel());
        c->setEditable(true);
        // With NoInsert a typed text is accepted as the value but is not added to the choices.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(maxLength);
        return c;
    };
    m_numberEdit = edit(50);
    m_numberEdit->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    m_numberEdit->setPlaceholderText(QStringLiteral("编号为空，系统默认编号"));
    m_nameEdit = edit(100);
    m_codeEdit = edit(100);
    m_departmentBox = combo(50);
    m_typeBox = combo(50);
    m_typeBox->addItems({kAdministrator, QStringLiteral("主管"), QStringLiteral("会计"), QStringLiteral("收款人")});
    m_typeBox->setToolTip(QStringLiteral("可以多选。如：管理员/主管/会计......"));
    m_pcLoginBox = new QCheckBox(QStringLiteral("PC端登陆标志"), panel());
    m_mobileLoginBox = new QCheckBox(QStringLiteral("手机端登陆标志"), panel());

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(2);
    // Each form row takes two grid rows, the label above its input: form row 1 puts the label in
    // grid row 2 and the input in grid row 3.
    auto place = [&](int row, int column, const QString &label, QWidget *input) {
        fields->addWidget(new QLabel(label, panel()), row * 2, column);
        fields->addWidget(input, row * 2 + 1, column);
    };
    place(0, 0, QStringLiteral("编号："), m_numberEdit);
    place(0, 1, QStringLiteral("姓名："), m_nameEdit);
    place(0, 2, QStringLiteral("助记码："), m_codeEdit);
    place(1, 0, QStringLiteral("部门："), m_departmentBox);
    place(1, 1, QStringLiteral("类型："), m_typeBox);
    auto *flags = new QVBoxLayout;
    flags->addWidget(m_pcLoginBox);
    flags->addWidget(m_mobileLoginBox);
    fields->addLayout(flags, 0, 3, 4, 1, Qt::AlignTop);
    auto *note = new QLabel(QStringLiteral("(管理员拥有全部权限)"), panel());
    note->setStyleSheet(QStringLiteral("color: gray;"));
    fields->addWidget(note, 3, 2, Qt::AlignBottom);
    panelLayout()->addLayout(fields);

    m_rights = new RightsMatrix(this);
    m_rightsView = new RightsMatrixView(m_rights, panel());
    m_rightsView->setMinimumSize(660, 388);
    panelLayout()->addWidget(m_rightsView, 1);

    // The boxes themselves: their line edits get their keys from the box, past any filter.
    setEnterOrder({m_numberEdit, m_nameEdit, m_codeEdit, m_departmentBox, m_typeBox});
    setPinyinPair(m_nameEdit, m_codeEdit);
    // Runs last, because sizeHint depends on the widgets already in the layout. expandedTo takes
    // the larger value in each direction, so the fixed size is at least 779 by 533.
    setFixedSize(sizeHint().expandedTo(QSize(779, 533)));
}

QString StaffDialog::DemotionRefusal()
{
    return QStringLiteral(
        "操作被阻止！\r\n原因：员工目录中至少要有一个类型为“管理员”的员工！\r\n建议：类型中选择“管理员”！\r\n"
        "如果该员工有多个类型可以填写为“管理员/主管/会计/收款人/跟单人/业务员”等！");
}

StaffValues StaffRowValues(const ServerListView *list, int row)
{
    // The values follow the member order of StaffValues, the same order as in shownValues and in
    // the defaults of showRecord. The number is trimmed here as it is there, so that blanks around
    // a stored number don't count as a change.
    return StaffValues{list->text(row, StaffNumber).trimmed(),
                       list->text(row, StaffName),
                       list->text(row, StaffCode),
                       list->text(row, StaffDepartment),
                       list->text(row, StaffType),
                       StaffFlagIsOn(list->key(row, StaffPcLogin)),
                       StaffFlagIsOn(list->key(row, StaffMobileLogin))};
}

void WriteStaffRow(ServerListView *list, int row, const StaffValues &member, int staffId)
{
    ServerListModel *model = list->model();
    model->setValue(row, QStringLiteral("tablecode"), member.number);
    model->setValue(row, QStringLiteral("name"), member.name);
    model->setValue(row, QStringLiteral("namecode"), member.namecode);
    model->setValue(row, QStringLiteral("departmentname"), member.department);
    model->setValue(row, QStringLiteral("type"), member.type);
    model->setValue(row, QStringLiteral("staffid"), staffId);
    // The flags are written as 1 or 0, while the key reader of the staff list gives -1 or 0. Code
    // that reads them should ask StaffFlagIsOn, as StaffRowValues does, and not compare with one
    // fixed value.
    model->setValue(row, QStringLiteral("loginflag"), member.pcLogin ? 1 : 0);
    model->setValue(row, QStringLiteral("loginflag_mobile"), member.mobileLogin ? 1 : 0);
}

StaffValues StaffDialog::shownValues() const
{
    return StaffValues{m_numberEdit->text().trimmed(), m_nameEdit->text(),       m_codeEdit->text(),
                       m_departmentBox->currentText(), m_typeBox->currentText(), m_pcLoginBox->isChecked(),
                       m_mobileLoginBox->isChecked()};
}

bool StaffDialog::hasChanges() const
{
    // A changed tick alone is enough, even when all the fields equal the baseline.
    return !(shownValues() == m_loadedValues) || m_rights->hasChanges();
}

void StaffDialog::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, for example on restoring a minimized
    // window; reloading then would wipe the department being typed. The load comes before the base
    // handler because clearing and refilling the box changes its text, so it must not follow the
    // filling of the form.
    if (!event->spontaneous())
        loadDepartments();
    BaseDataEditor::showEvent(event);
}

void StaffDialog::loadDepartments()
{
    m_departmentBox->clear();
    // Without the list the department is still typed in.
    auto fetched =
        FetchDataSet(0, QStringLiteral("aa_department"), QStringLiteral("name"), QStringLiteral("name asc"), 1, QString());
    if (!fetched)
        return;
    rpc::DataSet &rows = *fetched;
    for (rows.first(); !rows.eof(); rows.next())
        m_departmentBox->addItem(rows.text(QStringLiteral("name")));
}

void StaffDialog::loadRights()
{
    // Cleared before anything can return, so that the ticks of the member shown before never stay
    // for a new member or after a failed read.
    m_rights->clear();
    if (m_staffId <= 0)
        return;
    // A failed read leaves the grid empty and says so; the fields stay editable.
    auto fetched = FetchDataSet(0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"), QStringLiteral("tablecode asc"),
                                1, StaffRightsWhere(m_staffId));
    if (!fetched) {
        prompts.showError(fetched.error());
        return;
    }
    QStringList codes;
    rpc::DataSet &rows = *fetched;
    for (rows.first(); !rows.eof(); rows.next())
        codes << rows.text(QStringLiteral("tablecode"));
    m_rights->load(codes);
}

// Show::Empty, or no selected row, gives a blank new member. Show::SelectedRow copies the row into
// the fields. Any other value leaves the typed fields alone but still takes id, baseline and
// rights from the row, so fields that differ from the row count as changes.
void StaffDialog::showRecord(Show what)
{
    m_shownRow = selectedOwnerRow();
    if (what == Show::Empty || m_shownRow < 0) {
        for (QLineEdit *e : {m_numberEdit, m_nameEdit, m_codeEdit})
            e->clear();
        // Dropping the chosen entry and emptying the edit text are both done, since the text of an
        // editable box can be typed without matching an entry.
        m_departmentBox->setCurrentIndex(-1);
        m_departmentBox->setEditText(QString());
        m_typeBox->setCurrentIndex(0);
        m_typeBox->setEditText(kAdministrator);
        m_pcLoginBox->setChecked(true);
        m_mobileLoginBox->setChecked(true);
        m_staffId = 0;
        // Must equal the defaults set just above. If the two drift apart, an untouched new form
        // reports changes.
        m_loadedValues = StaffValues{QString(), QString(), QString(), QString(), kAdministrator, true, true};
        m_rights->clear();
    } else {
        const StaffValues v = StaffRowValues(m_ownerList, m_shownRow);
        if (what == Show::SelectedRow) {
            m_numberEdit->setText(m_ownerList->text(m_shownRow, StaffNumber));
            m_nameEdit->setText(v.name);
            m_codeEdit->setText(v.namecode);
            m_departmentBox->setEditText(v.department);
            m_typeBox->setEditText(v.type);
            m_pcLoginBox->setChecked(v.pcLogin);
            m_mobileLoginBox->setChecked(v.mobileLogin);
        }
        // The id has to be set before loadRights, which reads the rights for m_staffId.
        m_staffId = m_ownerList->key(m_shownRow, StaffKey).toInt();
        m_loadedValues = v;
        loadRights();
    }
    focusFirst();
}

// Both modes need a name, but only Modify needs a number: a new member without one gets the number
// the write returns. The function returns false as soon as a check or the write refuses.
bool StaffDialog::save(Mode mode)
{
    StaffValues v = shownValues();
    if (mode == Mode::Modify && v.number.isEmpty())
        return refuseSave(QStringLiteral("编号不能为空！"), m_numberEdit);
    if (v.name.trimmed().isEmpty())
        return refuseSave(QStringLiteral("姓名不能为空！"), m_nameEdit);

    const SessionState &s = Session();
    if (mode == Mode::Modify) {
        // The id comes from the row shown; without a row the one set by showRecord stays.
        if (m_shownRow >= 0)
            m_staffId = m_ownerList->key(m_shownRow, StaffKey).toInt();
        // The type may name several roles, so the test is contains: "管理员/主管" still counts as an
        // administrator. Only when the role is absent is it asked whether another member holds it,
        // leaving out the one being edited.
        if (!v.type.contains(kAdministrator) && !OtherAdministratorExists(m_staffId))
            return refuseSave(DemotionRefusal(), m_typeBox);
        // Nothing changed counts as success, without a write.
        if (!hasChanges())
            return true;
        const StaffRightChanges rights{m_rights->granted(), m_rights->revoked()};
        if (!saved(SaveStaffMember(ModifiedStaffArrays(m_staffId, m_loadedValues, v, rights, s.OperatorId)),
                   m_numberEdit))
            return false;
        const int id = m_staffId;
        // The lambda holds references to locals, so showUpdated must call it before returning and
        // may not store it. showInserted below has the same condition.
        return showUpdated([&](int row) { WriteStaffRow(m_ownerList, row, v, id); });
    }

    // A copy of the member shown takes every right shown ticked.
    const WriteOutcome out = SaveStaffMember(NewStaffArrays(v, m_rights->ticked(), s.OperatorId));
    if (!saved(out, m_numberEdit))
        return false;
    // The number assigned by the write goes into the new row, so that the list shows it without a
    // reload. The new id goes in as well, since later edits and deletes find the member by it.
    if (v.number.isEmpty())
        v.number = out.number;
    return showInserted([&](int row) { WriteStaffRow(m_ownerList, row, v, out.newId); });
}
