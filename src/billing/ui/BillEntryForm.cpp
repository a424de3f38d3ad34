/*
 * Runs the bill entry screen, from an empty or stored bill to the save request. startEntry sets up
 * the sheet and the header, the customer popup and the grid fill them, and saveBill gathers both
 * into a draft that is checked and sent. The form and the grid work on the same m_sheet, and the
 * grid asks for a new total through totalDue. loadLookups must have run before startEntry if a new
 * bill is to get its default charge type and remark. Closing, previewing, SMS and fee
 * configuration go through callbacks, which are skipped when unset.
 */
#include "BillEntryForm.h"

#include "BillHeaderPanel.h"
#include "CustomerPopup.h"
#include "EntryEnterOrder.h"
#include "EntryLayout.h"
#include "FeeGrid.h"
#include "billing/BillComputation.h"
#include "billing/CustomerLookup.h"
#include "billing/EntryLookups.h"
#include "billing/EntryModes.h"
#include "billing/SmsSendMode.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/WidgetHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace entrylayout;

namespace {

const QString kSaveFailed = QStringLiteral("保存新增失败！");

// Covers the main Enter key and the one on the keypad. The type is tested first because the cast
// is valid for key events only.
bool IsEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

BillEntryForm::BillEntryForm(QWidget *parent) : QWidget(parent)
{
    // The form speaks to the operator through these three members, so replacing them replaces its
    // message boxes.
    info = [](const QString &text) { ShowInfo(text); };
    confirm = [](const QString &text) { return ConfirmBox(text); };
    okCancel = [this](const QString &text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel, this);
        // Plain text keeps Qt from reading parts of the message as markup.
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Ok;
    };
    setMinimumSize(835, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The panels place their fields themselves (placeFields): the widths and
    // positions follow the header panel's width by fixed rules.
    m_header = new BillHeaderPanel(this);
    // placeFields also uses the totals and bottom bars, which buildBars creates further down, so
    // no resize may reach it before then.
    m_header->fieldPanel()->resized = [this] { placeFields(); };
    outer->addWidget(m_header->topPanel());
    outer->addWidget(m_header->fieldPanel());
    m_grid = new FeeGrid(m_sheet, this);
    m_grid->totalDue = [this] { recalcTotal(); };
    outer->addWidget(m_grid, 1);
    buildBars();
    outer->addWidget(m_totalsPanel);
    outer->addWidget(m_bottomBar);

    m_popup = new CustomerPopup(m_header->fields().customerNo, this);
    m_popup->chosen = [this] { applyCustomer(); };

    const BillHeaderFields &f = m_header->fields();
    // Enter moves along these steps. A step without a next field runs an action instead: the
    // issuer leads to the customer number with the cursor at its end, the customer number takes
    // the popup's choice while the popup is open, and the remark leads into the grid if a fee row
    // is shown.
    m_enterOrder = std::make_unique<EntryEnterOrder>(std::vector<EntryEnterOrder::Step>{
        {f.billDate, f.billNumber},
        {f.billNumber, f.issuer},
        {f.issuer, nullptr, nullptr,
         [this] {
             FocusByKey(m_header->fields().customerNo);
             focusCustomer();
         }},
        {f.customerNo, nullptr, nullptr,
         [this, name = f.customerName] {
             if (m_popup->isShown())
                 applyCustomer();
             else
                 EntryEnterOrder::focus(name);
         }},
        {f.customerName, f.contact},
        {f.contact, f.phone},
        {f.phone, f.address},
        {f.address, f.supervisor},
        {f.supervisor, f.accountant},
        {f.accountant, f.payee, f.chargeType},
        {f.payee, f.chargeType},
        {f.chargeType, f.department, f.remark},
        {f.department, f.remark},
        {f.remark, nullptr, nullptr,
         [this] {
             if (m_sheet.firstShownRow() > 0) {
                 FocusByKey(m_grid);
                 m_grid->selectFirstShownRow();
             }
         }},
    });
    connectCommands();
    // Installed on the application, so the form sees a key before the focused field does. It comes
    // last because the filter uses the Enter order and the commands made above.
    qApp->installEventFilter(this);
}

// Removed before the members go, since eventFilter reads m_enterOrder and the commands.
BillEntryForm::~BillEntryForm() { qApp->removeEventFilter(this); }

void BillEntryForm::buildBars()
{
    m_totalsPanel = new Panel(36, this);
    m_bottomBar = new Panel(50, this);
    // The layout sizes the panels one after the other: the bottom bar places
    // its right-hand commands once its own width is known.
    m_bottomBar->resized = [this] { placeBars(); };
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };

    m_totals.total = new QLineEdit(QStringLiteral("0"), m_totalsPanel);
    m_totals.total->setReadOnly(true);
    m_totals.total->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_totals.inWords = new QLineEdit(m_totalsPanel);
    m_totals.inWords->setReadOnly(true);
    QFont kai(QStringLiteral("KaiTi"), 15);
    kai.setBold(true);
    m_totals.inWords->setFont(kai);
    QLabel *hint =
        label(QStringLiteral("提示：表格中的收费项目可通过工具栏中的“录入费用配置”设置“显示“或”隐藏”"), m_totalsPanel);
    hint->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; text-decoration: underline;"));
    hint->setCursor(Qt::PointingHandCursor);
    hint->setToolTip(QStringLiteral("点我进行配置"));
    m_totals.feeConfigHint = hint;
    QLabel *totalLabel = label(QStringLiteral("总金额："), m_totalsPanel);
    totalLabel->setStyleSheet(QStringLiteral("color: red;"));

    BillEntryCommands &c = m_commands;
    c.printStyle = new QComboBox(m_bottomBar);
    c.printStyle->setMaxVisibleItems(12);
    c.refresh = new QToolButton(m_bottomBar);
    c.refresh->setText(QStringLiteral("刷新"));
    c.refresh->setToolTip(QStringLiteral("刷新加载项"));
    c.printAfterSave = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), m_bottomBar);
    c.printAfterSave->setToolTip(QStringLiteral("请在工具->我的设置中默认设置"));
    c.newBill = new QPushButton(QStringLiteral("新单(&N)"), m_bottomBar);
    c.save = new QPushButton(QStringLiteral("保存新增(&S)"), m_bottomBar);
    c.preview = new QPushButton(QStringLiteral("打印预览(&O)"), m_bottomBar);
    c.cancel = new QPushButton(QStringLiteral("取消(&C)"), m_bottomBar);
    // Belongs to changing a stored bill; startEntry shows it in that mode.
    c.cancel->hide();
    // Inside a dialog, an auto-default button would react to Enter, which here moves between the
    // fields.
    for (QPushButton *b : {c.newBill, c.save, c.preview, c.cancel})
        b->setAutoDefault(false);

    // placeFields takes these by index: 0 total, 1 amount in words, 2 print style. A new entry
    // belongs at the end.
    m_barLabels = {{totalLabel, m_totals.total},
                   {label(QStringLiteral("大写金额："), m_totalsPanel), m_totals.inWords},
                   {label(QStringLiteral("打印样式："), m_bottomBar), c.printStyle}};
}

void BillEntryForm::connectCommands()
{
    const BillHeaderFields &f = m_header->fields();
    const BillEntryCommands &c = m_commands;
    connect(c.save, &QPushButton::clicked, this, [this] { saveBill(); });
    connect(c.newBill, &QPushButton::clicked, this, [this] {
        startEntry();
        focusCustomer();
    });
    connect(c.preview, &QPushButton::clicked, this, [this] { printBill(); });
    connect(c.cancel, &QPushButton::clicked, this, [this] {
        if (closeHost)
            closeHost();
    });
    connect(c.refresh, &QToolButton::clicked, this, [this] { loadLookups(); });
    connect(f.simpleMode, &QToolButton::clicked, this, [this] { switchLayout(EntryLayoutMode::Simple); });
    connect(f.defaultMode, &QToolButton::clicked, this, [this] { switchLayout(EntryLayoutMode::Default); });
}

GridCell BillEntryForm::currentCell() const { return m_grid->currentCell(); }

QWidget *BillEntryForm::headerPanel() const { return m_header->fieldPanel(); }

QWidget *BillEntryForm::bottomBar() const { return m_bottomBar; }

QLabel *BillEntryForm::labelOf(const QWidget *field) const
{
    // The form's own bars are searched first; any other field is left to the header panel.
    for (const BarLabel &l : m_barLabels)
        if (l.field == field)
            return l.label;
    return m_header->labelOf(field);
}

int BillEntryForm::fieldWidthFor(int panelWidth) { return FieldWidthFor(panelWidth); }

void BillEntryForm::placeFields()
{
    // The columns come from the header panel's width and serve the lower bars too, so the total
    // and the print style line up with the first header column.
    const FieldColumns c = ColumnsFor(m_header->fieldPanel()->width());
    m_header->placeFields(c);
    const int totals = m_totalsPanel->height();
    PlaceField(m_barLabels[0].label, m_totals.total, c.x[0], 0, c.width, totals);
    PlaceField(m_barLabels[1].label, m_totals.inWords, c.x[1], 0, c.width, totals);
    CentreIn(m_totals.feeConfigHint, c.x[2] - 62, totals);
    const int bottom = m_bottomBar->height();
    PlaceField(m_barLabels[2].label, m_commands.printStyle, c.x[0], 0, c.width, bottom);
    CentreIn(m_commands.refresh, c.x[0] + c.width + 1, bottom);
    placeBars();
}

void BillEntryForm::placeBars()
{
    m_header->placeTitle();
    // The commands from the right of the bottom panel; 取消 takes the place
    // of 打印预览 when that is hidden.
    const BillEntryCommands &c = m_commands;
    const int bottom = m_bottomBar->height();
    // Places from right to left. In a bar 835 wide, right starts at 825; a button 90 wide goes to
    // 735, and the next one ends at 729.
    int right = m_bottomBar->width() - 10;
    for (QWidget *b : std::initializer_list<QWidget *>{c.cancel, c.preview, c.save, c.newBill, c.printAfterSave}) {
        // isHidden tells whether the button itself was hidden. isVisible would be false for all of
        // them until the window is shown.
        if (b->isHidden())
            continue;
        b->adjustSize();
        right -= b->width();
        b->move(right, (bottom - b->height()) / 2);
        right -= 6;
    }
}

int BillEntryForm::printStyleRecId() const
{
    // Without a selected style the answer is 0.
    return m_commands.printStyle->currentIndex() < 0 ? 0 : m_commands.printStyle->currentData().toInt();
}

void BillEntryForm::focusCustomer()
{
    CustomerBox *box = m_header->fields().customerNo;
    box->setFocus();
    // Puts the cursor behind the text without selecting it, so typing adds to the number instead
    // of replacing it.
    box->lineEdit()->end(false);
}

void BillEntryForm::focusCell(int col, int row) { m_grid->focusCell(col, row); }

// ---- lookups and initialisation ----

void BillEntryForm::loadLookups()
{
    // Without the shared resources there is no print database, and the lookups are loaded with a
    // null pointer.
    const localdb::LocalDb *print = sharedResourcesExist() ? &sharedResources().ConfigQuery3 : nullptr;
    const EntryLookups l = LoadEntryLookups(print);
    m_defaultChargeType = l.defaultChargeType;
    m_defaultRemark = l.defaultRemark;
    m_header->setLists(l);
    m_grid->setRemarks(l.remarks);
    QComboBox *styles = m_commands.printStyle;
    // The list is built anew, so a refresh drops the operator's choice and selects the first style
    // again.
    styles->clear();
    for (const EntryLookups::PrintStyle &s : l.printStyles)
        styles->addItem(s.name, s.recId);
    if (styles->count() > 0)
        styles->setCurrentIndex(0);
}

// Starts the form afresh in its mode: configuration first, then an empty sheet, then the bill.
// What was entered before is lost.
void BillEntryForm::startEntry()
{
    // Done first, so no cell stays current while the columns and rows under it change.
    m_grid->resetCurrentCell();
    if (sharedResourcesExist()) {
        const localdb::LocalDb &config = sharedResources().ConfigQuery1;
        // If the configuration can't be read, the columns loaded earlier stay in use; the fees
        // below work the same way.
        if (auto rows = ReadGridColumns(GridReader::BillEntry, gridname::EntryColumns, config))
            m_sheet.columns.load(EntryConfigRows(*rows));
        if (auto rows = ReadGridColumns(GridReader::BillEntry, gridname::EntryFees, config))
            m_sheet.fees.load(EntryConfigRows(*rows));
    }
    // Sheet, kept lines and stored bill are emptied together, so nothing of the previous bill gets
    // into the next save.
    m_sheet.reset();
    m_keptLines.clear();
    m_stored = StoredBill();
    m_loaded = true;
    m_header->relabel(m_sheet.fees);

    const SessionState &s = Session();
    const BillHeaderFields &f = m_header->fields();
    if (m_mode == EntryMode::New) {
        // 0 marks a bill not saved yet; followOperator relies on it.
        m_saleId = 0;
        m_billNumber.clear();
        // Remembers whose name and department the form filled in, so followOperator can tell them
        // from values the operator chose.
        m_billOperator = s.OperatorName;
        m_billDepartment = s.OperatorDepartment;
        Bill b;
        b.billdate = QDate::currentDate();
        b.billcode = kBillNumberPlaceholder;
        b.opname = s.OperatorName;
        // Filled in only when the list offers exactly one name. With none or several the field
        // stays empty for the operator to choose.
        b.zgname = f.supervisor->count() == 1 ? f.supervisor->itemText(0) : QString();
        b.kjname = f.accountant->count() == 1 ? f.accountant->itemText(0) : QString();
        b.skrname = s.OperatorName;
        b.skfsname = m_defaultChargeType;
        b.departmentname = s.OperatorDepartment;
        b.remark = m_defaultRemark;
        showBill(b);
        // A successful save disables the button, so a new bill has to enable it again.
        m_commands.save->setEnabled(true);
        m_commands.printAfterSave->setChecked(s.DefaultPrint);
        m_totals.feeConfigHint->show();
    } else {
        m_stored = LoadStoredBill(m_saleId);
        // The result goes into the draft, so the check before saving knows whether the stored bill
        // was read.
        m_loaded = m_stored.loaded;
        showBill(BillFromRow(m_stored.master));
        // Lines the sheet has no place for come back here. They travel with the draft when saving,
        // and their amounts are added to keptAmount: two of 12.5 and 7.5 add 20.
        m_keptLines = PlaceStoredLines(m_stored.detail, m_sheet);
        for (const BillLine &l : m_keptLines)
            m_sheet.keptAmount += NumberValue(l.amt);
        m_header->showModifyLook();
        const BillEntryCommands &c = m_commands;
        // These serve new bills. The style's label is hidden along with its box, as it is a
        // separate widget.
        for (QWidget *w : std::initializer_list<QWidget *>{labelOf(c.printStyle), c.printStyle, c.refresh,
                                                           c.printAfterSave, c.newBill, c.preview,
                                                           m_totals.feeConfigHint})
            w->hide();
        c.cancel->show();
        c.save->setText(QStringLiteral("保存修改(&S)"));
    }
    m_header->applyRights();
    m_grid->showColumnsAndRows();
    m_totals.total->setText(QStringLiteral("0"));
    m_totals.inWords->clear();
    // Needed after the buttons were shown, hidden or given new text, since their places depend on
    // which are there and how wide they are.
    placeBars();
    m_grid->selectFirstShownRow();
    // Reported at the end, when the form is already in a complete state behind the message.
    if (m_mode == EntryMode::Modify && !m_loaded)
        info(QStringLiteral("加载单据失败！\r\n") + m_stored.error);
}

// Adapts the form to another operator. Rights are applied in any mode, but names change only on a
// new bill that isn't saved yet.
void BillEntryForm::followOperator()
{
    const SessionState &s = Session();
    m_header->applyRights();
    if (m_mode != EntryMode::New || m_saleId != 0 || s.OperatorName == m_billOperator)
        return;
    const BillHeaderFields &f = m_header->fields();
    f.issuer->setText(s.OperatorName);
    // If A began the bill and B takes over, a payee still reading A becomes B. A payee C chosen by
    // hand stays, unless the field is disabled and B couldn't correct it. The department follows
    // the same rule.
    if (f.payee->currentText() == m_billOperator || !f.payee->isEnabled())
        SetText(f.payee, s.OperatorName);
    if (f.department->currentText() == m_billDepartment || !f.department->isEnabled())
        SetText(f.department, s.OperatorDepartment);
    // Kept for the next change of operator, which compares with these values.
    m_billOperator = s.OperatorName;
    m_billDepartment = s.OperatorDepartment;
}

void BillEntryForm::showBill(const Bill &b) { m_header->show(b); }

Bill BillEntryForm::billFromControls() const
{
    // The header panel knows its own fields; the id and both totals are held by the form and added
    // here.
    Bill b = m_header->bill();
    b.saleid = m_saleId;
    b.totalamt = m_totals.total->text();
    b.cnamt = m_totals.inWords->text();
    return b;
}

void BillEntryForm::recalcTotal()
{
    const BillTotal t = ::RecalcTotal(m_sheet, Session().AmountDecimals);
    // When the total can't be computed, the figures shown before stay.
    if (!t.ok) {
        info(t.error);
        return;
    }
    m_totals.total->setText(t.total);
    m_totals.inWords->setText(t.capitals);
}

// ---- customers and copies ----

void BillEntryForm::queryCustomers(const QString &where) { m_popup->query(where); }

void BillEntryForm::applyCustomer()
{
    const BillHeaderFields &f = m_header->fields();
    // Without a match the customer fields stay as typed, yet the amounts are still recalculated
    // and the focus moves on.
    if (m_popup->customers().recordCount() > 0) {
        // Filled from the controls first. Of the header, just the five customer fields are written
        // back, so the other entries stay untouched.
        Bill b = billFromControls();
        ApplyCustomerRow(m_popup->customers(), m_popup->chosenRow(), b, m_sheet);
        f.customerNo->setEditText(b.companyno);
        f.customerName->setText(b.companyname);
        f.contact->setText(b.linkman);
        f.phone->setText(b.phone);
        f.address->setText(b.adr);
    }
    // The customer's row was also applied to the sheet, so amounts computed before may no longer
    // fit.
    m_grid->recalcAmounts();
    m_popup->hide();
    EntryEnterOrder::focus(f.customerName);
}

void BillEntryForm::startBillFor(const QString &customerCode)
{
    // startEntry has to come first, since it would clear the customer again. applyCustomer then
    // takes the popup's row without waiting for the operator.
    startEntry();
    queryCustomers(CustomerCodeWhere(customerCode));
    applyCustomer();
}

void BillEntryForm::copyBill()
{
    startEntry();
    const StoredBill source = FetchStoredBill(Session().CopySaleId);
    if (source.master.recordCount() > 0) {
        Bill b = BillFromRow(source.master);
        // Starts from the new bill's own values and takes over just the party columns, so number,
        // date and the rest aren't copied. If the source isn't found, the fresh entry remains.
        Bill shown = billFromControls();
        for (const BillTextColumn &c : BillPartyColumns())
            shown.*c.member = b.*c.member;
        showBill(shown);
        PlaceStoredLines(source.detail, m_sheet);   // unseen lines are not copied
        m_grid->refresh();
    }
    m_grid->selectFirstShownRow();
    focusCustomer();
}

// ---- save, print and layouts ----

void BillEntryForm::saveBill()
{
    SessionState &s = Session();
    BillDraft draft;
    draft.mode = m_mode;
    draft.saleId = m_saleId;
    draft.header = billFromControls();
    // The draft points to the live sheet instead of copying it, so it mustn't outlive this call.
    draft.sheet = &m_sheet;
    draft.loaded = m_loaded;
    draft.storedMaster = m_stored.master;
    draft.storedLines = LinesFromRows(m_stored.detail);
    draft.keptLines = m_keptLines;
    draft.operatorId = s.OperatorId;
    draft.operatorName = s.OperatorName;

    // One reason at a time stops the save. The focus goes to the customer or to the cell named;
    // rows count from 1, so row 0 names no cell.
    if (const std::optional<SaveStop> stop = CheckBillDraft(draft, HasRight(Right::BillEntryAdd), s.EditMinus)) {
        info(stop->message);
        if (stop->focusCustomer)
            focusCustomer();
        else if (stop->row > 0)
            focusCell(stop->col, stop->row);
        return;
    }
    // Only a new bill asks about an older one awaiting approval. If the operator declines, that
    // bill's number goes to the clipboard for searching.
    if (m_mode == EntryMode::New) {
        const QString pending = OldestPendingBill(draft.header.companyno);
        if (!pending.isEmpty() &&
            !confirm(QStringLiteral("该客户户号【%1】还有待审核单据【%2】，是否继续开单？").arg(draft.header.companyno, pending))) {
            QGuiApplication::clipboard()->setText(pending);
            info(QStringLiteral("待审核单据单号【%1】已复制，请在单据查询中“按单据编号查询”此单！").arg(pending));
            return;
        }
    }
    m_billNumber = BillNumberToSend(draft);
    const SaveReply reply = SendBillSave(BuildBillSaveRequest(draft));
    // Any message in the reply counts as a refusal and is shown as it came. Without an answer the
    // fixed text stands in.
    if (!reply.answered || !reply.message.isEmpty()) {
        info(reply.answered ? reply.message : kSaveFailed);
        focusCustomer();
        return;
    }
    if (m_mode == EntryMode::Modify) {
        // Set before closeHost, so the host can already see the result while closing. Nothing but
        // the return follows, as the form may be on its way out.
        m_saved = true;
        if (closeHost)
            closeHost();
        return;
    }
    // A reply without a message still needs an id of at least 1 before a new bill counts as saved.
    if (reply.saleId < 1) {
        info(kSaveFailed);
        return;
    }
    m_saleId = reply.saleId;
    m_billNumber = reply.billCode;
    QLineEdit *number = m_header->fields().billNumber;
    // A number typed by the operator stays; only an empty field or the placeholder takes the
    // server's number.
    if (number->text().isEmpty() || number->text() == kBillNumberPlaceholder)
        number->setText(reply.billCode);
    // Keeps the same bill from being saved a second time; startEntry enables the button again.
    m_commands.save->setEnabled(false);
    if (CurrentSmsSendMode() == SmsSendMode::AfterSave && sendBillSms)
        sendBillSms(m_saleId);
    // The preview needs the ticked box, the print right and a handler. If one is missing it is
    // left out, and the bill stays saved.
    if (m_commands.printAfterSave->isChecked() && HasRight(Right::BillEntryPrint) && printPreview)
        printPreview(m_saleId, printStyleRecId());
}

void BillEntryForm::printBill()
{
    if (printPreview)
        printPreview(m_saleId, printStyleRecId());
}

void BillEntryForm::switchLayout(EntryLayoutMode mode)
{
    if (!isAdministrator()) {
        info(AdministratorRefusalText());
        return;
    }
    // Both modes go the same way and differ in the question and the configuration call. An error
    // returns before startEntry, so the bill on screen survives.
    const bool simple = mode == EntryLayoutMode::Simple;
    if (!okCancel(simple ? kSimpleModeQuestion : kDefaultModeQuestion) || !sharedResourcesExist())
        return;
    localdb::LocalDb &config = sharedResources().ConfigQuery1;
    const QString error = simple ? SetSimpleEntryMode(config) : RestoreDefaultEntryMode(config);
    if (!error.isEmpty()) {
        info(error);
        return;
    }
    // Reads the changed configuration into the grid, which also discards the entries made so far.
    startEntry();
}

// ---- keyboard and mouse ----

QPushButton *BillEntryForm::commandOfAccelerator(const QKeyEvent *key) const
{
    if (!(key->modifiers() & Qt::AltModifier))
        return nullptr;
    const QWidget *focus = QApplication::focusWidget();
    // The filter sees keys of the whole application, so a focus outside this form gives no
    // command.
    if (!focus || !isAncestorOf(focus))
        return nullptr;
    // The keypad flag is dropped because a mnemonic doesn't contain it. Alt+S then equals the
    // mnemonic of 保存新增(&S).
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    const BillEntryCommands &c = m_commands;
    for (QPushButton *b : {c.newBill, c.save, c.preview, c.cancel})
        if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == pressed)
            return b;
    return nullptr;
}

bool BillEntryForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // A label has no clicked signal, so the click on the hint is caught here. Returning false
        // lets the event go on as usual.
        if (watched == m_totals.feeConfigHint && openFeeConfig)
            openFeeConfig();
        return false;
    case QEvent::ShortcutOverride:
        // The frame's accelerators win over the main window's menu while
        // the operator is in the form: 保存新增(&S) saves, even though the
        // menu 系统(&S) has the same letter.
        if (commandOfAccelerator(static_cast<QKeyEvent *>(event))) {
            // Accepting the override makes Qt send the key on as an ordinary KeyPress, which the
            // next case turns into the click.
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (QPushButton *command = commandOfAccelerator(static_cast<QKeyEvent *>(event))) {
            command->click();
            return true;
        }
        // Enter is swallowed only if the Enter order handles this widget; otherwise the key goes
        // on to it.
        return IsEnter(event) && m_enterOrder->enter(watched);
    default:
        return false;
    }
}
