/*
 * Lays out the report conditions as check boxes with an input beside them and turns their state
 * into a ReportConditions value. The drop-down boxes start empty and read their names from the
 * server when first opened, so building the panel makes no server call. A text condition is found
 * by its index, which ties together its caption, its check box, its control and the switches in
 * text and setText. conditions takes a snapshot; later edits have no effect on a value already
 * handed out.
 */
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
    // Making the box editable installs Qt's own completer, so it can only be removed after that
    // call.
    setCompleter(nullptr);
    // With Qt's default policy, Enter would add the typed text as an item, and fillOnce would then
    // take the box for filled and never read the names.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
}

void ReportDropDownBox::fillOnce()
{
    // The item count serves as the "already filled" mark, so a read that returns no rows is
    // repeated at the next drop-down, just like a failed one.
    if (count() > 0)
        return;
    auto fetched = FetchDataSet(0, m_table, m_field, m_order, 1, m_where);
    if (!fetched)
        return;
    rpc::DataSet &rows = *fetched;
    // Adding items to an empty combo box selects the first one and overwrites the edit text, so
    // the text is kept here and put back after the fill.
    const QString typed = currentText();
    QStringList names;
    for (rows.first(); !rows.eof(); rows.next())
        names << rows.text(m_field);
    addItems(names);
    // Filling must not replace what the operator typed.
    setEditText(typed);
}

void ReportDropDownBox::showPopup()
{
    // The fill has to come first, since Qt drops down nothing for a box without items. The call
    // waits for the server on the first opening.
    fillOnce();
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
    // Each date condition takes two grid rows: the check box and the from picker on one, the to
    // picker below. The three calls use rows 0 to 5, so the text conditions fill rows 6 to 16 and
    // 已作废 lands on row 17. The pointers are taken by reference because the lambda creates the
    // widgets and stores them in the members.
    const auto dateRow = [&](QCheckBox *&check, const QString &caption, QDateEdit *&from, QDateEdit *&to) {
        check = new QCheckBox(caption, this);
        from = Picker(this);
        to = Picker(this);
        grid->addWidget(check, row, 0);
        grid->addWidget(from, row, 1);
        grid->addWidget(to, ++row, 1);
        ++row;
    };
    dateRow(m_billDateCheck, QStringLiteral("开单日期："), m_billDateFromEdit, m_billDateToEdit);
    dateRow(m_auditDateCheck, QStringLiteral("审核日期："), m_auditDateFromEdit, m_auditDateToEdit);
    dateRow(m_voidDateCheck, QStringLiteral("作废日期："), m_voidDateFromEdit, m_voidDateToEdit);
    // Only the billing date starts ticked.
    m_billDateCheck->setChecked(true);

    const QString staff = QStringLiteral("aa_staff"), name = QStringLiteral("name"), byName = QStringLiteral("name asc");
    m_billCodeEdit = new QLineEdit(this);
    m_issuerBox = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    m_auditorBox = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    m_voiderBox = new ReportDropDownBox(staff, name, byName, QStringLiteral("loginflag=1"), this);
    m_customerNoBox = new ReportDropDownBox(QStringLiteral("aa_company"), QStringLiteral("tablecode"),
                                            QStringLiteral("tablecode asc"), QString(), this);
    m_customerNameBox = new ReportDropDownBox(QStringLiteral("aa_company"), name, byName, QString(), this);
    m_contactEdit = new QLineEdit(this);
    m_addressEdit = new QLineEdit(this);
    m_payeeBox = new ReportDropDownBox(staff, name, byName, QStringLiteral("type like '%收款人%'"), this);
    m_departmentBox = new ReportDropDownBox(QStringLiteral("aa_department"), name, byName, QString(), this);
    m_chargeTypeBox = new ReportDropDownBox(QStringLiteral("aa_chargetype"), name, byName, QString(), this);

    // These captions, the controls below and ReportConditions::Text must keep the same order. A
    // swapped entry would put a caption and check box beside the wrong input while conditions
    // still read the text by the enum.
    static const char *const captions[ReportConditions::TextCount] = {
        "单据编号：", "开单人：", "审核人：", "作废人：", "户号：", "户名：",
        "联系人：", "地址：", "收款人：", "业务部门：", "收款方式："};
    const QWidget *controls[ReportConditions::TextCount] = {
        m_billCodeEdit, m_issuerBox,   m_auditorBox, m_voiderBox,     m_customerNoBox, m_customerNameBox,
        m_contactEdit,  m_addressEdit, m_payeeBox,   m_departmentBox, m_chargeTypeBox};
    for (int i = 0; i < ReportConditions::TextCount; ++i) {
        m_textChecks[size_t(i)] = new QCheckBox(QString::fromUtf8(captions[i]), this);
        grid->addWidget(m_textChecks[size_t(i)], row, 0);
        grid->addWidget(const_cast<QWidget *>(controls[i]), row, 1);
        ++row;
    }
    m_voidedCheck = new QCheckBox(QStringLiteral("已作废"), this);
    grid->addWidget(m_voidedCheck, row++, 0, 1, 2);
    // The empty row 18 takes the spare height, which keeps the conditions together at the top.
    grid->setRowStretch(row, 1);
}

QString ReportConditionsPanel::text(ReportConditions::Text which) const
{
    switch (which) {
    case ReportConditions::BillCode: return m_billCodeEdit->text();
    case ReportConditions::Issuer: return m_issuerBox->currentText();
    case ReportConditions::Auditor: return m_auditorBox->currentText();
    case ReportConditions::Voider: return m_voiderBox->currentText();
    case ReportConditions::CompanyNo: return m_customerNoBox->currentText();
    case ReportConditions::CompanyName: return m_customerNameBox->currentText();
    case ReportConditions::Linkman: return m_contactEdit->text();
    case ReportConditions::Address: return m_addressEdit->text();
    case ReportConditions::Payee: return m_payeeBox->currentText();
    case ReportConditions::Department: return m_departmentBox->currentText();
    case ReportConditions::ChargeType: return m_chargeTypeBox->currentText();
    // TextCount is the number of conditions, not a condition, and gives an empty text. It is
    // listed in place of a default so that the compiler can warn when a new enumerator is not
    // handled.
    case ReportConditions::TextCount: break;
    }
    return {};
}

// Sets the edit text of a box rather than choosing an item, so a value works before the box is
// filled or when its list lacks it. The condition's check box stays as it is.
void ReportConditionsPanel::setText(ReportConditions::Text which, const QString &t)
{
    switch (which) {
    case ReportConditions::BillCode: m_billCodeEdit->setText(t); break;
    case ReportConditions::Issuer: m_issuerBox->setEditText(t); break;
    case ReportConditions::Auditor: m_auditorBox->setEditText(t); break;
    case ReportConditions::Voider: m_voiderBox->setEditText(t); break;
    case ReportConditions::CompanyNo: m_customerNoBox->setEditText(t); break;
    case ReportConditions::CompanyName: m_customerNameBox->setEditText(t); break;
    case ReportConditions::Linkman: m_contactEdit->setText(t); break;
    case ReportConditions::Address: m_addressEdit->setText(t); break;
    case ReportConditions::Payee: m_payeeBox->setEditText(t); break;
    case ReportConditions::Department: m_departmentBox->setEditText(t); break;
    case ReportConditions::ChargeType: m_chargeTypeBox->setEditText(t); break;
    case ReportConditions::TextCount: break;
    }
}

// Sets the three ranges whether ticked or not: for 2024-05-17 they run from 2024-05-01 to
// 2024-05-17.
void ReportConditionsPanel::setDefaultDates(const QDate &today)
{
    const QDate first(today.year(), today.month(), 1);
    for (QDateEdit *to : {m_billDateToEdit, m_auditDateToEdit, m_voidDateToEdit})
        to->setDate(today);
    for (QDateEdit *from : {m_billDateFromEdit, m_auditDateFromEdit, m_voidDateFromEdit})
        from->setDate(first);
}

// Unticked conditions are copied too, with their flag false, so the reader of the result has to
// test the flag. 已作废 is not part of the result; the report window reads that check box itself at
// each load.
ReportConditions ReportConditionsPanel::conditions() const
{
    ReportConditions c;
    c.billDate = {m_billDateCheck->isChecked(), m_billDateFromEdit->date(), m_billDateToEdit->date()};
    c.auditDate = {m_auditDateCheck->isChecked(), m_auditDateFromEdit->date(), m_auditDateToEdit->date()};
    c.voidDate = {m_voidDateCheck->isChecked(), m_voidDateFromEdit->date(), m_voidDateToEdit->date()};
    for (int i = 0; i < ReportConditions::TextCount; ++i)
        c.texts[size_t(i)] = {m_textChecks[size_t(i)]->isChecked(), text(ReportConditions::Text(i))};
    return c;
}

void ReportConditionsPanel::setAllChecked(bool checked) { ::SetAllCheckBoxes(this, checked); }
