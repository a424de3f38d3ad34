#include "BillEntryForm.h"

#include "billing/BillComputation.h"
#include "billing/BillSave.h"
#include "billing/CustomerLookup.h"
#include "billing/EntryLookups.h"
#include "billing/EntryModes.h"
#include "billing/SmsSendMode.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRefused = AdministratorRefusalText();
const QString kSaveFailed = QStringLiteral("保存新增失败！");

bool IsEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The customer box: its drop-down button shows or hides the customer list
// instead of a list of its own.
class CustomerBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> dropDown;
    void showPopup() override
    {
        if (dropDown)
            dropDown();
    }
};

void SetItems(QComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void SetText(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    box->setCurrentIndex(i);
    if (i < 0)
        box->setEditText(text);
}

// A panel that tells its owner when its size changed, so the fields on it
// follow its width.
class Panel : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
};

// Fields keep their natural height within the row they sit in.
int FieldHeight(const QWidget *field, int limit) { return qMin(field->sizeHint().height(), limit); }

// Puts a field at (left, top) with the width given and its label so that
// the label ends two pixels before the field.
void PlaceField(QLabel *label, QWidget *field, int left, int top, int width, int rowHeight)
{
    const int h = FieldHeight(field, rowHeight);
    field->setGeometry(left, top + (rowHeight - h) / 2, width, h);
    label->adjustSize();
    label->move(left - label->width() - 2, field->y() + (h - label->height()) / 2);
}

void CentreIn(QWidget *w, int left, int panelHeight)
{
    w->adjustSize();
    w->move(left, (panelHeight - w->height()) / 2);
}

QComboBox *MakeListBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(20);
    return box;
}

} // namespace

// The editor of a fee cell: every keystroke reaches the form, Enter moves on.
class BillEntryForm::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(BillEntryForm *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        const int col = index.column(), row = index.row();
        m_form->m_editorCell = GridCell{col, row};
        QObject::connect(editor, &QLineEdit::textEdited, m_form,
                         [form = m_form, col, row](const QString &text) { form->onCellEdited(col, row, text); });
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (line->text() != text)
            line->setText(text);
    }
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        m_form->m_editing.reset();
        m_form->m_editorCell.reset();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (IsEnter(event)) {
            if (auto *editor = qobject_cast<QWidget *>(object))
                emit commitData(editor);
            m_form->moveToNextCell();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    BillEntryForm *m_form;
};

BillEntryForm::BillEntryForm(QWidget *parent) : QWidget(parent)
{
    info = [](const QString &text) { ShowInfo(text); };
    confirm = [](const QString &text) { return ConfirmBox(text); };
    okCancel = [this](const QString &text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Ok;
    };
    buildUi();
    qApp->installEventFilter(this);
}

BillEntryForm::~BillEntryForm() { qApp->removeEventFilter(this); }

void BillEntryForm::buildUi()
{
    setMinimumSize(835, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The panels place their fields themselves (placeFields): the widths and
    // positions follow the header panel's width by fixed rules.
    auto panel = [this](int height) {
        auto *p = new Panel(this);
        p->setFixedHeight(height);
        return p;
    };
    m_topPanel = panel(50);
    m_headerPanel = panel(100);
    m_totalsPanel = panel(36);
    m_bottomBar = panel(50);
    static_cast<Panel *>(m_headerPanel)->resized = [this] { placeFields(); };
    // The layout sizes the panels one after the other: the bottom bar places
    // its right-hand commands once its own width is known.
    static_cast<Panel *>(m_bottomBar)->resized = [this] { placeBars(); };
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };

    // Top panel.
    m_titleLabel = label(QStringLiteral("单据录入"), m_topPanel);
    QFont title = m_titleLabel->font();
    title.setPointSize(19);
    title.setBold(true);
    title.setUnderline(true);
    m_titleLabel->setFont(title);
    m_simpleModeButton = new QToolButton(m_topPanel);
    m_simpleModeButton->setText(QStringLiteral("设置简易模式"));
    m_simpleModeButton->setToolTip(QStringLiteral("快速设置为“简易模式”(表格收费项目仅包含“电费”和“水费”)"));
    m_defaultModeButton = new QToolButton(m_topPanel);
    m_defaultModeButton->setText(QStringLiteral("恢复默认模式"));
    m_defaultModeButton->setToolTip(QStringLiteral("快速恢复为“默认模式”"));
    for (QToolButton *b : {m_simpleModeButton, m_defaultModeButton}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: teal; font-weight: bold;"));
    }
    m_billDateEdit = new QDateEdit(m_topPanel);
    m_billDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_billDateEdit->setCalendarPopup(true);
    m_billNumberEdit = new QLineEdit(m_topPanel);
    m_issuerEdit = new QLineEdit(m_topPanel);
    m_issuerEdit->setReadOnly(true);
    m_issuerEdit->setStyleSheet(QStringLiteral("color: grey;"));
    m_billDateLabel = label(QStringLiteral("开单日期："), m_topPanel);
    m_billNumberLabel = label(QStringLiteral("单据编号："), m_topPanel);
    m_issuerLabel = label(QStringLiteral("开单人："), m_topPanel);
    m_issuerLabel->setStyleSheet(QStringLiteral("color: grey;"));
    outer->addWidget(m_topPanel);

    // Header panel.
    auto *adr = new CustomerBox(m_headerPanel);
    adr->setEditable(true);
    adr->setInsertPolicy(QComboBox::NoInsert);
    adr->setCompleter(nullptr);
    adr->lineEdit()->setPlaceholderText(QStringLiteral("可输入客户户号/户名/助记码进行快速查找"));
    adr->dropDown = [this] { toggleCustomerList(); };
    m_customerNoBox = adr;
    m_customerNameEdit = new QLineEdit(m_headerPanel);
    m_customerNameEdit->setMaxLength(100);
    m_contactEdit = new QLineEdit(m_headerPanel);
    m_contactEdit->setMaxLength(50);
    m_phoneEdit = new QLineEdit(m_headerPanel);
    m_phoneEdit->setMaxLength(100);
    m_addressEdit = new QLineEdit(m_headerPanel);
    m_addressEdit->setMaxLength(100);
    m_supervisorBox = MakeListBox(m_headerPanel);
    m_accountantBox = MakeListBox(m_headerPanel);
    m_payeeBox = MakeListBox(m_headerPanel);
    m_chargeTypeBox = MakeListBox(m_headerPanel);
    m_departmentBox = MakeListBox(m_headerPanel);
    m_remarkBox = MakeListBox(m_headerPanel);
    m_customerNoLabel = label(QString(), m_headerPanel);
    m_customerNoLabel->setStyleSheet(QStringLiteral("color: red;"));
    QFont bold = m_customerNoBox->font();
    bold.setBold(true);
    m_customerNoBox->setFont(bold);
    m_customerNoBox->setStyleSheet(QStringLiteral("color: red;"));
    m_customerNameLabel = label(QString(), m_headerPanel);
    m_contactLabel = label(QString(), m_headerPanel);
    m_phoneLabel = label(QString(), m_headerPanel);
    m_addressLabel = label(QString(), m_headerPanel);
    m_supervisorLabel = label(QString(), m_headerPanel);
    m_accountantLabel = label(QString(), m_headerPanel);
    m_payeeLabel = label(QString(), m_headerPanel);
    m_chargeTypeLabel = label(QString(), m_headerPanel);
    m_departmentLabel = label(QString(), m_headerPanel);
    m_remarkLabel = label(QString(), m_headerPanel);
    outer->addWidget(m_headerPanel);

    // The fee grid.
    m_feeGrid = new QTableWidget(EntrySheet::kRows, EntrySheet::kColumns, this);
    m_feeGrid->horizontalHeader()->hide();
    m_feeGrid->verticalHeader()->hide();
    m_feeGrid->setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    m_feeGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_feeGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_feeGrid->setItemDelegate(new CellDelegate(this));
    m_feeGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int r = 0; r < EntrySheet::kRows; ++r)
        for (int c = 0; c < EntrySheet::kColumns; ++c) {
            auto *item = new QTableWidgetItem;
            if (r == 0 || c == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setTextAlignment(Qt::AlignCenter);
                item->setBackground(palette().button());
            }
            m_feeGrid->setItem(r, c, item);
        }
    connect(m_feeGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { onCurrentCellChanged(row, col); });
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("清空当前行数据"), this, [this] { clearCurrentRow(); });
    connect(m_feeGrid, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(m_feeGrid->viewport()->mapToGlobal(p)); });
    outer->addWidget(m_feeGrid, 1);

    m_remarkCellBox = MakeListBox(m_feeGrid->viewport());
    m_remarkCellBox->hide();
    connect(m_remarkCellBox, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (m_settingCell)
            return;
        const int col = m_sheet.columns.GridColumnOf(EntryKey::Remark);
        m_sheet.setCell(col, m_currentRow, text);
        pushSheet();
    });

    // Totals.
    m_totalEdit = new QLineEdit(QStringLiteral("0"), m_totalsPanel);
    m_totalEdit->setReadOnly(true);
    m_totalEdit->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_totalInWordsEdit = new QLineEdit(m_totalsPanel);
    m_totalInWordsEdit->setReadOnly(true);
    QFont kai(QStringLiteral("KaiTi"), 15);
    kai.setBold(true);
    m_totalInWordsEdit->setFont(kai);
    m_feeConfigHint =
        label(QStringLiteral("提示：表格中的收费项目可通过工具栏中的“录入费用配置”设置“显示“或”隐藏”"), m_totalsPanel);
    m_feeConfigHint->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; text-decoration: underline;"));
    m_feeConfigHint->setCursor(Qt::PointingHandCursor);
    m_feeConfigHint->setToolTip(QStringLiteral("点我进行配置"));
    m_feeConfigHint->installEventFilter(this);
    m_totalLabel = label(QStringLiteral("总金额："), m_totalsPanel);
    m_totalLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_totalInWordsLabel = label(QStringLiteral("大写金额："), m_totalsPanel);
    outer->addWidget(m_totalsPanel);

    // Bottom bar.
    m_printStyleLabel = label(QStringLiteral("打印样式："), m_bottomBar);
    m_printStyleBox = new QComboBox(m_bottomBar);
    m_printStyleBox->setMaxVisibleItems(12);
    m_refreshButton = new QToolButton(m_bottomBar);
    m_refreshButton->setText(QStringLiteral("刷新"));
    m_refreshButton->setToolTip(QStringLiteral("刷新加载项"));
    m_printAfterSaveBox = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), m_bottomBar);
    m_printAfterSaveBox->setToolTip(QStringLiteral("请在工具->我的设置中默认设置"));
    m_newBillButton = new QPushButton(QStringLiteral("新单(&N)"), m_bottomBar);
    m_saveButton = new QPushButton(QStringLiteral("保存新增(&S)"), m_bottomBar);
    m_previewButton = new QPushButton(QStringLiteral("打印预览(&O)"), m_bottomBar);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), m_bottomBar);
    m_cancelButton->hide();
    for (QPushButton *b : {m_newBillButton, m_saveButton, m_previewButton, m_cancelButton})
        b->setAutoDefault(false);
    outer->addWidget(m_bottomBar);

    // The floating customer list.
    m_customerList = new QTableWidget(0, 3, this);
    m_customerList->horizontalHeader()->hide();
    m_customerList->verticalHeader()->hide();
    m_customerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customerList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_customerList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of an even record number (the second, fourth, ...) on the info
    // background, the current row in aqua with the window-text colour, also
    // while the list does not have the focus.
    m_customerList->setAlternatingRowColors(true);
    QPalette rows = m_customerList->palette();
    rows.setColor(QPalette::AlternateBase, rows.color(QPalette::ToolTipBase));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        rows.setColor(g, QPalette::Highlight, QColor(0, 255, 255));
        rows.setColor(g, QPalette::HighlightedText, rows.color(g, QPalette::WindowText));
    }
    m_customerList->setPalette(rows);
    m_customerList->setColumnWidth(0, 65);
    m_customerList->setColumnWidth(1, 170);
    m_customerList->setColumnWidth(2, 70);
    m_customerList->resize(333, 120);
    m_customerList->hide();
    connect(m_customerList, &QTableWidget::cellClicked, this, [this](int, int) { applyCustomer(); });
    m_customerList->installEventFilter(this);

    connect(m_customerNoBox->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &) {
        placeCustomerList();
        showCustomerList();
        searchCustomers();
    });
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_billDateEdit, m_billNumberEdit, m_issuerEdit, m_customerNoBox->lineEdit(), m_customerNameEdit,
             m_contactEdit, m_phoneEdit, m_addressEdit, m_supervisorBox->lineEdit(), m_accountantBox->lineEdit(),
             m_payeeBox->lineEdit(), m_chargeTypeBox->lineEdit(), m_departmentBox->lineEdit(), m_remarkBox->lineEdit(),
             m_remarkCellBox->lineEdit(), m_feeGrid})
        w->installEventFilter(this);
    connect(m_customerNameEdit, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });
    connect(m_contactEdit, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });

    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveBill(); });
    connect(m_newBillButton, &QPushButton::clicked, this, [this] {
        startEntry();
        focusCustomer();
    });
    connect(m_previewButton, &QPushButton::clicked, this, [this] { printBill(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (closeHost)
            closeHost();
    });
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { loadLookups(); });
    connect(m_simpleModeButton, &QToolButton::clicked, this, [this] { setSimpleMode(); });
    connect(m_defaultModeButton, &QToolButton::clicked, this, [this] { restoreDefaultMode(); });
}

std::vector<BillEntryForm::HeaderField> BillEntryForm::headerFields() const
{
    return {{m_customerNoLabel, m_customerNoBox, EntryKey::CustomerNo},
            {m_customerNameLabel, m_customerNameEdit, EntryKey::CustomerName},
            {m_contactLabel, m_contactEdit, EntryKey::Linkman},
            {m_phoneLabel, m_phoneEdit, EntryKey::Phone},
            {m_addressLabel, m_addressEdit, EntryKey::Address},
            {m_supervisorLabel, m_supervisorBox, EntryKey::Supervisor},
            {m_accountantLabel, m_accountantBox, EntryKey::Accountant},
            {m_payeeLabel, m_payeeBox, EntryKey::Payee},
            {m_chargeTypeLabel, m_chargeTypeBox, EntryKey::ChargeType},
            {m_departmentLabel, m_departmentBox, EntryKey::Department},
            {m_remarkLabel, m_remarkBox, EntryKey::Remark}};
}

void BillEntryForm::placeFields()
{
    const int w = fieldWidthFor(m_headerPanel->width());
    const int x[4]{kFirstFieldLeft, kFirstFieldLeft + (w + 102), kFirstFieldLeft + 2 * (w + 102),
                   kFirstFieldLeft + 3 * (w + 102)};

    const int top = m_topPanel->height();
    PlaceField(m_billDateLabel, m_billDateEdit, x[1], 0, w, top);
    PlaceField(m_billNumberLabel, m_billNumberEdit, x[2], 0, w, top);
    PlaceField(m_issuerLabel, m_issuerEdit, x[3], 0, w, top);

    // Header rows of 30 pixels from the top of the header panel.
    const std::vector<HeaderField> fields = headerFields();
    for (int i = 0; i < int(fields.size()); ++i)
        PlaceField(fields[size_t(i)].label, fields[size_t(i)].field, x[i % 4], 5 + 30 * (i / 4), w, 30);

    const int totals = m_totalsPanel->height();
    PlaceField(m_totalLabel, m_totalEdit, x[0], 0, w, totals);
    PlaceField(m_totalInWordsLabel, m_totalInWordsEdit, x[1], 0, w, totals);
    CentreIn(m_feeConfigHint, x[2] - 62, totals);

    const int bottom = m_bottomBar->height();
    PlaceField(m_printStyleLabel, m_printStyleBox, x[0], 0, w, bottom);
    CentreIn(m_refreshButton, x[0] + w + 1, bottom);
    placeBars();
}

void BillEntryForm::placeBars()
{
    // The title at the left of the top panel, the two mode buttons stacked
    // beside it, clear of 开单日期 even at the narrowest frame.
    CentreIn(m_titleLabel, 8, m_topPanel->height());
    const int left = m_titleLabel->x() + m_titleLabel->width() + 8;
    m_simpleModeButton->adjustSize();
    m_defaultModeButton->adjustSize();
    m_simpleModeButton->move(left, m_topPanel->height() / 2 - m_simpleModeButton->height());
    m_defaultModeButton->move(left, m_topPanel->height() / 2);
    // The commands from the right of the bottom panel; 取消 takes the place
    // of 打印预览 when that is hidden.
    const int bottom = m_bottomBar->height();
    int right = m_bottomBar->width() - 10;
    for (QWidget *b : std::initializer_list<QWidget *>{m_cancelButton, m_previewButton, m_saveButton, m_newBillButton,
                                                       m_printAfterSaveBox}) {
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
    return m_printStyleBox->currentIndex() < 0 ? 0 : m_printStyleBox->currentData().toInt();
}

void BillEntryForm::focusCustomer()
{
    m_customerNoBox->setFocus();
    m_customerNoBox->lineEdit()->end(false);
}

// ---- lookups and initialisation ----

void BillEntryForm::loadLookups()
{
    const localdb::LocalDb *print = sharedResourcesExist() ? &sharedResources().ConfigQuery3 : nullptr;
    const EntryLookups l = LoadEntryLookups(print);
    SetItems(m_supervisorBox, l.supervisors);
    SetItems(m_accountantBox, l.accountants);
    SetItems(m_payeeBox, l.payees);
    m_defaultChargeType = l.defaultChargeType;
    SetItems(m_chargeTypeBox, l.chargeTypes);
    SetText(m_chargeTypeBox, m_defaultChargeType);
    SetItems(m_departmentBox, l.departments);
    m_defaultRemark = l.defaultRemark;
    m_remarkBox->clear();
    m_remarkCellBox->clear();
    m_remarkBox->addItems(l.remarks);
    m_remarkCellBox->addItems(l.remarks);
    SetText(m_remarkBox, m_defaultRemark);
    m_printStyleBox->clear();
    for (const EntryLookups::PrintStyle &s : l.printStyles)
        m_printStyleBox->addItem(s.name, s.recId);
    if (m_printStyleBox->count() > 0)
        m_printStyleBox->setCurrentIndex(0);
}

void BillEntryForm::startEntry()
{
    m_currentRow = m_currentCol = 1;
    if (sharedResourcesExist()) {
        const localdb::LocalDb &config = sharedResources().ConfigQuery1;
        if (auto rows = ReadGridColumns(GridReader::BillEntry, gridname::EntryColumns, config))
            m_sheet.columns.load(EntryConfigRows(*rows));
        if (auto rows = ReadGridColumns(GridReader::BillEntry, gridname::EntryFees, config))
            m_sheet.fees.load(EntryConfigRows(*rows));
    }
    m_sheet.reset();
    m_keptLines.clear();
    m_stored = StoredBill();
    m_loaded = true;
    for (const HeaderField &h : headerFields()) {
        h.label->setText(m_sheet.fees.FeeCaption(h.key) + QStringLiteral("："));
        h.label->adjustSize();
        h.label->move(AlignLabel(h.label->width(), h.field->x()), h.label->y());
    }

    SessionState &s = Session();
    if (m_mode == EntryMode::New) {
        m_saleId = 0;
        m_billNumber.clear();
        Bill b;
        b.billdate = QDate::currentDate();
        b.billcode = kBillNumberPlaceholder;
        b.opname = s.OperatorName;
        b.zgname = m_supervisorBox->count() == 1 ? m_supervisorBox->itemText(0) : QString();
        b.kjname = m_accountantBox->count() == 1 ? m_accountantBox->itemText(0) : QString();
        b.skrname = s.OperatorName;
        b.skfsname = m_defaultChargeType;
        b.departmentname = s.OperatorDepartment;
        b.remark = m_defaultRemark;
        showBill(b);
        m_saveButton->setEnabled(true);
        m_printAfterSaveBox->setChecked(s.DefaultPrint);
        m_feeConfigHint->show();
    } else {
        m_stored = LoadStoredBill(m_saleId);
        m_loaded = m_stored.loaded;
        showBill(BillFromRow(m_stored.master));
        m_keptLines = PlaceStoredLines(m_stored.detail, m_sheet);
        for (const BillLine &l : m_keptLines)
            m_sheet.keptAmount += NumberValue(l.amt);
        m_titleLabel->setText(QStringLiteral("修改单据"));
        for (QWidget *w : std::initializer_list<QWidget *>{m_printStyleLabel, m_printStyleBox, m_refreshButton,
                                                           m_printAfterSaveBox, m_newBillButton, m_previewButton,
                                                           m_simpleModeButton, m_defaultModeButton, m_feeConfigHint})
            w->hide();
        m_cancelButton->show();
        m_saveButton->setText(QStringLiteral("保存修改(&S)"));
    }
    setRights();
    pushGridLayout();
    pushSheet();
    m_totalEdit->setText(QStringLiteral("0"));
    m_totalInWordsEdit->clear();
    placeBars();
    selectFirstShownRow();
    if (m_mode == EntryMode::Modify && !m_loaded)
        info(QStringLiteral("加载单据失败！\r\n") + m_stored.error);
}

void BillEntryForm::setRights()
{
    m_payeeBox->setEnabled(HasRight(Right::ChangePayee));
    m_departmentBox->setEnabled(HasRight(Right::ChangeDepartment));
    const bool number = HasRight(Right::ChangeBillNumber);
    m_billNumberEdit->setReadOnly(!number);
    const QString colour = number ? QString() : QStringLiteral("color: grey;");
    m_billNumberEdit->setStyleSheet(colour);
    m_billNumberLabel->setStyleSheet(colour);
}

void BillEntryForm::selectFirstShownRow()
{
    const int row = m_sheet.firstShownRow();
    if (row == 0)
        return;
    selectCell(1, row);
}

void BillEntryForm::showBill(const Bill &b)
{
    m_billDateEdit->setDate(b.billdate.isValid() ? b.billdate : QDate::currentDate());
    m_billNumberEdit->setText(b.billcode);
    m_issuerEdit->setText(b.opname);
    m_customerNoBox->setEditText(b.companyno);
    m_customerNameEdit->setText(b.companyname);
    m_contactEdit->setText(b.linkman);
    m_phoneEdit->setText(b.phone);
    m_addressEdit->setText(b.adr);
    SetText(m_supervisorBox, b.zgname);
    SetText(m_accountantBox, b.kjname);
    SetText(m_payeeBox, b.skrname);
    SetText(m_chargeTypeBox, b.skfsname);
    SetText(m_departmentBox, b.departmentname);
    SetText(m_remarkBox, b.remark);
}

Bill BillEntryForm::billFromControls() const
{
    Bill b;
    b.saleid = m_saleId;
    b.billdate = m_billDateEdit->date();
    b.billcode = m_billNumberEdit->text();
    b.opname = m_issuerEdit->text();
    b.companyno = m_customerNoBox->currentText();
    b.companyname = m_customerNameEdit->text();
    b.linkman = m_contactEdit->text();
    b.phone = m_phoneEdit->text();
    b.adr = m_addressEdit->text();
    b.zgname = m_supervisorBox->currentText();
    b.kjname = m_accountantBox->currentText();
    b.skrname = m_payeeBox->currentText();
    b.skfsname = m_chargeTypeBox->currentText();
    b.departmentname = m_departmentBox->currentText();
    b.remark = m_remarkBox->currentText();
    b.totalamt = m_totalEdit->text();
    b.cnamt = m_totalInWordsEdit->text();
    return b;
}

// ---- the grid ----

void BillEntryForm::pushGridLayout()
{
    for (int c = 0; c < EntrySheet::kColumns; ++c) {
        const int width = m_sheet.columns.width(c);
        m_feeGrid->setColumnHidden(c, width <= 0);
        if (width > 0)
            m_feeGrid->setColumnWidth(c, width);
    }
    for (int r = 1; r < EntrySheet::kRows; ++r) {
        m_feeGrid->setRowHidden(r, !m_sheet.rowShown(r));
        m_feeGrid->setRowHeight(r, 22);
    }
}

void BillEntryForm::pushSheet()
{
    // Only the sheet's changes are written, never over the cell being typed
    // in; no edit handler listens to these writes.
    for (int r = 0; r < EntrySheet::kRows; ++r)
        for (int c = 0; c < EntrySheet::kColumns; ++c) {
            if (m_editing && *m_editing == GridCell{c, r})
                continue;
            QTableWidgetItem *item = m_feeGrid->item(r, c);
            const QString text = m_sheet.cell(c, r);
            if (item->text() != text)
                item->setText(text);
        }
}

void BillEntryForm::onCellEdited(int col, int row, const QString &text)
{
    m_editing = GridCell{col, row};
    m_sheet.setCell(col, row, text);
    recalcRow(col, row);
}

void BillEntryForm::onCurrentCellChanged(int row, int col)
{
    if (m_settingCell || row < 1 || col < 1)
        return;
    selectCell(col, row);
}

void BillEntryForm::selectCell(int col, int row)
{
    m_currentCol = col;
    m_currentRow = row;
    if (m_feeGrid->currentRow() != row || m_feeGrid->currentColumn() != col) {
        m_settingCell = true;
        m_feeGrid->setCurrentCell(row, col);
        m_settingCell = false;
    }
    if (col == m_sheet.columns.GridColumnOf(EntryKey::Remark)) {
        placeRemarkOverlay();
    } else {
        m_remarkCellBox->hide();
        // Becoming current may already have opened the editor there.
        if (!m_feeGrid->isColumnHidden(col) && !m_feeGrid->isRowHidden(row) && m_editorCell != GridCell{col, row})
            m_feeGrid->editItem(m_feeGrid->item(row, col));
    }
    recalcRow(col, row);
}

void BillEntryForm::placeRemarkOverlay()
{
    const QRect cell = m_feeGrid->visualRect(m_feeGrid->model()->index(m_currentRow, m_currentCol));
    m_remarkCellBox->setGeometry(cell.left(), cell.top(), cell.width() + 1,
                                 qMax(cell.height(), m_remarkCellBox->sizeHint().height()));
    m_settingCell = true;
    m_remarkCellBox->setEditText(m_sheet.cell(m_currentCol, m_currentRow));
    m_settingCell = false;
    m_remarkCellBox->raise();
    m_remarkCellBox->show();
    m_remarkCellBox->setFocus();
}

void BillEntryForm::recalcRow(int col, int row)
{
    ::RecalcRow(m_sheet, col, row, Session().DefaultFormula, Session().AmountDecimals);
    recalcTotal();
}

void BillEntryForm::recalcTotal()
{
    pushSheet();
    const BillTotal t = ::RecalcTotal(m_sheet, Session().AmountDecimals);
    if (!t.ok) {
        info(t.error);
        return;
    }
    m_totalEdit->setText(t.total);
    m_totalInWordsEdit->setText(t.capitals);
}

void BillEntryForm::focusCell(int col, int row)
{
    m_feeGrid->setFocus();
    selectCell(col, row);
}

void BillEntryForm::moveToNextCell()
{
    const std::optional<GridCell> next = NextEntryCell(m_sheet, m_currentCol, m_currentRow);
    if (!next)
        return;
    m_feeGrid->setFocus();
    selectCell(next->col, next->row);
}

void BillEntryForm::clearCurrentRow()
{
    m_settingCell = true;
    m_remarkCellBox->setEditText(QString());
    m_settingCell = false;
    m_editing.reset();
    m_sheet.clearRow(m_currentRow);
    recalcTotal();
}

// ---- keyboard ----

bool BillEntryForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        if (m_customerList->isVisible()) {
            auto *w = qobject_cast<QWidget *>(watched);
            const bool onList = w && (w == m_customerList || m_customerList->isAncestorOf(w));
            const bool onBox =
                w && (w == m_customerNoBox || m_customerNoBox->isAncestorOf(w)) && m_customerNoBox->hasFocus();
            if (!onList && !onBox)
                m_customerList->hide();
        }
        if (watched == m_feeConfigHint && event->type() == QEvent::MouseButtonRelease && openFeeConfig)
            openFeeConfig();
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // An editable combo box keeps the focus itself and hands its keys to the
    // line edit directly, past every filter: its keys arrive here under the box.
    if (auto *box = qobject_cast<QComboBox *>(watched); box && box->lineEdit())
        watched = box->lineEdit();
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_customerNoBox->lineEdit() && m_customerList->isVisible() &&
        (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        moveCustomerSelection(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (watched == m_customerList && IsEnter(event)) {
        applyCustomer();
        return true;
    }
    if (IsEnter(event))
        return enterPressed(watched);
    return false;
}

bool BillEntryForm::enterPressed(QObject *watched)
{
    auto focus = [](QWidget *w) {
        w->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->end(false);
    };
    if (watched == m_billDateEdit)
        focus(m_billNumberEdit);
    else if (watched == m_billNumberEdit)
        focus(m_issuerEdit);
    else if (watched == m_issuerEdit)
        focusCustomer();
    else if (watched == m_customerNoBox->lineEdit()) {
        if (m_customerList->isVisible())
            applyCustomer();
        else
            focus(m_customerNameEdit);
    } else if (watched == m_customerNameEdit)
        focus(m_contactEdit);
    else if (watched == m_contactEdit)
        focus(m_phoneEdit);
    else if (watched == m_phoneEdit)
        focus(m_addressEdit);
    else if (watched == m_addressEdit)
        m_supervisorBox->setFocus();
    else if (watched == m_supervisorBox->lineEdit())
        m_accountantBox->setFocus();
    else if (watched == m_accountantBox->lineEdit())
        (m_payeeBox->isEnabled() ? m_payeeBox : m_chargeTypeBox)->setFocus();
    else if (watched == m_payeeBox->lineEdit())
        m_chargeTypeBox->setFocus();
    else if (watched == m_chargeTypeBox->lineEdit())
        (m_departmentBox->isEnabled() ? m_departmentBox : m_remarkBox)->setFocus();
    else if (watched == m_departmentBox->lineEdit())
        m_remarkBox->setFocus();
    else if (watched == m_remarkBox->lineEdit()) {
        if (const int row = m_sheet.firstShownRow()) {
            m_feeGrid->setFocus();
            selectCell(1, row);
        }
    } else if (watched == m_remarkCellBox->lineEdit() || watched == m_feeGrid)
        moveToNextCell();
    else
        return false;
    return true;
}

// ---- customers ----

void BillEntryForm::queryCustomers(const QString &where)
{
    m_customers = ::QueryCustomers(where);
    fillCustomerList();
}

void BillEntryForm::searchCustomers() { queryCustomers(CustomerSearchWhere(m_customerNoBox->currentText())); }

void BillEntryForm::fillCustomerList()
{
    m_customerList->setRowCount(m_customers.recordCount());
    const int cols[3]{m_customers.indexOf(QStringLiteral("tablecode")), m_customers.indexOf(QStringLiteral("name")),
                      m_customers.indexOf(QStringLiteral("namecode"))};
    for (int r = 0; r < m_customers.recordCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            m_customerList->setItem(
                r, c,
                new QTableWidgetItem(cols[c] < 0 ? QString()
                                                 : rpc::DataSet::displayText(m_customers.value(r, cols[c]))));
        m_customerList->setRowHeight(r, 20);
    }
    if (m_customers.recordCount() > 0)
        m_customerList->selectRow(0);
}

void BillEntryForm::placeCustomerList()
{
    const QPoint at = m_customerNoBox->mapTo(this, QPoint(0, m_customerNoBox->height() - 1));
    m_customerList->setGeometry(at.x(), at.y(), m_customerNoBox->width() > 333 ? m_customerNoBox->width() + 1 : 333,
                                120);
}

void BillEntryForm::showCustomerList()
{
    m_customerList->raise();
    m_customerList->show();
}

void BillEntryForm::toggleCustomerList()
{
    if (m_customerList->isVisible()) {
        m_customerList->hide();
    } else {
        placeCustomerList();
        searchCustomers();
        showCustomerList();
    }
    focusCustomer();
}

void BillEntryForm::moveCustomerSelection(int delta)
{
    if (m_customerList->rowCount() == 0)
        return;
    const int row = qBound(0, m_customerList->currentRow() + delta, m_customerList->rowCount() - 1);
    m_customerList->selectRow(row);
}

void BillEntryForm::applyCustomer()
{
    if (m_customers.recordCount() > 0) {
        Bill b = billFromControls();
        ApplyCustomerRow(m_customers, qMax(0, m_customerList->currentRow()), b, m_sheet);
        m_customerNoBox->setEditText(b.companyno);
        m_customerNameEdit->setText(b.companyname);
        m_contactEdit->setText(b.linkman);
        m_phoneEdit->setText(b.phone);
        m_addressEdit->setText(b.adr);
    }
    const int amountCol = m_sheet.columns.GridColumnOf(EntryKey::Amount);
    for (int r = 1; r < EntrySheet::kRows; ++r)
        ::RecalcRow(m_sheet, amountCol, r, Session().DefaultFormula, Session().AmountDecimals);
    recalcTotal();
    m_customerList->hide();
    m_customerNameEdit->setFocus();
    m_customerNameEdit->end(false);
}

void BillEntryForm::fillNameAndContact()
{
    QString name = m_customerNameEdit->text(), linkman = m_contactEdit->text();
    FillNameAndContact(name, linkman);
    if (name != m_customerNameEdit->text())
        m_customerNameEdit->setText(name);
    if (linkman != m_contactEdit->text())
        m_contactEdit->setText(linkman);
}

void BillEntryForm::startBillFor(const QString &customerCode)
{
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
        Bill shown = billFromControls();
        for (const BillTextColumn &c : BillPartyColumns())
            shown.*c.member = b.*c.member;
        showBill(shown);
        PlaceStoredLines(source.detail, m_sheet);   // unseen lines are not copied
        pushSheet();
    }
    selectFirstShownRow();
    focusCustomer();
}

// ---- save and modes ----

void BillEntryForm::saveBill()
{
    SessionState &s = Session();
    if (m_feeGrid->currentItem())
        m_feeGrid->setCurrentItem(m_feeGrid->currentItem());   // commits a pending edit
    BillDraft draft;
    draft.mode = m_mode;
    draft.saleId = m_saleId;
    draft.header = billFromControls();
    draft.sheet = &m_sheet;
    draft.loaded = m_loaded;
    draft.storedMaster = m_stored.master;
    draft.storedLines = LinesFromRows(m_stored.detail);
    draft.keptLines = m_keptLines;
    draft.operatorId = s.OperatorId;
    draft.operatorName = s.OperatorName;

    if (const std::optional<SaveStop> stop = CheckBillDraft(draft, HasRight(Right::BillEntryAdd), s.EditMinus)) {
        info(stop->message);
        if (stop->focusCustomer)
            focusCustomer();
        else if (stop->row > 0)
            focusCell(stop->col, stop->row);
        return;
    }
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
    if (!reply.answered || !reply.message.isEmpty()) {
        info(reply.answered ? reply.message : kSaveFailed);
        focusCustomer();
        return;
    }
    if (m_mode == EntryMode::Modify) {
        m_saved = true;
        if (closeHost)
            closeHost();
        return;
    }
    if (reply.saleId < 1) {
        info(kSaveFailed);
        return;
    }
    m_saleId = reply.saleId;
    m_billNumber = reply.billCode;
    if (m_billNumberEdit->text().isEmpty() || m_billNumberEdit->text() == kBillNumberPlaceholder)
        m_billNumberEdit->setText(reply.billCode);
    m_saveButton->setEnabled(false);
    if (CurrentSmsSendMode() == SmsSendMode::AfterSave && sendBillSms)
        sendBillSms(m_saleId);
    if (m_printAfterSaveBox->isChecked() && HasRight(Right::BillEntryPrint) && printPreview)
        printPreview(m_saleId, printStyleRecId());
}

void BillEntryForm::printBill()
{
    if (printPreview)
        printPreview(m_saleId, printStyleRecId());
}

void BillEntryForm::setSimpleMode()
{
    if (!isAdministrator()) {
        info(kRefused);
        return;
    }
    if (!okCancel(kSimpleModeQuestion) || !sharedResourcesExist())
        return;
    const QString error = SetSimpleEntryMode(sharedResources().ConfigQuery1);
    if (!error.isEmpty()) {
        info(error);
        return;
    }
    startEntry();
}

void BillEntryForm::restoreDefaultMode()
{
    if (!isAdministrator()) {
        info(kRefused);
        return;
    }
    if (!okCancel(kDefaultModeQuestion) || !sharedResourcesExist())
        return;
    const QString error = RestoreDefaultEntryMode(sharedResources().ConfigQuery1);
    if (!error.isEmpty()) {
        info(error);
        return;
    }
    startEntry();
}
