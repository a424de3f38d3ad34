/*
 * Shows the query conditions as check boxes with inputs and turns them into a WHERE text on
 * confirmation. The constructor builds the widgets into arrays indexed by condition number, and
 * setDefaults gives them their first state. conditions() reads the arrays back into a plain value,
 * from which confirm() composes m_resultWhere. The drop-down lists of the text conditions stay
 * empty until opened, when fillCombo reads their items.
 */
#include "AdvancedQueryDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace {

const char *const kRangeCaptions[] = {"开单日期", "审核日期", "作废日期"};
// Indexed by QueryTextCondition, as are m_textChecks and m_textInputs, so the order must follow
// that enum.
const char *const kTextCaptions[] = {"单据编号", "开单人", "审核人", "作废人", "户号",  "户名", "联系人",
                                     "地址",     "收款人", "业务部门", "收款方式", "主管", "会计"};

// A list read when it is first dropped down.
class FillOnDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override
    {
        // Runs before the base class opens the list, so items added here already show in this
        // popup.
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

bool IsPlainEdit(int condition)
{
    return condition == CondBillCode || condition == CondLinkman || condition == CondAddress;
}

} // namespace

AdvancedQueryDialog::AdvancedQueryDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_SS_GroupCondition"));
    setWindowTitle(QStringLiteral("高级查询"));
    // setWindowFlags replaces the whole set, so each title bar part wanted has to be named.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(556, 387);

    auto *outer = new QHBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    auto *grid = new QGridLayout(panel);
    outer->addWidget(panel, 1);

    // The date ranges on top, each over the whole width.
    int row = 0;
    for (int i = 0; i < QueryDateRangeCount; ++i, ++row) {
        m_rangeChecks[size_t(i)] = new QCheckBox(QString::fromUtf8(kRangeCaptions[i]), panel);
        m_fromEdits[size_t(i)] = new QDateEdit(panel);
        m_toEdits[size_t(i)] = new QDateEdit(panel);
        for (QDateEdit *d : {m_fromEdits[size_t(i)], m_toEdits[size_t(i)]}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        grid->addWidget(m_rangeChecks[size_t(i)], row, 0);
        grid->addWidget(m_fromEdits[size_t(i)], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("至"), panel), row, 2, Qt::AlignCenter);
        grid->addWidget(m_toEdits[size_t(i)], row, 3);
    }
    // The other conditions in two columns.
    for (int i = 0; i < QueryTextConditionCount; ++i) {
        m_textChecks[size_t(i)] = new QCheckBox(QString::fromUtf8(kTextCaptions[i]), panel);
        if (IsPlainEdit(i)) {
            m_textInputs[size_t(i)] = new QLineEdit(panel);
        } else {
            auto *box = new FillOnDropDownCombo(panel);
            // i is captured by value because the function runs after the loop has ended.
            box->beforePopup = [this, i] { fillCombo(QueryTextCondition(i)); };
            // Must come before setCompleter: the line edit made here brings its own completer,
            // which is then removed so that a typed fragment is not completed to a list entry.
            box->setEditable(true);
            // Enter must not add the typed text as an item, since fillCombo takes any item as a
            // sign that the list was read.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setCompleter(nullptr);
            box->setMaxVisibleItems(20);
            m_textInputs[size_t(i)] = box;
        }
        // Two conditions share a row, each with a check box and an input: i = 5 lands two rows
        // down in columns 2 and 3.
        const int r = row + i / 2;
        const int c = (i % 2) * 2;
        grid->addWidget(m_textChecks[size_t(i)], r, c);
        grid->addWidget(m_textInputs[size_t(i)], r, c + 1);
    }
    // Rounded up so that an odd count keeps its half-filled row: 13 conditions take 7 rows.
    row += (QueryTextConditionCount + 1) / 2;
    m_stateCheck = new QCheckBox(QStringLiteral("单据状态"), panel);
    m_stateBox = new QComboBox(panel);
    m_stateBox->addItems(AdvancedQueryStateCaptions());
    grid->addWidget(m_stateCheck, row, 0);
    grid->addWidget(m_stateBox, row, 1);

    auto *buttons = new QVBoxLayout;
    m_okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_cancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    outer->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, this, &AdvancedQueryDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it writes to the check boxes, date edits and state box built above.
    setDefaults();
}

void AdvancedQueryDialog::setDefaults()
{
    const AdvancedQueryConditions d = AdvancedQueryConditions::Defaults(QDate::currentDate());
    for (int i = 0; i < QueryDateRangeCount; ++i) {
        m_rangeChecks[size_t(i)]->setChecked(d.ranges[size_t(i)].ticked);
        m_fromEdits[size_t(i)]->setDate(d.ranges[size_t(i)].from);
        m_toEdits[size_t(i)]->setDate(d.ranges[size_t(i)].to);
    }
    // Only the ticks are cleared; the text inputs are not touched.
    for (QCheckBox *box : m_textChecks)
        box->setChecked(false);
    m_stateCheck->setChecked(d.stateTicked);
    m_stateBox->setCurrentIndex(d.state);
}

QComboBox *AdvancedQueryDialog::combo(QueryTextCondition condition) const
{
    // Null for the plain edits. The cast also fits FillOnDropDownCombo, which derives from
    // QComboBox.
    return qobject_cast<QComboBox *>(m_textInputs[size_t(condition)]);
}

QString AdvancedQueryDialog::inputText(QueryTextCondition condition) const
{
    if (QComboBox *box = combo(condition))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(m_textInputs[size_t(condition)]))
        return edit->text();
    return {};
}

AdvancedQueryConditions AdvancedQueryDialog::conditions() const
{
    AdvancedQueryConditions c;
    for (int i = 0; i < QueryDateRangeCount; ++i) {
        c.ranges[size_t(i)].ticked = m_rangeChecks[size_t(i)]->isChecked();
        c.ranges[size_t(i)].from = m_fromEdits[size_t(i)]->date();
        c.ranges[size_t(i)].to = m_toEdits[size_t(i)]->date();
    }
    for (int i = 0; i < QueryTextConditionCount; ++i) {
        // Texts are copied ticked or not; the tick travels along for ComposeAdvancedQueryWhere.
        c.texts[size_t(i)].ticked = m_textChecks[size_t(i)]->isChecked();
        c.texts[size_t(i)].text = inputText(QueryTextCondition(i));
    }
    c.stateTicked = m_stateCheck->isChecked();
    c.state = m_stateBox->currentIndex();
    return c;
}

void AdvancedQueryDialog::fillCombo(QueryTextCondition condition)
{
    QComboBox *box = combo(condition);
    // A successful read without items leaves the count at 0, so the next opening reads again.
    if (!box || box->count() > 0)
        return;
    const std::optional<ConditionSource> source = SourceOf(condition);
    if (!source)
        return;
    const std::optional<QStringList> items = ReadConditionItems(*source);
    if (!items)
        return;
    // Filling must not replace what the operator typed already.
    const QString typed = box->currentText();
    // Adding to an empty combo selects its first item and overwrites the edit text. Index -1 drops
    // the selection but clears the text, so the typed text is put back last.
    box->addItems(*items);
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

void AdvancedQueryDialog::confirm()
{
    // Stored before accept() closes the dialog, so the text is ready once exec() returns.
    m_resultWhere = ComposeAdvancedQueryWhere(conditions());
    accept();
}
