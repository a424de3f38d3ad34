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
    for (int i = 0; i < GroupDateRangeCount; ++i, ++row) {
        rangeBoxes[size_t(i)] = new QCheckBox(QString::fromUtf8(kRangeCaptions[i]), panel);
        fromPickers[size_t(i)] = new QDateEdit(panel);
        toPickers[size_t(i)] = new QDateEdit(panel);
        for (QDateEdit *d : {fromPickers[size_t(i)], toPickers[size_t(i)]}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        grid->addWidget(rangeBoxes[size_t(i)], row, 0);
        grid->addWidget(fromPickers[size_t(i)], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("至"), panel), row, 2, Qt::AlignCenter);
        grid->addWidget(toPickers[size_t(i)], row, 3);
    }
    // The other conditions in two columns.
    for (int i = 0; i < GroupTextConditionCount; ++i) {
        textBoxes[size_t(i)] = new QCheckBox(QString::fromUtf8(kTextCaptions[i]), panel);
        if (IsPlainEdit(i)) {
            inputs[size_t(i)] = new QLineEdit(panel);
        } else {
            auto *box = new FillOnDropDownCombo(panel);
            box->beforePopup = [this, i] { FillCombo(GroupTextCondition(i)); };
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->setCompleter(nullptr);
            box->setMaxVisibleItems(20);
            inputs[size_t(i)] = box;
        }
        const int r = row + i / 2;
        const int c = (i % 2) * 2;
        grid->addWidget(textBoxes[size_t(i)], r, c);
        grid->addWidget(inputs[size_t(i)], r, c + 1);
    }
    row += (GroupTextConditionCount + 1) / 2;
    StateBox = new QCheckBox(QStringLiteral("单据状态"), panel);
    ComboBox1 = new QComboBox(panel);
    ComboBox1->addItems(GroupStateCaptions());
    grid->addWidget(StateBox, row, 0);
    grid->addWidget(ComboBox1, row, 1);

    auto *buttons = new QVBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("确定(&O)"), this);
    CancelButton = new QPushButton(QStringLiteral("取消(&C)"), this);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    outer->addLayout(buttons);
    connect(BitBtn2, &QPushButton::clicked, this, &AdvancedQueryDialog::Confirm);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    setDefaults();
}

void AdvancedQueryDialog::setDefaults()
{
    const GroupConditions d = GroupConditions::Defaults(QDate::currentDate());
    for (int i = 0; i < GroupDateRangeCount; ++i) {
        rangeBoxes[size_t(i)]->setChecked(d.ranges[size_t(i)].ticked);
        fromPickers[size_t(i)]->setDate(d.ranges[size_t(i)].from);
        toPickers[size_t(i)]->setDate(d.ranges[size_t(i)].to);
    }
    for (QCheckBox *box : textBoxes)
        box->setChecked(false);
    StateBox->setChecked(d.stateTicked);
    ComboBox1->setCurrentIndex(d.state);
}

QComboBox *AdvancedQueryDialog::combo(GroupTextCondition condition) const
{
    return qobject_cast<QComboBox *>(inputs[size_t(condition)]);
}

QString AdvancedQueryDialog::inputText(GroupTextCondition condition) const
{
    if (QComboBox *box = combo(condition))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(inputs[size_t(condition)]))
        return edit->text();
    return {};
}

GroupConditions AdvancedQueryDialog::conditions() const
{
    GroupConditions c;
    for (int i = 0; i < GroupDateRangeCount; ++i) {
        c.ranges[size_t(i)].ticked = rangeBoxes[size_t(i)]->isChecked();
        c.ranges[size_t(i)].from = fromPickers[size_t(i)]->date();
        c.ranges[size_t(i)].to = toPickers[size_t(i)]->date();
    }
    for (int i = 0; i < GroupTextConditionCount; ++i) {
        c.texts[size_t(i)].ticked = textBoxes[size_t(i)]->isChecked();
        c.texts[size_t(i)].text = inputText(GroupTextCondition(i));
    }
    c.stateTicked = StateBox->isChecked();
    c.state = ComboBox1->currentIndex();
    return c;
}

void AdvancedQueryDialog::FillCombo(GroupTextCondition condition)
{
    QComboBox *box = combo(condition);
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
    box->addItems(*items);
    box->setCurrentIndex(-1);
    box->setEditText(typed);
}

void AdvancedQueryDialog::Confirm()
{
    ResultWhere = ComposeGroupWhere(conditions());
    accept();
}
