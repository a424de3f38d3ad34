/*
 * Edits one customer: the constructor builds the form, showRecord fills it, and save checks it and
 * writes an update or an insert. m_loaded keeps the record last read or stored, and shownRecord
 * reads the widgets; hasChanges and the update request work from these two. The category is an id
 * in m_currentTypeId beside the text of its box, and a pick in the drop-down tree sets both. While
 * that tree is open, a filter on the application closes it on clicks elsewhere. Number fields are
 * normalised when left and once more in save.
 */
#include "CustomerDialog.h"

#include "CategoryPickerPopup.h"
#include "CustomerRows.h"
#include "NullableDateEdit.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CustomerFilters.h"
#include "core/CategoryTree.h"
#include "core/DataFetch.h"
#include "core/GridColumns.h"
#include "core/NumberText.h"
#include "core/pinyin/Pinyin.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "core/ui/CategoryTreeView.h"
#include "core/ui/ServerListView.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTypeTable = QStringLiteral("aa_companytype");
const QString kTypeKey = QStringLiteral("companytypeid");
const QString kExplanation =
    QStringLiteral("说明：\r\n天数：如30天交费一次，那么直接填写 30\r\n日期：如每月5号交费，那么直接填写 5");

// The non-client types are included so that a press on a window's title bar also counts as a click
// elsewhere.
bool isMouseButtonEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

// Walks up the parent chain starting with the object itself, so the tree's viewport counts as
// inside the picker. A null object is inside nothing.
bool isWithin(const QObject *object, const QWidget *ancestor)
{
    for (const QObject *o = object; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}
} // namespace

// Watches every mouse button of the program while the category tree is
// shown: one anywhere but in the tree (or on the focused box, whose own
// button toggles the tree) closes it.
class TypePickerWatcher : public QObject
{
public:
    // The editor is the parent as well as the target, so the watcher does not outlive the dialog
    // it points to.
    explicit TypePickerWatcher(CustomerDialog *editor) : QObject(editor), m_editor(editor) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event type is tested first because the events of the whole application pass through
        // here. Mouse events also reach the QWindow behind the widgets, which is not inside the
        // picker; without the isWidgetType test a click in the tree would close it.
        if (isMouseButtonEvent(event->type()) && watched->isWidgetType() && m_editor->m_typePicker->isVisible() &&
            !isWithin(watched, m_editor->m_typePicker)) {
            // A click on the focused box is left to toggleTypePicker. Hiding the tree here first
            // would make that toggle open it again.
            if (!isWithin(watched, m_editor->m_typeBox) || !m_editor->m_typeBox->hasFocus())
                m_editor->hideTypePicker();
        }
        // The event is only observed and goes on to its receiver, so the click that closes the
        // tree still does its normal work.
        return QObject::eventFilter(watched, event);
    }

private:
    CustomerDialog *m_editor;
};

CategoryBox::CategoryBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Keeps Enter from adding the typed text to the box as a list entry.
    setInsertPolicy(QComboBox::NoInsert);
}

void CategoryBox::showPopup()
{
    // The box has no list: its button opens the tree.
    emit dropDownClicked();
}

// No list was opened, so there is none to close.
void CategoryBox::hidePopup() {}

CustomerDialog::CustomerDialog(QWidget *parent)
    : BaseDataEditor(QStringLiteral("Form_AA_Company_Edit1"), Right::CustomersAdd, Right::CustomersModify, parent)
{
    setWindowTitle(QStringLiteral("客户资料"));

    auto edit = [this](const char *name, int maxLength = 50) {
        auto *e = new QLineEdit(panel());
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    m_codeEdit = edit("Edit6");
    m_codeEdit->setPlaceholderText(QStringLiteral("编号为空，系统默认编号"));
    m_nameEdit = edit("Edit1", 100);
    m_namecodeEdit = edit("Edit2", 100);
    m_typeBox = new CategoryBox(panel());
    m_typeBox->setObjectName(QStringLiteral("BoxType"));
    m_linkmanEdit = edit("Edit3");
    m_idcardEdit = edit("Edit31");
    m_phoneEdit = edit("Edit4", 100);
    m_adrEdit = edit("Edit5", 100);
    // The three arrays run in parallel: index i names the count, loss and price fields of line i +
    // 1, so index 0 belongs to 水费计数1, 水费损耗1 and 水费单价1.
    static const char *curNames[] = {"Edit11", "Edit9", "Edit13", "Edit16", "Edit19", "Edit22"};
    static const char *lostNames[] = {"Edit7", "Edit10", "Edit14", "Edit17", "Edit20", "Edit23"};
    static const char *priceNames[] = {"Edit8", "Edit12", "Edit15", "Edit18", "Edit21", "Edit24"};
    for (int i = 0; i < 6; ++i) {
        m_curQtyEdits[size_t(i)] = edit(curNames[i]);
        m_lostQtyEdits[size_t(i)] = edit(lostNames[i]);
        m_priceEdits[size_t(i)] = edit(priceNames[i]);
    }
    m_customQty1Edit = edit("Edit27");
    m_customPrice1Edit = edit("Edit28");
    m_customQty2Edit = edit("Edit29");
    m_customPrice2Edit = edit("Edit30");
    m_chargeTypeBox = new QComboBox(panel());
    m_chargeTypeBox->setObjectName(QStringLiteral("BoxChargetype"));
    m_chargeTypeBox->addItems(PaymentCycleNames());
    m_cycleDaysEdit = edit("Edit25");
    m_cycleDaysEdit->setPlaceholderText(QStringLiteral("天数"));
    m_nextDateEdit = new NullableDateEdit(panel());
    m_nextDateEdit->setObjectName(QStringLiteral("D_Date3"));
    m_remarkEdit = edit("Edit26");

    // Twelve rows of up to three labelled fields; 地址 and 备注 are wide.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(4);
    int row = 0, column = 0;
    // Each field uses one label column and one field column, and a wider field also covers the
    // columns of the places it takes. 地址 at place 1 with span 2 has its label in grid column 2 and
    // its field in columns 3 to 5; the place counter then reaches 3 and a new row begins. The
    // caption is kept as the key under which the label is found later.
    auto place = [&](const QString &caption, QWidget *field, int span = 1) {
        auto *label = new QLabel(caption + QStringLiteral("："), panel());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels.append({caption, label});
        grid->addWidget(label, row, column * 2);
        grid->addWidget(field, row, column * 2 + 1, 1, span * 2 - 1);
        column += span;
        if (column >= 3) {
            column = 0;
            ++row;
        }
    };
    place(QStringLiteral("客户户号"), m_codeEdit);
    place(QStringLiteral("户名"), m_nameEdit);
    place(QStringLiteral("助记码"), m_namecodeEdit);
    place(QStringLiteral("类别"), m_typeBox);
    place(QStringLiteral("联系人"), m_linkmanEdit);
    place(QStringLiteral("身份证号"), m_idcardEdit);
    place(QStringLiteral("联系电话"), m_phoneEdit);
    place(QStringLiteral("地址"), m_adrEdit, 2);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        place(QStringLiteral("水费计数") + n, m_curQtyEdits[size_t(i)]);
        place(QStringLiteral("水费损耗") + n, m_lostQtyEdits[size_t(i)]);
        place(QStringLiteral("水费单价") + n, m_priceEdits[size_t(i)]);
    }
    place(QStringLiteral("自定义实用1"), m_customQty1Edit);
    place(QStringLiteral("自定义单价1"), m_customPrice1Edit);
    place(QStringLiteral("自定义实用2"), m_customQty2Edit);
    place(QStringLiteral("自定义单价2"), m_customPrice2Edit);
    place(QStringLiteral("交费方式"), m_chargeTypeBox);
    place(QStringLiteral("天数/日期"), m_cycleDaysEdit);
    place(QStringLiteral("下次交费"), m_nextDateEdit);
    place(QStringLiteral("备注"), m_remarkEdit, 2);
    // Spare width goes to the field columns; the label columns get no stretch.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    // Relies on the caption having been placed above, as labelOf returns null for one it does not
    // know.
    labelOf(QStringLiteral("天数/日期"))->setStyleSheet(QStringLiteral("color: maroon;"));
    panelLayout()->addLayout(grid);
    auto *explanation = new QLabel(kExplanation, panel());
    explanation->setStyleSheet(QStringLiteral("color: maroon;"));
    panelLayout()->addWidget(explanation);
    panelLayout()->addStretch();

    m_typePicker = new CategoryPickerPopup(this);
    // Replaces the size and the background that the picker's constructor set. The tree gets 209,
    // which is 211 less the one-pixel line on each side. The picker is a child of the dialog and
    // not of the panel, so it can lie over the fields.
    m_typePicker->setFixedSize(211, 120);
    m_typePicker->m_tree->setFixedWidth(209);
    m_typePicker->m_tree->setStyleSheet(QString());
    m_watcher = new TypePickerWatcher(this);

    QList<QWidget *> order{m_codeEdit, m_nameEdit, m_namecodeEdit, m_typeBox, m_linkmanEdit, m_idcardEdit, m_phoneEdit, m_adrEdit};
    for (int i = 0; i < 6; ++i)
        order << m_curQtyEdits[size_t(i)] << m_lostQtyEdits[size_t(i)] << m_priceEdits[size_t(i)];
    order << m_customQty1Edit << m_customPrice1Edit << m_customQty2Edit << m_customPrice2Edit << m_chargeTypeBox
          << m_cycleDaysEdit << m_nextDateEdit << m_remarkEdit;
    setEnterOrder(order);
    setPinyinPair(m_nameEdit, m_namecodeEdit);
    m_linkmanEdit->installEventFilter(this);
    m_typeBox->installEventFilter(this);
    for (QLineEdit *e : numberEdits())
        e->installEventFilter(this);

    connect(m_typeBox, &CategoryBox::dropDownClicked, this, &CustomerDialog::toggleTypePicker);
    // textEdited reports typing only, not setEditText. That lets fillForm and pickCompanyType
    // write the box without resetting the id or opening the tree.
    connect(m_typeBox->lineEdit(), &QLineEdit::textEdited, this, [this] {
        // A typed category is no category until one is picked in the tree.
        m_currentTypeId = 0;
        showTypePicker();
    });
    connect(m_typePicker->m_tree, &QTreeWidget::itemDoubleClicked, this, &CustomerDialog::pickCompanyType);

    // Comes after the layout is filled, because sizeHint is taken from it. The dialog is at least
    // 724 by 448 and grows where the contents need more.
    setFixedSize(QSize(724, 448).expandedTo(sizeHint()));
}

CustomerDialog::~CustomerDialog()
{
    // The watcher reads members of this dialog, so it is detached before they are destroyed and
    // not only when the child objects are deleted.
    qApp->removeEventFilter(m_watcher);
}

// Pairs each number field with its default caption, which captionOf needs to name the field in a
// message. The list has 6 * 3 + 4 + 1 = 23 entries, and its order decides which of several bad
// fields is reported first.
QList<QPair<QLineEdit *, QString>> CustomerDialog::numberFields() const
{
    QList<QPair<QLineEdit *, QString>> fields;
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        fields.append({m_curQtyEdits[size_t(i)], QStringLiteral("水费计数") + n});
        fields.append({m_lostQtyEdits[size_t(i)], QStringLiteral("水费损耗") + n});
        fields.append({m_priceEdits[size_t(i)], QStringLiteral("水费单价") + n});
    }
    fields.append({m_customQty1Edit, QStringLiteral("自定义实用1")});
    fields.append({m_customPrice1Edit, QStringLiteral("自定义单价1")});
    fields.append({m_customQty2Edit, QStringLiteral("自定义实用2")});
    fields.append({m_customPrice2Edit, QStringLiteral("自定义单价2")});
    fields.append({m_cycleDaysEdit, QStringLiteral("天数/日期")});
    return fields;
}

QList<QLineEdit *> CustomerDialog::numberEdits() const
{
    QList<QLineEdit *> edits;
    for (const auto &field : numberFields())
        edits << field.first;
    return edits;
}

bool CustomerDialog::numbersReadable()
{
    // Stops at the first field that fails and hands it to refuseSave together with its caption.
    // Zero is accepted.
    for (const auto &[edit, defaultCaption] : numberFields()) {
        double value = 0;
        // The operator's text is never turned into a 0 behind the operator's back.
        if (!ParsePlainNumber(edit->text(), &value))
            return refuseSave(captionOf(defaultCaption) + QStringLiteral("请填写数字！"), edit);
        if (value < 0)
            return refuseSave(captionOf(defaultCaption) + QStringLiteral("不能小于0！"), edit);
    }
    return true;
}

// The second part of each pair is the default caption and the first its replacement. A stored pair
// of 姓名 and 户名 turns 户名 into 姓名; an empty replacement or a missing pair leaves the default.
QString CustomerDialog::captionOf(const QString &defaultCaption) const
{
    for (const auto &pair : m_captions)
        if (pair.second == defaultCaption)
            return pair.first.isEmpty() ? defaultCaption : pair.first;
    return defaultCaption;
}

QLabel *CustomerDialog::labelOf(const QString &defaultCaption) const
{
    for (const auto &pair : m_labels)
        if (pair.first == defaultCaption)
            return pair.second;
    return nullptr;
}

void CustomerDialog::readCaptions()
{
    m_captions.clear();
    try {
        const auto rows = ReadGridColumns(GridReader::CustomerEditor, gridname::CustomerList, sharedResources().ConfigQuery1);
        // A failed read leaves the default captions.
        if (rows)
            for (const GridColumnRow &r : *rows)
                m_captions.append({r.colcaption, r.defaultcaption});
    } catch (const std::exception &) {
        // The exception may come after some rows were added. Clearing them gives the default
        // captions throughout instead of a mixture.
        m_captions.clear();
    }
}

void CustomerDialog::showCaptions()
{
    // Looks up by the stored default caption and not by the label's present text, so showing the
    // dialog again still finds the right pair.
    for (const auto &pair : std::as_const(m_labels))
        pair.second->setText(captionOf(pair.first) + QStringLiteral("："));
}

void CustomerDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        readCaptions();
        showCaptions();
        // The flag keeps the result of the load, so a failed load is tried again at the next
        // showing and a successful one is not repeated.
        if (!m_treeLoaded) {
            m_typePicker->show();
            m_treeLoaded = LoadCategoryTree(*m_typePicker, kTypeTable, kTypeKey);
            m_typePicker->hide();
        }
    }
    BaseDataEditor::showEvent(event);
    placeTypePicker();
}

void CustomerDialog::resizeEvent(QResizeEvent *event)
{
    BaseDataEditor::resizeEvent(event);
    placeTypePicker();
}

void CustomerDialog::placeTypePicker()
{
    // The position is needed in dialog coordinates, as the dialog is the picker's parent. One
    // pixel less than the height lets the picker's top line overlap the lower edge of the box.
    const QPoint at = m_typeBox->mapTo(this, QPoint(0, m_typeBox->height() - 1));
    m_typePicker->move(at);
}

// Collects the form as it stands, with numbers and date still as text. The category goes in by id
// alone; companyTypeName is not filled, so text in the box without a picked id does not reach the
// record.
CompanyRecord CustomerDialog::shownRecord() const
{
    CompanyRecord r;
    r.companyId = m_companyId;
    r.tablecode = m_codeEdit->text();
    r.name = m_nameEdit->text();
    r.namecode = m_namecodeEdit->text();
    r.companyTypeId = m_currentTypeId;
    r.linkman = m_linkmanEdit->text();
    r.idcard = m_idcardEdit->text();
    r.phone = m_phoneEdit->text();
    r.adr = m_adrEdit->text();
    r.remark = m_remarkEdit->text();
    for (size_t i = 0; i < 6; ++i) {
        r.curQty[i] = m_curQtyEdits[i]->text();
        r.lostQty[i] = m_lostQtyEdits[i]->text();
        r.price[i] = m_priceEdits[i]->text();
    }
    r.customQty1 = m_customQty1Edit->text();
    r.customPrice1 = m_customPrice1Edit->text();
    r.customQty2 = m_customQty2Edit->text();
    r.customPrice2 = m_customPrice2Edit->text();
    r.chargeType = m_chargeTypeBox->currentIndex();
    r.cycleDays = m_cycleDaysEdit->text();
    r.nextDate = m_nextDateEdit->dateText();
    return r;
}

void CustomerDialog::fillForm(const CompanyRecord &r)
{
    m_codeEdit->setText(r.tablecode);
    m_nameEdit->setText(r.name);
    m_namecodeEdit->setText(r.namecode);
    m_typeBox->setEditText(r.companyTypeName);
    m_linkmanEdit->setText(r.linkman);
    m_idcardEdit->setText(r.idcard);
    m_phoneEdit->setText(r.phone);
    m_adrEdit->setText(r.adr);
    m_remarkEdit->setText(r.remark);
    for (size_t i = 0; i < 6; ++i) {
        m_curQtyEdits[i]->setText(r.curQty[i]);
        m_lostQtyEdits[i]->setText(r.lostQty[i]);
        m_priceEdits[i]->setText(r.price[i]);
    }
    m_customQty1Edit->setText(r.customQty1);
    m_customPrice1Edit->setText(r.customPrice1);
    m_customQty2Edit->setText(r.customQty2);
    m_customPrice2Edit->setText(r.customPrice2);
    // A charge type that PaymentCycleKindOf does not know is shown as the first entry.
    m_chargeTypeBox->setCurrentIndex(PaymentCycleKindOf(r.chargeType) ? r.chargeType : 0);
    m_cycleDaysEdit->setText(r.cycleDays);
    m_nextDateEdit->setDateText(r.nextDate);
    // Must go with the box text set above: with an id of 0 the text would be cleared when the box
    // loses focus.
    m_currentTypeId = r.companyTypeId;
}

// Gives nothing for an id of 0 or below, for a failed fetch and for an empty result. Only the
// failed fetch writes to why, so the caller can add the reason to its message.
std::optional<rpc::DataSet> CustomerDialog::readCustomer(int companyId, QString *why)
{
    if (companyId <= 0)
        return std::nullopt;
    auto fetched = FetchDataSet(0, QStringLiteral("v_aa_company a"), QStringLiteral("*"), kCustomerOrder, 1, CustomerKeyWhere(companyId));
    if (!fetched) {
        if (why)
            *why = fetched.message();
        return std::nullopt;
    }
    if (fetched->recordCount() == 0)
        return std::nullopt;
    return std::move(fetched).value();
}

// Show::Empty prepares a new customer with the preset category. Show::SelectedRow reads the
// owner's selected row into the form. After a save the form is left alone, and the row read back
// goes into the owner's list instead.
void CustomerDialog::showRecord(Show what)
{
    hideTypePicker();
    m_shownRow = selectedOwnerRow();
    if (what == Show::Empty) {
        CompanyRecord empty;
        empty.companyTypeId = m_presetTypeId;
        empty.companyTypeName = m_presetTypeName;
        fillForm(empty);
        // What the form holds in every field but the category compares as
        // empty: numbers 0, no date.
        m_loaded = CompanyRecord{};
        // The preset category counts as loaded, so an untouched new form does not differ in its
        // category.
        m_loaded.companyTypeId = m_presetTypeId;
        m_recordRead = true;
        focusFirst();
        return;
    }
    // Without a list or a selected row there is nothing to read, and the form and m_loaded stay as
    // they were.
    if (!m_ownerList || m_shownRow < 0) {
        focusFirst();
        return;
    }
    // Set before the read, so the id belongs to the selected row even when reading fails.
    m_companyId = CustomerRowId(*m_ownerList, m_shownRow, CustomerKey::CompanyId);
    QString why;
    const std::optional<rpc::DataSet> read = readCustomer(m_companyId, &why);
    if (!read) {
        if (what == Show::SavedRow) {
            // Saved, but not read back: the form holds what was saved.
            m_loaded = shownRecord();
        } else {
            // Nothing of the customer shown before stays under this row.
            fillForm(CompanyRecord{});
            m_loaded = CompanyRecord{};
            // Makes save refuse a modification: the update request is built against m_loaded,
            // which is empty here and says nothing about the stored customer.
            m_recordRead = false;
            prompts.showInfo(why.isEmpty() ? QStringLiteral("客户资料读取失败！") : QStringLiteral("客户资料读取失败：") + why);
        }
        focusFirst();
        return;
    }
    const rpc::DataSet &rows = *read;
    const CompanyRecord r = CompanyRecordFromRow(rows, 0);
    if (what == Show::SelectedRow)
        fillForm(r);
    else
        m_ownerList->rewriteRow(m_shownRow, rows);
    // From here on, changes are measured against what the server returned and not against what was
    // typed.
    m_loaded = r;
    // The path after a save does not go through fillForm, so the id is taken over here for both.
    m_currentTypeId = r.companyTypeId;
    m_recordRead = true;
    focusFirst();
}

bool CustomerDialog::hasChanges() const
{
    return CompanyRecordChanged(m_loaded, shownRecord());
}

QWidget *CustomerDialog::fieldOf(CustomerField field) const
{
    switch (field) {
    case CustomerField::Code:
        return m_codeEdit;
    case CustomerField::Name:
        return m_nameEdit;
    case CustomerField::CycleDays:
        break;
    }
    // Also answers for a value outside the enum, so that the function returns a field in any case.
    return m_cycleDaysEdit;
}

bool CustomerDialog::save(Mode mode)
{
    // A field the operator has not left yet follows the exit rule here.
    for (QLineEdit *e : numberEdits())
        e->setText(MeantNumberText(e->text()));
    // Taken after the normalising above, so the checks and the request work with the texts now
    // shown in the form.
    const CompanyRecord now = shownRecord();
    // The check names the field at fault along with its message, and fieldOf turns that into the
    // widget to focus.
    if (const auto stop = CheckCustomerSave(now, mode == Mode::Modify))
        return refuseSave(stop->message, fieldOf(stop->focus));
    if (!numbersReadable())
        return false;

    if (mode == Mode::Modify) {
        if (!m_recordRead)
            return refuseSave(QStringLiteral("客户资料未能读取，不能保存！"), m_codeEdit);
        // Uses the row remembered by showRecord and not the list's present selection, so the
        // update goes to the customer the form was filled from.
        if (m_ownerList && m_shownRow >= 0)
            m_companyId = CustomerRowId(*m_ownerList, m_shownRow, CustomerKey::CompanyId);
        const auto request = CustomerUpdateRequest(m_companyId, m_loaded, now);
        // No request means there is nothing to send, and the save counts as done.
        if (!request)
            return true;
        if (!saved(UpdateRow(*request), m_codeEdit))
            return false;
        return showUpdated([](int) {});
    }

    const WriteOutcome out = InsertNumberedRow(CustomerInsertRequest(now, Session().OperatorId));
    if (!saved(out, m_codeEdit))
        return false;
    m_companyId = out.newId;
    // Read back only when the owner has a list with columns to take the row. The list then shows
    // the customer as the view returns it, not the texts of the form.
    const std::optional<rpc::DataSet> read =
        m_ownerList && m_ownerList->hasColumns() ? readCustomer(m_companyId) : std::nullopt;
    if (read) {
        const rpc::DataSet &rows = *read;
        // The callback holds rows by reference, so it is valid only during this call.
        return showInserted([&](int row) { m_ownerList->rewriteRow(row, rows); });
    }
    // Stored, but not read back: the list goes without the new row.
    m_mode = Mode::Add;
    // The customer is already stored. Going on with an empty form keeps a second save from
    // inserting the same one again, and the result is true although reading back failed.
    showRecord(Show::Empty);
    return true;
}

// Copies whichever of the two is filled into the empty one. When both are filled or both are
// empty, nothing changes.
void CustomerDialog::fillNameAndLinkman()
{
    if (m_nameEdit->text().isEmpty() && !m_linkmanEdit->text().isEmpty())
        m_nameEdit->setText(m_linkmanEdit->text());
    else if (!m_nameEdit->text().isEmpty() && m_linkmanEdit->text().isEmpty())
        m_linkmanEdit->setText(m_nameEdit->text());
}

void CustomerDialog::toggleTypePicker()
{
    if (m_typePicker->isVisible())
        hideTypePicker();
    else
        showTypePicker();
    // Puts the cursor at the end with nothing selected, so that further typing extends the text
    // instead of replacing it.
    m_typeBox->lineEdit()->end(false);
}

void CustomerDialog::showTypePicker()
{
    // Each typed character leads here, so an open tree is left as it is.
    if (m_typePicker->isVisible())
        return;
    // Placed anew before it is shown, so the tree appears directly below the box.
    placeTypePicker();
    m_typePicker->raise();
    m_typePicker->show();
    // Any click elsewhere closes the tree again.
    qApp->installEventFilter(m_watcher);
}

void CustomerDialog::hideTypePicker()
{
    // Removing a filter that is not installed does nothing, so this may be called while the tree
    // is hidden, as showRecord does.
    qApp->removeEventFilter(m_watcher);
    m_typePicker->hide();
}

void CustomerDialog::pickCompanyType()
{
    // Without a current node the category stays as it was, and the tree still closes.
    if (QTreeWidgetItem *node = m_typePicker->m_tree->currentItem()) {
        const CompanyTypeNode n = CategoryNodeOf(node);
        // The root 全部 means no category.
        m_currentTypeId = n.id > 0 ? n.id : 0;
        // A node with id 12 gives the id 12 and its name; an id of 0 or below gives 0 and an empty
        // box.
        m_typeBox->setEditText(m_currentTypeId != 0 ? n.name : QString());
    }
    hideTypePicker();
    // The id has to be set before the focus leaves the box, because the rule for leaving it clears
    // the text while the id is 0.
    m_linkmanEdit->setFocus();
}

// Applies the rules for leaving a field and then passes the event to BaseDataEditor in every case.
// Text typed into the category box without a pick is cleared, so the box does not go on showing a
// category that would not be saved.
bool CustomerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_nameEdit || watched == m_linkmanEdit)
            fillNameAndLinkman();
        else if (watched == m_typeBox && m_currentTypeId == 0)
            m_typeBox->setEditText(QString());
        else if (auto *e = qobject_cast<QLineEdit *>(watched); e && numberEdits().contains(e))
            e->setText(MeantNumberText(e->text()));
    }
    return BaseDataEditor::eventFilter(watched, event);
}
