#include "ReportConditionsPanel.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ui/WidgetHelpers.h"
#include "platform/rpc/DataSet.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLineEdit>

ReportDropDownBox::ReportDropDownBox(QString table, QString field, QString order, QString where, QWidget *parent)
    : QComboBox(parent), m_table(std::move(table)), m_field(std::move(field)), m_order(std::move(order)),
      m_where(std::move(where))
{
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
}

void ReportDropDownBox::FillOnce()
{
    if (count() > 0)
        return;
    if (!FetchDataSet(0, m_table, m_field, m_order, 1, m_where))
        return;
    rpc::DataSet &rows = Session().LastDataSet;
    const QString typed = currentText();
    QStringList names;
    for (rows.first(); !rows.eof(); rows.next())
        names << rows.text(m_field);
    rows = rpc::DataSet();
    addItems(names);
    // Filling must not replace what the operator typed.
    setEditText(typed);
}

void ReportDropDownBox::showPopup()
{
    FillOnce();
    QComboBox::showPopup();
}

namespace {

QDateEdit *Picker(QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

ReportConditionsPanel::ReportConditionsPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    int row = 0;
    const auto dateRow = [&](QCheckBox *&check, const QString &caption, QDateEdit *&from, QDateEdit *&to) {
        check = new QCheckBox(caption, this);
        from = Picker(this);
        to = Picker(this);
        grid->addWidget(check, row, 0);
        grid->addWidget(from, row, 1);
        grid->addWidget(to, ++row, 1);
        ++row;
    };
    dateRow(CheckBox1, QStringLiteral("开单日期："), DateTimePicker1, DateTimePicker2);
    dateRow(CheckBox20, QStringLiteral("审核日期："), DateTimePicker5, DateTimePicker6);
    dateRow(CheckBox21, QStringLiteral("作废日期："), DateTimePicker7, DateTimePicker8);
    CheckBox1->setChecked(true);

    const QString staff = QStringLiteral("aa_staff"), name = QStringLiteral("name"), byName = QStringLiteral("name asc");
    Edit2 = new QLineEdit(this);
    BoxKDR = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    BoxSHR = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    BoxZFR = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    Edit1 = new ReportDropDownBox(QStringLiteral("aa_company"), QStringLiteral("tablecode"), QStringLiteral("tablecode asc"),
                                  QString(), this);
    ComboBox2 = new ReportDropDownBox(QStringLiteral("aa_company"), name, byName, QString(), this);
    Edit5 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    BoxSKR = new ReportDropDownBox(staff, name, byName, QStringLiteral("type like '%收款人%'"), this);
    BoxDepartment = new ReportDropDownBox(QStringLiteral("aa_department"), name, byName, QString(), this);
    BoxSKFS = new ReportDropDownBox(QStringLiteral("aa_chargetype"), name, byName, QString(), this);

    static const char *const captions[ReportConditions::TextCount] = {
        "单据编号：", "开单人：", "审核人：", "作废人：", "户号：", "户名：",
        "联系人：", "地址：", "收款人：", "业务部门：", "收款方式："};
    const QWidget *controls[ReportConditions::TextCount] = {Edit2, BoxKDR, BoxSHR, BoxZFR, Edit1, ComboBox2,
                                                           Edit5, Edit3, BoxSKR, BoxDepartment, BoxSKFS};
    for (int i = 0; i < ReportConditions::TextCount; ++i) {
        textChecks[size_t(i)] = new QCheckBox(QString::fromUtf8(captions[i]), this);
        grid->addWidget(textChecks[size_t(i)], row, 0);
        grid->addWidget(const_cast<QWidget *>(controls[i]), row, 1);
        ++row;
    }
    CheckBox_ZF = new QCheckBox(QStringLiteral("已作废"), this);
    grid->addWidget(CheckBox_ZF, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
}

QString ReportConditionsPanel::text(ReportConditions::Text which) const
{
    switch (which) {
    case ReportConditions::BillCode: return Edit2->text();
    case ReportConditions::OpName: return BoxKDR->currentText();
    case ReportConditions::EmpName: return BoxSHR->currentText();
    case ReportConditions::ZfName: return BoxZFR->currentText();
    case ReportConditions::CompanyNo: return Edit1->currentText();
    case ReportConditions::CompanyName: return ComboBox2->currentText();
    case ReportConditions::Linkman: return Edit5->text();
    case ReportConditions::Address: return Edit3->text();
    case ReportConditions::SkrName: return BoxSKR->currentText();
    case ReportConditions::Department: return BoxDepartment->currentText();
    case ReportConditions::SkfsName: return BoxSKFS->currentText();
    case ReportConditions::TextCount: break;
    }
    return {};
}

void ReportConditionsPanel::setText(ReportConditions::Text which, const QString &t)
{
    switch (which) {
    case ReportConditions::BillCode: Edit2->setText(t); break;
    case ReportConditions::OpName: BoxKDR->setEditText(t); break;
    case ReportConditions::EmpName: BoxSHR->setEditText(t); break;
    case ReportConditions::ZfName: BoxZFR->setEditText(t); break;
    case ReportConditions::CompanyNo: Edit1->setEditText(t); break;
    case ReportConditions::CompanyName: ComboBox2->setEditText(t); break;
    case ReportConditions::Linkman: Edit5->setText(t); break;
    case ReportConditions::Address: Edit3->setText(t); break;
    case ReportConditions::SkrName: BoxSKR->setEditText(t); break;
    case ReportConditions::Department: BoxDepartment->setEditText(t); break;
    case ReportConditions::SkfsName: BoxSKFS->setEditText(t); break;
    case ReportConditions::TextCount: break;
    }
}

void ReportConditionsPanel::SetDefaultDates(const QDate &today)
{
    const QDate first(today.year(), today.month(), 1);
    for (QDateEdit *to : {DateTimePicker2, DateTimePicker6, DateTimePicker8})
        to->setDate(today);
    for (QDateEdit *from : {DateTimePicker1, DateTimePicker5, DateTimePicker7})
        from->setDate(first);
}

ReportConditions ReportConditionsPanel::conditions() const
{
    ReportConditions c;
    c.billDate = {CheckBox1->isChecked(), DateTimePicker1->date(), DateTimePicker2->date()};
    c.empDate = {CheckBox20->isChecked(), DateTimePicker5->date(), DateTimePicker6->date()};
    c.zfDate = {CheckBox21->isChecked(), DateTimePicker7->date(), DateTimePicker8->date()};
    for (int i = 0; i < ReportConditions::TextCount; ++i)
        c.texts[size_t(i)] = {textChecks[size_t(i)]->isChecked(), text(ReportConditions::Text(i))};
    return c;
}

void ReportConditionsPanel::SetAllCheckBoxes(bool checked) { ::SetAllCheckBoxes(this, checked); }
