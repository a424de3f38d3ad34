#include "SmsSettingsDialog.h"

#include "admin/SmsConfig.h"
#include "core/SessionState.h"
#include "core/ui/MessageBoxes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel *hint(const QString &text, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    l->setWordWrap(true);
    return l;
}

QPlainTextEdit *helpTab(const QString &text)
{
    auto *e = new QPlainTextEdit(text);
    e->setReadOnly(true);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setStyleSheet(QStringLiteral("color: #808000; font-weight: bold"));
    return e;
}

void select(QComboBox *box, int number)
{
    // A stored value without its item leaves the list without a selection.
    box->setCurrentIndex(box->findData(number));
}

} // namespace

SmsSettingsDialog::SmsSettingsDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form_SM_Config"));
    setWindowTitle(QStringLiteral("短信参数设置(使用此功能需要向软件供应商购买短信账号并充值)"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(613, 493);

    PageControl1 = new QTabWidget(this);
    auto *settings = new QWidget;
    PageControl1->addTab(settings, QStringLiteral("参数设置"));

    auto *account = new QGroupBox(QStringLiteral("短信自动发送方式及短信账号和密码"), settings);
    auto *grid = new QGridLayout(account);
    BoxSendType = new QComboBox(account);
    BoxDefaulttemplet = new QComboBox(account);
    for (QComboBox *box : {BoxSendType, BoxDefaulttemplet}) {
        box->setEditable(false);
        box->setMaxVisibleItems(20);
    }
    Edit3 = new QLineEdit(account);
    MaskEdit2 = new QLineEdit(account);
    MaskEdit2->setEchoMode(QLineEdit::Password);
    for (QLineEdit *e : {Edit3, MaskEdit2})
        e->setMaxLength(50);
    grid->addWidget(new QLabel(QStringLiteral("发送方式："), account), 0, 0);
    grid->addWidget(BoxSendType, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("默认格式："), account), 0, 2);
    grid->addWidget(BoxDefaulttemplet, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("账号："), account), 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码："), account), 1, 2);
    grid->addWidget(MaskEdit2, 1, 3);

    auto *templates = new QGroupBox(QStringLiteral("短信模板"), settings);
    PageControl2 = new QTabWidget(templates);
    const char *names[] = {"格式1", "格式2", "格式3", "明细格式", "交费提醒1", "交费提醒2"};
    for (int i = 0; i < 6; ++i) {
        Memos[std::size_t(i)] = new QPlainTextEdit;
        Memos[std::size_t(i)]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        PageControl2->addTab(Memos[std::size_t(i)], QString::fromUtf8(names[i]));
    }
    PageControl2->addTab(helpTab(QStringLiteral("<客户户号> <户名> <联系人> <联系电话> <地址> <主管> <会计>\n"
                                                "<收款人> <收款方式> <业务部门> <总金额> <大写金额> <备注>\n"
                                                "<开单日期> <单据编号>\n"
                                                "<水费1> <水费2> <水费3> <水费4> <水费5> <水费6>\n"
                                                "<自定义费用1> <自定义费用2>\n"
                                                "<收费明细>")),
                         QStringLiteral("单据变量"));
    PageControl2->addTab(helpTab(QStringLiteral("<项目> <上月计数> <本月计数> <损耗> <实用> <单价> <金额> <备注>")),
                         QStringLiteral("明细变量"));
    PageControl2->addTab(helpTab(QStringLiteral("<客户户号> <户名> <联系人> <联系电话> <地址> <天数/日期>\n"
                                                "<最新交费> <下次交费> <备注>")),
                         QStringLiteral("提醒变量"));
    Edit1 = new QLineEdit(templates);
    Edit2 = new QLineEdit(templates);
    for (QLineEdit *e : {Edit1, Edit2})
        e->setMaxLength(50);
    auto *t = new QGridLayout(templates);
    t->addWidget(new QLabel(QStringLiteral("短信格式："), templates), 0, 0, Qt::AlignTop);
    t->addWidget(PageControl2, 0, 1, 1, 2);
    t->addWidget(hint(QStringLiteral("<>中的内容是系统变量，调用相关的格式后将自动替换单据中的内容。"), Qt::gray, templates), 1, 1, 1, 2);
    t->addWidget(new QLabel(QStringLiteral("公司简称："), templates), 2, 0);
    t->addWidget(Edit1, 2, 1);
    t->addWidget(hint(QStringLiteral("对应短信格式中【公司简称】变量。"), Qt::gray, templates), 2, 2);
    t->addWidget(new QLabel(QStringLiteral("短信签名："), templates), 3, 0);
    t->addWidget(Edit2, 3, 1);
    t->addWidget(hint(QStringLiteral("发送短信时自动在短信末尾加上签名。如【澜栎软件】"), Qt::gray, templates), 3, 2);
    t->addWidget(hint(QStringLiteral("提示：超过70个字符系统将按67个字符/条计费。发送时间为早8点-晚20点！"), Qt::red, templates), 4, 0, 1, 3);

    auto *sl = new QVBoxLayout(settings);
    sl->addWidget(account);
    sl->addWidget(templates, 1);

    auto *disclaimer = new QPlainTextEdit;
    disclaimer->setReadOnly(true);
    disclaimer->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 19px"));
    disclaimer->setPlainText(QStringLiteral("绝不允许使用本软件发送淫秽、色情、暴力、反动以及其他违法违规\n"
                                            "的信息，如有上述行为的，我司不承担任何法律责任，但会配合网监\n"
                                            "部门调查短信服务器自动记录的全部短信记录，且短信网关也会进行\n"
                                            "过滤记录，并锁定账号，严重的会追究法律责任。"));
    PageControl1->addTab(disclaimer, QStringLiteral("免责声明"));

    BitBtn4 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn1 = new QPushButton(QStringLiteral("退出(&C)"), this);
    for (QPushButton *b : {BitBtn4, BitBtn1}) {
        b->setAutoDefault(false);
        b->setFixedSize(100, 30);
    }
    connect(BitBtn4, &QPushButton::clicked, this, &SmsSettingsDialog::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(BitBtn4);
    bar->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bar);

    for (QWidget *w : std::initializer_list<QWidget *>{BoxSendType, BoxDefaulttemplet, Edit3, MaskEdit2, Edit1, Edit2})
        w->installEventFilter(this);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SmsSettingsDialog::tell(const QString &text)
{
    if (info)
        info(text);
    else
        ShowInfo(text);
}

void SmsSettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void SmsSettingsDialog::FormShow()
{
    BoxSendType->clear();
    BoxSendType->addItem(QStringLiteral("不发送"), 0);
    BoxSendType->addItem(QStringLiteral("单据保存后自动发送短信通知"), 1);
    BoxSendType->addItem(QStringLiteral("单据打印后自动发送短信通知"), 2);
    BoxDefaulttemplet->clear();
    BoxDefaulttemplet->addItem(QStringLiteral("格式1"), 0);
    BoxDefaulttemplet->addItem(QStringLiteral("格式2"), 1);
    BoxDefaulttemplet->addItem(QStringLiteral("格式3"), 2);
    BoxSendType->setCurrentIndex(-1);
    BoxDefaulttemplet->setCurrentIndex(-1);

    if (const std::optional<SmsConfigRow> row = LoadSmsConfig()) {
        select(BoxSendType, row->sendtype);
        select(BoxDefaulttemplet, row->defaulttemplet);
        Edit3->setText(row->webname);
        MaskEdit2->setText(row->webpwd);
        for (int i = 0; i < 6; ++i)
            Memos[std::size_t(i)]->setPlainText(row->templates[std::size_t(i)]);
        Edit1->setText(row->companyname);
        Edit2->setText(row->signature);
        LoadedId = row->smsconfigid;
    }
    Edit3->setFocus();
    Edit3->end(false);
}

void SmsSettingsDialog::BitBtn4Click()
{
    // Without a loaded row there is nothing to write to, and without a
    // chosen mode nothing to write: refused rather than saving a guess.
    if (LoadedId <= 0) {
        tell(QStringLiteral("未能读取短信参数，不能保存！请关闭后重新打开。"));
        return;
    }
    if (BoxSendType->currentIndex() < 0 || BoxDefaulttemplet->currentIndex() < 0) {
        tell(BoxSendType->currentIndex() < 0 ? QStringLiteral("请选择发送方式！") : QStringLiteral("请选择默认格式！"));
        (BoxSendType->currentIndex() < 0 ? BoxSendType : BoxDefaulttemplet)->setFocus();
        return;
    }
    SmsConfigRow row;
    row.smsconfigid = LoadedId;
    row.sendtype = BoxSendType->currentData().toInt();
    row.defaulttemplet = BoxDefaulttemplet->currentData().toInt();
    row.webname = Edit3->text();
    row.webpwd = MaskEdit2->text();
    for (int i = 0; i < 6; ++i)
        row.templates[std::size_t(i)] = Memos[std::size_t(i)]->toPlainText();
    row.companyname = Edit1->text();
    row.signature = Edit2->text();

    const SmsConfigSaveOutcome out = SaveSmsConfig(row);
    if (!out.saved) {
        tell(out.message);
        Edit3->setFocus();
        return;
    }
    ApplySmsConfig(Session(), row);
    SettingsSaved = 1;
    accept();
}

bool SmsSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks the inputs in their order and ends on 保存(&S).
            const QList<QWidget *> order{BoxSendType, BoxDefaulttemplet, Edit3, MaskEdit2, Edit1, Edit2, BitBtn4};
            const qsizetype at = order.indexOf(static_cast<QWidget *>(watched));
            if (at >= 0 && at + 1 < order.size()) {
                order[at + 1]->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
