#include "BillEntryForm.h"

#include "billing/BillComputation.h"
#include "billing/BillSave.h"
#include "billing/CustomerLookup.h"
#include "billing/EntryLookups.h"
#include "billing/EntryModes.h"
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

const QString kRefused = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->员工资料中增加管理员权限！");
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

// The editor of a fee cell: every keystroke reaches the frame, Enter moves on.
class BillEntryForm::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(BillEntryForm *frame) : QStyledItemDelegate(frame), m_frame(frame) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        const int col = index.column(), row = index.row();
        m_frame->m_editorCell = GridCell{col, row};
        QObject::connect(editor, &QLineEdit::textEdited, m_frame,
                         [frame = m_frame, col, row](const QString &text) { frame->onCellEdited(col, row, text); });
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
        m_frame->m_editing.reset();
        m_frame->m_editorCell.reset();
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (IsEnter(event)) {
            if (auto *editor = qobject_cast<QWidget *>(object))
                emit commitData(editor);
            m_frame->MoveToNextCell();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    BillEntryForm *m_frame;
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

    // The panels place their fields themselves (FrameResize): the widths and
    // positions follow the header panel's width by fixed rules.
    auto panel = [this](int height) {
        auto *p = new Panel(this);
        p->setFixedHeight(height);
        return p;
    };
    Panel2 = panel(50);
    Panel6 = panel(100);
    Panel10 = panel(36);
    Panel8 = panel(50);
    static_cast<Panel *>(Panel6)->resized = [this] { FrameResize(); };
    // The layout sizes the panels one after the other: the bottom bar places
    // its right-hand commands once its own width is known.
    static_cast<Panel *>(Panel8)->resized = [this] { placeBars(); };
    auto label = [](const QString &text, QWidget *parent) { return new QLabel(text, parent); };

    // Top panel.
    Label25 = label(QStringLiteral("单据录入"), Panel2);
    QFont title = Label25->font();
    title.setPointSize(19);
    title.setBold(true);
    title.setUnderline(true);
    Label25->setFont(title);
    SpeedButton2 = new QToolButton(Panel2);
    SpeedButton2->setText(QStringLiteral("设置简易模式"));
    SpeedButton2->setToolTip(QStringLiteral("快速设置为“简易模式”(表格收费项目仅包含“电费”和“水费”)"));
    SpeedButton3 = new QToolButton(Panel2);
    SpeedButton3->setText(QStringLiteral("恢复默认模式"));
    SpeedButton3->setToolTip(QStringLiteral("快速恢复为“默认模式”"));
    for (QToolButton *b : {SpeedButton2, SpeedButton3}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: teal; font-weight: bold;"));
    }
    DateTimePicker1 = new QDateEdit(Panel2);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    Edit1 = new QLineEdit(Panel2);
    EditOP = new QLineEdit(Panel2);
    EditOP->setReadOnly(true);
    EditOP->setStyleSheet(QStringLiteral("color: grey;"));
    Label23 = label(QStringLiteral("开单日期："), Panel2);
    Label30 = label(QStringLiteral("单据编号："), Panel2);
    Label31 = label(QStringLiteral("开单人："), Panel2);
    Label31->setStyleSheet(QStringLiteral("color: grey;"));
    outer->addWidget(Panel2);

    // Header panel.
    auto *adr = new CustomerBox(Panel6);
    adr->setEditable(true);
    adr->setInsertPolicy(QComboBox::NoInsert);
    adr->setCompleter(nullptr);
    adr->lineEdit()->setPlaceholderText(QStringLiteral("可输入客户户号/户名/助记码进行快速查找"));
    adr->dropDown = [this] { toggleCustomerList(); };
    BoxAdr = adr;
    Edit15 = new QLineEdit(Panel6);
    Edit15->setMaxLength(100);
    Edit7 = new QLineEdit(Panel6);
    Edit7->setMaxLength(50);
    Edit16 = new QLineEdit(Panel6);
    Edit16->setMaxLength(100);
    Edit2 = new QLineEdit(Panel6);
    Edit2->setMaxLength(100);
    BoxZG = MakeListBox(Panel6);
    BoxKJ = MakeListBox(Panel6);
    BoxSKR = MakeListBox(Panel6);
    BoxSKFS = MakeListBox(Panel6);
    BoxDepartment = MakeListBox(Panel6);
    BoxRemark1 = MakeListBox(Panel6);
    Label9 = label(QString(), Panel6);
    Label9->setStyleSheet(QStringLiteral("color: red;"));
    QFont bold = BoxAdr->font();
    bold.setBold(true);
    BoxAdr->setFont(bold);
    BoxAdr->setStyleSheet(QStringLiteral("color: red;"));
    Label19 = label(QString(), Panel6);
    Label18 = label(QString(), Panel6);
    Label20 = label(QString(), Panel6);
    Label1 = label(QString(), Panel6);
    Label2 = label(QString(), Panel6);
    Label3 = label(QString(), Panel6);
    Label4 = label(QString(), Panel6);
    Label13 = label(QString(), Panel6);
    Label24 = label(QString(), Panel6);
    Label16 = label(QString(), Panel6);
    outer->addWidget(Panel6);

    // The fee grid.
    StringGrid1 = new QTableWidget(EntrySheet::kRows, EntrySheet::kColumns, this);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setToolTip(QStringLiteral("单击右键可删除当前行数据"));
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setItemDelegate(new CellDelegate(this));
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int r = 0; r < EntrySheet::kRows; ++r)
        for (int c = 0; c < EntrySheet::kColumns; ++c) {
            auto *item = new QTableWidgetItem;
            if (r == 0 || c == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setTextAlignment(Qt::AlignCenter);
                item->setBackground(palette().button());
            }
            StringGrid1->setItem(r, c, item);
        }
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { onCurrentCellChanged(row, col); });
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("清空当前行数据"), this, [this] { ClearCurrentRow(); });
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(StringGrid1->viewport()->mapToGlobal(p)); });
    outer->addWidget(StringGrid1, 1);

    BoxRemark2 = MakeListBox(StringGrid1->viewport());
    BoxRemark2->hide();
    connect(BoxRemark2, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (m_settingCell)
            return;
        const int col = m_sheet.columns.GridColumnOf(EntryKey::Remark);
        m_sheet.setCell(col, EditRow, text);
        pushSheet();
    });

    // Totals.
    Edit3 = new QLineEdit(QStringLiteral("0"), Panel10);
    Edit3->setReadOnly(true);
    Edit3->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Edit5 = new QLineEdit(Panel10);
    Edit5->setReadOnly(true);
    QFont kai(QStringLiteral("KaiTi"), 15);
    kai.setBold(true);
    Edit5->setFont(kai);
    LB_Hint1 = label(QStringLiteral("提示：表格中的收费项目可通过工具栏中的“录入费用配置”设置“显示“或”隐藏”"), Panel10);
    LB_Hint1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold; text-decoration: underline;"));
    LB_Hint1->setCursor(Qt::PointingHandCursor);
    LB_Hint1->setToolTip(QStringLiteral("点我进行配置"));
    LB_Hint1->installEventFilter(this);
    Label5 = label(QStringLiteral("总金额："), Panel10);
    Label5->setStyleSheet(QStringLiteral("color: red;"));
    Label6 = label(QStringLiteral("大写金额："), Panel10);
    outer->addWidget(Panel10);

    // Bottom bar.
    Label8 = label(QStringLiteral("打印样式："), Panel8);
    BoxPrintStyle = new QComboBox(Panel8);
    BoxPrintStyle->setMaxVisibleItems(12);
    SpeedButton1 = new QToolButton(Panel8);
    SpeedButton1->setText(QStringLiteral("刷新"));
    SpeedButton1->setToolTip(QStringLiteral("刷新加载项"));
    CheckBox1 = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), Panel8);
    CheckBox1->setToolTip(QStringLiteral("请在工具->我的设置中默认设置"));
    BitBtn4 = new QPushButton(QStringLiteral("新单(&N)"), Panel8);
    BitBtn1 = new QPushButton(QStringLiteral("保存新增(&S)"), Panel8);
    BitBtn2 = new QPushButton(QStringLiteral("打印预览(&O)"), Panel8);
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), Panel8);
    BitBtn3->hide();
    for (QPushButton *b : {BitBtn4, BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    outer->addWidget(Panel8);

    // The floating customer list.
    AdrDB = new QTableWidget(0, 3, this);
    AdrDB->horizontalHeader()->hide();
    AdrDB->verticalHeader()->hide();
    AdrDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdrDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    AdrDB->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of an even record number (the second, fourth, ...) on the info
    // background, the current row in aqua with the window-text colour, also
    // while the list does not have the focus.
    AdrDB->setAlternatingRowColors(true);
    QPalette rows = AdrDB->palette();
    rows.setColor(QPalette::AlternateBase, rows.color(QPalette::ToolTipBase));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        rows.setColor(g, QPalette::Highlight, QColor(0, 255, 255));
        rows.setColor(g, QPalette::HighlightedText, rows.color(g, QPalette::WindowText));
    }
    AdrDB->setPalette(rows);
    AdrDB->setColumnWidth(0, 65);
    AdrDB->setColumnWidth(1, 170);
    AdrDB->setColumnWidth(2, 70);
    AdrDB->resize(333, 120);
    AdrDB->hide();
    connect(AdrDB, &QTableWidget::cellClicked, this, [this](int, int) { ApplyCustomer(); });
    AdrDB->installEventFilter(this);

    connect(BoxAdr->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &) {
        placeCustomerList();
        showCustomerList();
        searchCustomers();
    });
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, Edit1, EditOP, BoxAdr->lineEdit(), Edit15, Edit7,
                                                       Edit16, Edit2, BoxZG->lineEdit(), BoxKJ->lineEdit(),
                                                       BoxSKR->lineEdit(), BoxSKFS->lineEdit(),
                                                       BoxDepartment->lineEdit(), BoxRemark1->lineEdit(),
                                                       BoxRemark2->lineEdit(), StringGrid1})
        w->installEventFilter(this);
    connect(Edit15, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });
    connect(Edit7, &QLineEdit::editingFinished, this, [this] { fillNameAndContact(); });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { Save(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] {
        InitEntry();
        FocusCustomer();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { printBill(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] {
        if (closeHost)
            closeHost();
    });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { LoadLookups(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SetSimpleMode(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { RestoreDefaultMode(); });
}

std::vector<BillEntryForm::HeaderField> BillEntryForm::headerFields() const
{
    return {{Label9, BoxAdr, EntryKey::CustomerNo},        {Label19, Edit15, EntryKey::CustomerName},
            {Label18, Edit7, EntryKey::Linkman},           {Label20, Edit16, EntryKey::Phone},
            {Label1, Edit2, EntryKey::Address},            {Label2, BoxZG, EntryKey::Supervisor},
            {Label3, BoxKJ, EntryKey::Accountant},         {Label4, BoxSKR, EntryKey::Payee},
            {Label13, BoxSKFS, EntryKey::ChargeType},      {Label24, BoxDepartment, EntryKey::Department},
            {Label16, BoxRemark1, EntryKey::Remark}};
}

void BillEntryForm::FrameResize()
{
    const int w = FieldWidthFor(Panel6->width());
    const int x[4]{kFirstFieldLeft, kFirstFieldLeft + (w + 102), kFirstFieldLeft + 2 * (w + 102),
                   kFirstFieldLeft + 3 * (w + 102)};

    const int top = Panel2->height();
    PlaceField(Label23, DateTimePicker1, x[1], 0, w, top);
    PlaceField(Label30, Edit1, x[2], 0, w, top);
    PlaceField(Label31, EditOP, x[3], 0, w, top);

    // Header rows of 30 pixels from the top of the header panel.
    const std::vector<HeaderField> fields = headerFields();
    for (int i = 0; i < int(fields.size()); ++i)
        PlaceField(fields[size_t(i)].label, fields[size_t(i)].field, x[i % 4], 5 + 30 * (i / 4), w, 30);

    const int totals = Panel10->height();
    PlaceField(Label5, Edit3, x[0], 0, w, totals);
    PlaceField(Label6, Edit5, x[1], 0, w, totals);
    CentreIn(LB_Hint1, x[2] - 62, totals);

    const int bottom = Panel8->height();
    PlaceField(Label8, BoxPrintStyle, x[0], 0, w, bottom);
    CentreIn(SpeedButton1, x[0] + w + 1, bottom);
    placeBars();
}

void BillEntryForm::placeBars()
{
    // The title at the left of the top panel, the two mode buttons stacked
    // beside it, clear of 开单日期 even at the narrowest frame.
    CentreIn(Label25, 8, Panel2->height());
    const int left = Label25->x() + Label25->width() + 8;
    SpeedButton2->adjustSize();
    SpeedButton3->adjustSize();
    SpeedButton2->move(left, Panel2->height() / 2 - SpeedButton2->height());
    SpeedButton3->move(left, Panel2->height() / 2);
    // The commands from the right of the bottom panel; 取消 takes the place
    // of 打印预览 when that is hidden.
    const int bottom = Panel8->height();
    int right = Panel8->width() - 10;
    for (QWidget *b : std::initializer_list<QWidget *>{BitBtn3, BitBtn2, BitBtn1, BitBtn4, CheckBox1}) {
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
    return BoxPrintStyle->currentIndex() < 0 ? 0 : BoxPrintStyle->currentData().toInt();
}

void BillEntryForm::FocusCustomer()
{
    BoxAdr->setFocus();
    BoxAdr->lineEdit()->end(false);
}

// ---- lookups and initialisation ----

void BillEntryForm::LoadLookups()
{
    const localdb::LocalDb *print = sharedResourcesExist() ? &sharedResources().ConfigQuery3 : nullptr;
    const EntryLookups l = LoadEntryLookups(print);
    SetItems(BoxZG, l.supervisors);
    SetItems(BoxKJ, l.accountants);
    SetItems(BoxSKR, l.payees);
    DefaultChargeType = l.defaultChargeType;
    SetItems(BoxSKFS, l.chargeTypes);
    SetText(BoxSKFS, DefaultChargeType);
    SetItems(BoxDepartment, l.departments);
    DefaultRemark = l.defaultRemark;
    BoxRemark1->clear();
    BoxRemark2->clear();
    BoxRemark1->addItems(l.remarks);
    BoxRemark2->addItems(l.remarks);
    SetText(BoxRemark1, DefaultRemark);
    BoxPrintStyle->clear();
    for (const EntryLookups::PrintStyle &s : l.printStyles)
        BoxPrintStyle->addItem(s.name, s.recId);
    if (BoxPrintStyle->count() > 0)
        BoxPrintStyle->setCurrentIndex(0);
}

void BillEntryForm::InitEntry()
{
    EditRow = EditCol = 1;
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
    if (EditMode == 0) {
        SaleId = 0;
        BillNumber.clear();
        Bill b;
        b.billdate = QDate::currentDate();
        b.billcode = kBillNumberPlaceholder;
        b.opname = s.OperatorName;
        b.zgname = BoxZG->count() == 1 ? BoxZG->itemText(0) : QString();
        b.kjname = BoxKJ->count() == 1 ? BoxKJ->itemText(0) : QString();
        b.skrname = s.OperatorName;
        b.skfsname = DefaultChargeType;
        b.departmentname = s.OperatorDepartment;
        b.remark = DefaultRemark;
        showBill(b);
        BitBtn1->setEnabled(true);
        CheckBox1->setChecked(s.DefaultPrint);
        LB_Hint1->show();
    } else {
        m_stored = LoadStoredBill(SaleId);
        m_loaded = m_stored.loaded;
        showBill(BillFromRow(m_stored.master));
        m_keptLines = PlaceStoredLines(m_stored.detail, m_sheet);
        for (const BillLine &l : m_keptLines)
            m_sheet.keptAmount += NumberValue(l.amt);
        Label25->setText(QStringLiteral("修改单据"));
        for (QWidget *w : std::initializer_list<QWidget *>{Label8, BoxPrintStyle, SpeedButton1, CheckBox1, BitBtn4,
                                                           BitBtn2, SpeedButton2, SpeedButton3, LB_Hint1})
            w->hide();
        BitBtn3->show();
        BitBtn1->setText(QStringLiteral("保存修改(&S)"));
    }
    setRights();
    pushGridLayout();
    pushSheet();
    Edit3->setText(QStringLiteral("0"));
    Edit5->clear();
    placeBars();
    selectFirstShownRow();
    if (EditMode == 1 && !m_loaded)
        info(QStringLiteral("加载单据失败！\r\n") + m_stored.error);
}

void BillEntryForm::setRights()
{
    BoxSKR->setEnabled(HasRight(QStringLiteral("0101504")));
    BoxDepartment->setEnabled(HasRight(QStringLiteral("0101604")));
    const bool number = HasRight(QStringLiteral("0101704"));
    Edit1->setReadOnly(!number);
    const QString colour = number ? QString() : QStringLiteral("color: grey;");
    Edit1->setStyleSheet(colour);
    Label30->setStyleSheet(colour);
}

void BillEntryForm::selectFirstShownRow()
{
    const int row = m_sheet.firstShownRow();
    if (row == 0)
        return;
    SelectCell(1, row);
}

void BillEntryForm::showBill(const Bill &b)
{
    DateTimePicker1->setDate(b.billdate.isValid() ? b.billdate : QDate::currentDate());
    Edit1->setText(b.billcode);
    EditOP->setText(b.opname);
    BoxAdr->setEditText(b.companyno);
    Edit15->setText(b.companyname);
    Edit7->setText(b.linkman);
    Edit16->setText(b.phone);
    Edit2->setText(b.adr);
    SetText(BoxZG, b.zgname);
    SetText(BoxKJ, b.kjname);
    SetText(BoxSKR, b.skrname);
    SetText(BoxSKFS, b.skfsname);
    SetText(BoxDepartment, b.departmentname);
    SetText(BoxRemark1, b.remark);
}

Bill BillEntryForm::billFromControls() const
{
    Bill b;
    b.saleid = SaleId;
    b.billdate = DateTimePicker1->date();
    b.billcode = Edit1->text();
    b.opname = EditOP->text();
    b.companyno = BoxAdr->currentText();
    b.companyname = Edit15->text();
    b.linkman = Edit7->text();
    b.phone = Edit16->text();
    b.adr = Edit2->text();
    b.zgname = BoxZG->currentText();
    b.kjname = BoxKJ->currentText();
    b.skrname = BoxSKR->currentText();
    b.skfsname = BoxSKFS->currentText();
    b.departmentname = BoxDepartment->currentText();
    b.remark = BoxRemark1->currentText();
    b.totalamt = Edit3->text();
    b.cnamt = Edit5->text();
    return b;
}

// ---- the grid ----

void BillEntryForm::pushGridLayout()
{
    for (int c = 0; c < EntrySheet::kColumns; ++c) {
        const int width = m_sheet.columns.width(c);
        StringGrid1->setColumnHidden(c, width <= 0);
        if (width > 0)
            StringGrid1->setColumnWidth(c, width);
    }
    for (int r = 1; r < EntrySheet::kRows; ++r) {
        StringGrid1->setRowHidden(r, !m_sheet.rowShown(r));
        StringGrid1->setRowHeight(r, 22);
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
            QTableWidgetItem *item = StringGrid1->item(r, c);
            const QString text = m_sheet.cell(c, r);
            if (item->text() != text)
                item->setText(text);
        }
}

void BillEntryForm::onCellEdited(int col, int row, const QString &text)
{
    m_editing = GridCell{col, row};
    m_sheet.setCell(col, row, text);
    RecalcRow(col, row);
}

void BillEntryForm::onCurrentCellChanged(int row, int col)
{
    if (m_settingCell || row < 1 || col < 1)
        return;
    SelectCell(col, row);
}

void BillEntryForm::SelectCell(int col, int row)
{
    EditCol = col;
    EditRow = row;
    if (StringGrid1->currentRow() != row || StringGrid1->currentColumn() != col) {
        m_settingCell = true;
        StringGrid1->setCurrentCell(row, col);
        m_settingCell = false;
    }
    if (col == m_sheet.columns.GridColumnOf(EntryKey::Remark)) {
        placeRemarkOverlay();
    } else {
        BoxRemark2->hide();
        // Becoming current may already have opened the editor there.
        if (!StringGrid1->isColumnHidden(col) && !StringGrid1->isRowHidden(row) && m_editorCell != GridCell{col, row})
            StringGrid1->editItem(StringGrid1->item(row, col));
    }
    RecalcRow(col, row);
}

void BillEntryForm::placeRemarkOverlay()
{
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(EditRow, EditCol));
    BoxRemark2->setGeometry(cell.left(), cell.top(), cell.width() + 1, qMax(cell.height(), BoxRemark2->sizeHint().height()));
    m_settingCell = true;
    BoxRemark2->setEditText(m_sheet.cell(EditCol, EditRow));
    m_settingCell = false;
    BoxRemark2->raise();
    BoxRemark2->show();
    BoxRemark2->setFocus();
}

void BillEntryForm::RecalcRow(int col, int row)
{
    ::RecalcRow(m_sheet, col, row, Session().DefaultFormula, Session().AmountDecimals);
    RecalcTotal();
}

void BillEntryForm::RecalcTotal()
{
    pushSheet();
    const BillTotal t = ::RecalcTotal(m_sheet, Session().AmountDecimals);
    if (!t.ok) {
        info(t.error);
        return;
    }
    Edit3->setText(t.total);
    Edit5->setText(t.capitals);
}

void BillEntryForm::FocusCell(int col, int row)
{
    StringGrid1->setFocus();
    SelectCell(col, row);
}

void BillEntryForm::MoveToNextCell()
{
    const std::optional<GridCell> next = NextEntryCell(m_sheet, EditCol, EditRow);
    if (!next)
        return;
    StringGrid1->setFocus();
    SelectCell(next->col, next->row);
}

void BillEntryForm::ClearCurrentRow()
{
    m_settingCell = true;
    BoxRemark2->setEditText(QString());
    m_settingCell = false;
    m_editing.reset();
    m_sheet.clearRow(EditRow);
    RecalcTotal();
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
        if (AdrDB->isVisible()) {
            auto *w = qobject_cast<QWidget *>(watched);
            const bool onList = w && (w == AdrDB || AdrDB->isAncestorOf(w));
            const bool onBox = w && (w == BoxAdr || BoxAdr->isAncestorOf(w)) && BoxAdr->hasFocus();
            if (!onList && !onBox)
                AdrDB->hide();
        }
        if (watched == LB_Hint1 && event->type() == QEvent::MouseButtonRelease && openFeeConfig)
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
    if (watched == BoxAdr->lineEdit() && AdrDB->isVisible() && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        moveCustomerSelection(key->key() == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (watched == AdrDB && IsEnter(event)) {
        ApplyCustomer();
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
    if (watched == DateTimePicker1)
        focus(Edit1);
    else if (watched == Edit1)
        focus(EditOP);
    else if (watched == EditOP)
        FocusCustomer();
    else if (watched == BoxAdr->lineEdit()) {
        if (AdrDB->isVisible())
            ApplyCustomer();
        else
            focus(Edit15);
    } else if (watched == Edit15)
        focus(Edit7);
    else if (watched == Edit7)
        focus(Edit16);
    else if (watched == Edit16)
        focus(Edit2);
    else if (watched == Edit2)
        BoxZG->setFocus();
    else if (watched == BoxZG->lineEdit())
        BoxKJ->setFocus();
    else if (watched == BoxKJ->lineEdit())
        (BoxSKR->isEnabled() ? BoxSKR : BoxSKFS)->setFocus();
    else if (watched == BoxSKR->lineEdit())
        BoxSKFS->setFocus();
    else if (watched == BoxSKFS->lineEdit())
        (BoxDepartment->isEnabled() ? BoxDepartment : BoxRemark1)->setFocus();
    else if (watched == BoxDepartment->lineEdit())
        BoxRemark1->setFocus();
    else if (watched == BoxRemark1->lineEdit()) {
        if (const int row = m_sheet.firstShownRow()) {
            StringGrid1->setFocus();
            SelectCell(1, row);
        }
    } else if (watched == BoxRemark2->lineEdit() || watched == StringGrid1)
        MoveToNextCell();
    else
        return false;
    return true;
}

// ---- customers ----

void BillEntryForm::QueryCustomers(const QString &where)
{
    m_customers = ::QueryCustomers(where);
    fillCustomerList();
}

void BillEntryForm::searchCustomers() { QueryCustomers(CustomerSearchWhere(BoxAdr->currentText())); }

void BillEntryForm::fillCustomerList()
{
    AdrDB->setRowCount(m_customers.recordCount());
    const int cols[3]{m_customers.indexOf(QStringLiteral("tablecode")), m_customers.indexOf(QStringLiteral("name")),
                      m_customers.indexOf(QStringLiteral("namecode"))};
    for (int r = 0; r < m_customers.recordCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            AdrDB->setItem(r, c, new QTableWidgetItem(cols[c] < 0 ? QString()
                                                                  : rpc::DataSet::displayText(m_customers.value(r, cols[c]))));
        AdrDB->setRowHeight(r, 20);
    }
    if (m_customers.recordCount() > 0)
        AdrDB->selectRow(0);
}

void BillEntryForm::placeCustomerList()
{
    const QPoint at = BoxAdr->mapTo(this, QPoint(0, BoxAdr->height() - 1));
    AdrDB->setGeometry(at.x(), at.y(), BoxAdr->width() > 333 ? BoxAdr->width() + 1 : 333, 120);
}

void BillEntryForm::showCustomerList()
{
    AdrDB->raise();
    AdrDB->show();
}

void BillEntryForm::toggleCustomerList()
{
    if (AdrDB->isVisible()) {
        AdrDB->hide();
    } else {
        placeCustomerList();
        searchCustomers();
        showCustomerList();
    }
    FocusCustomer();
}

void BillEntryForm::moveCustomerSelection(int delta)
{
    if (AdrDB->rowCount() == 0)
        return;
    const int row = qBound(0, AdrDB->currentRow() + delta, AdrDB->rowCount() - 1);
    AdrDB->selectRow(row);
}

void BillEntryForm::ApplyCustomer()
{
    if (m_customers.recordCount() > 0) {
        Bill b = billFromControls();
        ApplyCustomerRow(m_customers, qMax(0, AdrDB->currentRow()), b, m_sheet);
        BoxAdr->setEditText(b.companyno);
        Edit15->setText(b.companyname);
        Edit7->setText(b.linkman);
        Edit16->setText(b.phone);
        Edit2->setText(b.adr);
    }
    const int amountCol = m_sheet.columns.GridColumnOf(EntryKey::Amount);
    for (int r = 1; r < EntrySheet::kRows; ++r)
        ::RecalcRow(m_sheet, amountCol, r, Session().DefaultFormula, Session().AmountDecimals);
    RecalcTotal();
    AdrDB->hide();
    Edit15->setFocus();
    Edit15->end(false);
}

void BillEntryForm::fillNameAndContact()
{
    QString name = Edit15->text(), linkman = Edit7->text();
    FillNameAndContact(name, linkman);
    if (name != Edit15->text())
        Edit15->setText(name);
    if (linkman != Edit7->text())
        Edit7->setText(linkman);
}

void BillEntryForm::StartBillFor(const QString &customerCode)
{
    InitEntry();
    QueryCustomers(CustomerCodeWhere(customerCode));
    ApplyCustomer();
}

void BillEntryForm::CopyBill()
{
    InitEntry();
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
    FocusCustomer();
}

// ---- save and modes ----

void BillEntryForm::Save()
{
    SessionState &s = Session();
    if (StringGrid1->currentItem())
        StringGrid1->setCurrentItem(StringGrid1->currentItem());   // commits a pending edit
    BillDraft draft;
    draft.editMode = EditMode;
    draft.saleId = SaleId;
    draft.header = billFromControls();
    draft.sheet = &m_sheet;
    draft.loaded = m_loaded;
    draft.storedMaster = m_stored.master;
    draft.storedLines = LinesFromRows(m_stored.detail);
    draft.keptLines = m_keptLines;
    draft.operatorId = s.OperatorId;
    draft.operatorName = s.OperatorName;

    if (const std::optional<SaveStop> stop = CheckBillDraft(draft, HasRight(QStringLiteral("0100603")), s.EditMinus)) {
        info(stop->message);
        if (stop->focusCustomer)
            FocusCustomer();
        else if (stop->row > 0)
            FocusCell(stop->col, stop->row);
        return;
    }
    if (EditMode == 0) {
        const QString pending = OldestPendingBill(draft.header.companyno);
        if (!pending.isEmpty() &&
            !confirm(QStringLiteral("该客户户号【%1】还有待审核单据【%2】，是否继续开单？").arg(draft.header.companyno, pending))) {
            QGuiApplication::clipboard()->setText(pending);
            info(QStringLiteral("待审核单据单号【%1】已复制，请在单据查询中“按单据编号查询”此单！").arg(pending));
            return;
        }
    }
    BillNumber = BillNumberToSend(draft);
    const SaveReply reply = SendBillSave(BuildBillSaveRequest(draft));
    if (!reply.answered || !reply.message.isEmpty()) {
        info(reply.answered ? reply.message : kSaveFailed);
        FocusCustomer();
        return;
    }
    if (EditMode == 1) {
        Saved = 1;
        if (closeHost)
            closeHost();
        return;
    }
    if (reply.saleId < 1) {
        info(kSaveFailed);
        return;
    }
    SaleId = reply.saleId;
    BillNumber = reply.billCode;
    if (Edit1->text().isEmpty() || Edit1->text() == kBillNumberPlaceholder)
        Edit1->setText(reply.billCode);
    BitBtn1->setEnabled(false);
    if (s.SmsSendType == 1 && sendBillSms)
        sendBillSms(SaleId);
    if (CheckBox1->isChecked() && HasRight(QStringLiteral("0100611")) && printPreview)
        printPreview(SaleId, printStyleRecId());
}

void BillEntryForm::printBill()
{
    if (printPreview)
        printPreview(SaleId, printStyleRecId());
}

void BillEntryForm::SetSimpleMode()
{
    if (!Session().OperatorRole.contains(QStringLiteral("管理员"))) {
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
    InitEntry();
}

void BillEntryForm::RestoreDefaultMode()
{
    if (!Session().OperatorRole.contains(QStringLiteral("管理员"))) {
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
    InitEntry();
}
