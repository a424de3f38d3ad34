/*
 * Builds the two header panels of bill entry and moves a bill's header texts into and out of their
 * fields. The constructor records each labelled field in m_top or m_header, and those lists then
 * drive label lookup, captions and geometry, so their order is also the order on screen. show()
 * and bill() share two tables that pair a field with a Bill column. Lists, captions and rights are
 * applied by separate calls that can be repeated, for instance when the operator changes.
 */
#include "BillHeaderPanel.h"

#include <QPalette>

#include "CustomerPopup.h"
#include "EntryLayout.h"
#include "billing/CustomerLookup.h"
#include "billing/EntryLookups.h"
#include "billing/FeeNameTable.h"
#include "core/Rights.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

using namespace entrylayout;

// Both panels are children of the form, as is this object, so the form owns them all and nothing
// is deleted here.
BillHeaderPanel::BillHeaderPanel(QWidget *form) : QObject(form)
{
    m_topPanel = new Panel(50, form);
    m_fieldPanel = new Panel(100, form);
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };

    m_f.title = label(QStringLiteral("单据录入"), m_topPanel);
    QFont title = m_f.title->font();
    title.setPointSize(19);
    title.setBold(true);
    title.setUnderline(true);
    m_f.title->setFont(title);
    m_f.simpleMode = new QToolButton(m_topPanel);
    m_f.simpleMode->setText(QStringLiteral("设置简易模式"));
    m_f.simpleMode->setToolTip(QStringLiteral("快速设置为“简易模式”(表格收费项目仅包含“电费”和“水费”)"));
    m_f.defaultMode = new QToolButton(m_topPanel);
    m_f.defaultMode->setText(QStringLiteral("恢复默认模式"));
    m_f.defaultMode->setToolTip(QStringLiteral("快速恢复为“默认模式”"));
    for (QToolButton *b : {m_f.simpleMode, m_f.defaultMode}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: teal; font-weight: bold;"));
    }
    m_f.billDate = new QDateEdit(m_topPanel);
    m_f.billDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_f.billDate->setCalendarPopup(true);
    m_f.billNumber = new QLineEdit(m_topPanel);
    m_f.issuer = new QLineEdit(m_topPanel);
    m_f.issuer->setReadOnly(true);
    m_f.issuer->setStyleSheet(QStringLiteral("color: grey;"));
    QLabel *issuerLabel = label(QStringLiteral("开单人："), m_topPanel);
    issuerLabel->setStyleSheet(QStringLiteral("color: grey;"));
    // The position in this list picks the column: placeFields() puts entry i in column i + 1,
    // which leaves column 0 to the title and the mode buttons.
    m_top = {{label(QStringLiteral("开单日期："), m_topPanel), m_f.billDate, {}},
             {label(QStringLiteral("单据编号："), m_topPanel), m_f.billNumber, {}},
             {issuerLabel, m_f.issuer, {}}};

    m_f.customerNo = new CustomerBox(m_fieldPanel);
    QFont bold = m_f.customerNo->font();
    bold.setBold(true);
    m_f.customerNo->setFont(bold);
    // Typed text is red; the hint stays grey like any other hint, and since
    // the column width is shared with the other fields, the whole hint is
    // also the tooltip when the box is too narrow to show it.
    QPalette customerColours = m_f.customerNo->palette();
    customerColours.setColor(QPalette::Text, Qt::red);
    customerColours.setColor(QPalette::PlaceholderText, Qt::gray);
    m_f.customerNo->setPalette(customerColours);
    auto line = [this](int maxLength) {
        auto *edit = new QLineEdit(m_fieldPanel);
        edit->setMaxLength(maxLength);
        return edit;
    };
    m_f.customerName = line(100);
    m_f.contact = line(50);
    m_f.phone = line(100);
    m_f.address = line(100);
    m_f.supervisor = MakeListBox(m_fieldPanel);
    m_f.accountant = MakeListBox(m_fieldPanel);
    m_f.payee = MakeListBox(m_fieldPanel);
    m_f.chargeType = MakeListBox(m_fieldPanel);
    m_f.department = MakeListBox(m_fieldPanel);
    m_f.remark = MakeListBox(m_fieldPanel);
    // The order here is the order on the panel, four to a row, so these eleven fields fill rows of
    // 4, 4 and 3. The customer number has to stay first, because the red label below is taken from
    // the front of the list.
    const std::pair<QWidget *, QString> keyed[]{
        {m_f.customerNo, EntryKey::CustomerNo}, {m_f.customerName, EntryKey::CustomerName},
        {m_f.contact, EntryKey::Linkman},       {m_f.phone, EntryKey::Phone},
        {m_f.address, EntryKey::Address},       {m_f.supervisor, EntryKey::Supervisor},
        {m_f.accountant, EntryKey::Accountant}, {m_f.payee, EntryKey::Payee},
        {m_f.chargeType, EntryKey::ChargeType}, {m_f.department, EntryKey::Department},
        {m_f.remark, EntryKey::Remark}};
    // The labels start empty; relabel() gives them their captions by key.
    for (const auto &[field, key] : keyed)
        m_header.push_back({label(QString(), m_fieldPanel), field, key});
    m_header.front().label->setStyleSheet(QStringLiteral("color: red;"));

    // Name and contact are completed together when editing of either one ends. QLineEdit does not
    // emit editingFinished for setText(), so the texts written by fillNameAndContact() do not
    // trigger it again.
    connect(m_f.customerName, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });
    connect(m_f.contact, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });
}

QWidget *BillHeaderPanel::topPanel() const { return m_topPanel; }

// Finds the label by comparing field pointers in both lists. The title and the mode buttons are in
// neither, so they give null.
QLabel *BillHeaderPanel::labelOf(const QWidget *field) const
{
    for (const std::vector<Labelled> *group : {&m_top, &m_header})
        for (const Labelled &l : *group)
            if (l.field == field)
                return l.label;
    return nullptr;
}

// Each label is resized to its new caption before it is moved, since its x is worked out from its
// own width and the current x of its field. The y is kept.
void BillHeaderPanel::relabel(const FeeNameTable &fees)
{
    for (const Labelled &h : m_header) {
        h.label->setText(fees.FeeCaption(h.key) + QStringLiteral("："));
        h.label->adjustSize();
        h.label->move(AlignLabel(h.label->width(), h.field->x()), h.label->y());
    }
}

void BillHeaderPanel::setLists(const EntryLookups &l)
{
    SetItems(m_f.supervisor, l.supervisors);
    SetItems(m_f.accountant, l.accountants);
    SetItems(m_f.payee, l.payees);
    SetItems(m_f.chargeType, l.chargeTypes);
    // The default is set after the items are filled in, as for the remark below.
    SetText(m_f.chargeType, l.defaultChargeType);
    SetItems(m_f.department, l.departments);
    // Cleared first because addItems() appends, and a second call would otherwise list each remark
    // twice.
    m_f.remark->clear();
    m_f.remark->addItems(l.remarks);
    SetText(m_f.remark, l.defaultRemark);
}

// Payee and department are disabled without their right, while the bill number only becomes
// read-only, so its text can still be selected and copied. Both outcomes are written each time,
// and an empty style sheet takes the grey away again, so the method can be rerun for another
// operator.
void BillHeaderPanel::applyRights()
{
    m_f.payee->setEnabled(HasRight(Right::ChangePayee));
    m_f.department->setEnabled(HasRight(Right::ChangeDepartment));
    const bool number = HasRight(Right::ChangeBillNumber);
    m_f.billNumber->setReadOnly(!number);
    const QString colour = number ? QString() : QStringLiteral("color: grey;");
    m_f.billNumber->setStyleSheet(colour);
    labelOf(m_f.billNumber)->setStyleSheet(colour);
}

namespace {

// Which text of the bill each field holds.
const std::pair<QLineEdit *BillHeaderFields::*, QString Bill::*> kLineColumns[]{
    {&BillHeaderFields::billNumber, &Bill::billcode},     {&BillHeaderFields::issuer, &Bill::opname},
    {&BillHeaderFields::customerName, &Bill::companyname}, {&BillHeaderFields::contact, &Bill::linkman},
    {&BillHeaderFields::phone, &Bill::phone},             {&BillHeaderFields::address, &Bill::adr}};
// show() and bill() both walk these pairs, so a pair added here is written and read back without
// further code.
const std::pair<QComboBox *BillHeaderFields::*, QString Bill::*> kListColumns[]{
    {&BillHeaderFields::supervisor, &Bill::zgname},        {&BillHeaderFields::accountant, &Bill::kjname},
    {&BillHeaderFields::payee, &Bill::skrname},            {&BillHeaderFields::chargeType, &Bill::skfsname},
    {&BillHeaderFields::department, &Bill::departmentname}, {&BillHeaderFields::remark, &Bill::remark}};

} // namespace

// A bill without a valid date is shown with today's date, and bill() then returns that date
// instead of the invalid one.
void BillHeaderPanel::show(const Bill &b)
{
    m_f.billDate->setDate(b.billdate.isValid() ? b.billdate : QDate::currentDate());
    m_f.customerNo->setEditText(b.companyno);
    for (const auto &[field, column] : kLineColumns)
        (m_f.*field)->setText(b.*column);
    for (const auto &[field, column] : kListColumns)
        SetText(m_f.*field, b.*column);
}

// Fills only the date, the customer number and the columns of the two tables. The other members of
// Bill keep their initial values, so the caller has to supply them.
Bill BillHeaderPanel::bill() const
{
    Bill b;
    b.billdate = m_f.billDate->date();
    b.companyno = m_f.customerNo->currentText();
    for (const auto &[field, column] : kLineColumns)
        b.*column = (m_f.*field)->text();
    for (const auto &[field, column] : kListColumns)
        b.*column = (m_f.*field)->currentText();
    return b;
}

// Columns 0 to 3 of c.x are used, so it must hold at least four positions. The department, for
// example, has index 9 and lands in column 9 % 4 = 1 at y = 5 + 30 * 2 = 65.
void BillHeaderPanel::placeFields(const FieldColumns &c)
{
    const int top = m_topPanel->height();
    for (size_t i = 0; i < m_top.size(); ++i)
        PlaceField(m_top[i].label, m_top[i].field, c.x[i + 1], 0, c.width, top);
    // Header rows of 30 pixels from the top of the header panel.
    for (size_t i = 0; i < m_header.size(); ++i)
        PlaceField(m_header[i].label, m_header[i].field, c.x[i % 4], 5 + 30 * int(i / 4), c.width, 30);
}

// The buttons start 8 pixels right of the title, so the title is placed before its x and width are
// read. They meet at the middle of the panel: at a height of 50, a button 20 high spans 5 to 25
// and the other starts at 25.
void BillHeaderPanel::placeTitle()
{
    // Clear of 开单日期 even at the narrowest frame.
    CentreIn(m_f.title, 8, m_topPanel->height());
    const int left = m_f.title->x() + m_f.title->width() + 8;
    // Sized before the moves, because the upper button's position depends on its height.
    m_f.simpleMode->adjustSize();
    m_f.defaultMode->adjustSize();
    m_f.simpleMode->move(left, m_topPanel->height() / 2 - m_f.simpleMode->height());
    m_f.defaultMode->move(left, m_topPanel->height() / 2);
}

// Changes only the text and the visibility; positions are left to placeTitle().
void BillHeaderPanel::showModifyLook()
{
    m_f.title->setText(QStringLiteral("修改单据"));
    m_f.simpleMode->hide();
    m_f.defaultMode->hide();
}

// Works on copies of both texts and writes back only what changed, because setText() moves the
// cursor and clears the undo history even when the text is the same.
void BillHeaderPanel::fillNameAndContact()
{
    QString name = m_f.customerName->text(), linkman = m_f.contact->text();
    FillNameAndContact(name, linkman);
    if (name != m_f.customerName->text())
        m_f.customerName->setText(name);
    if (linkman != m_f.contact->text())
        m_f.contact->setText(linkman);
}
