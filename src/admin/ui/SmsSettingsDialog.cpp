/*
 * Edits one stored row of SMS settings in a two-tab form. The constructor builds empty widgets and
 * leaves reading to the first show, when loadSettings fills the two lists, then the fields, and
 * keeps the row's id. saveSettings needs that id: it builds a whole row from the widgets, hands it
 * to SaveSmsConfig, and after a success copies it into the session and closes with accept(). The
 * template editors and the row's templates share one index, so their order must stay the same in
 * both directions. An event filter on the inputs turns Enter into a step to the next one.
 */
#include "SmsSettingsDialog.h"

#include "admin/SmsConfig.h"
#include "admin/SmsQueue.h"
#include "admin/SmsTemplates.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"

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
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The colour goes into the style sheet by its hex name, so Qt::red becomes "color: #ff0000". Word
// wrap lets a long hint grow downwards instead of forcing the fixed-size dialog's columns wider.
QLabel *hint(const QString &text, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    l->setWordWrap(true);
    return l;
}

// Built without a parent, because QTabWidget::addTab takes the page over. Read-only text can still
// be selected, so a variable name can be copied from here into a template.
QPlainTextEdit *helpTab(const QString &text)
{
    auto *e = new QPlainTextEdit(text);
    e->setReadOnly(true);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setStyleSheet(QStringLiteral("color: #808000; font-weight: bold"));
    return e;
}

// Tabs as narrow as their captions allow, so that the six templates and the
// three help tabs all fit beside 短信格式： without scroll arrows.
class CompactTabStyle : public QProxyStyle
{
public:
    // Replaces one metric, the horizontal padding a tab adds to its caption, and passes the rest
    // on to the underlying style, so the tabs keep the desktop's look.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 8;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Looks the number up in the item data, not by position, so stored numbers need not follow the
// order of the list. The -1 that findData gives for no match goes straight into setCurrentIndex
// and clears the choice; saveSettings then refuses until the user picks one.
void select(QComboBox *box, int number)
{
    // A stored value without its item leaves the list without a selection.
    box->setCurrentIndex(box->findData(number));
}

} // namespace

// CustomizeWindowHint switches off the default title bar set, so the window gets just the hints
// listed here. Pages and editors made without a parent get one when they are added to their tab
// widget.
SmsSettingsDialog::SmsSettingsDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form_SM_Config"));
    setWindowTitle(QStringLiteral("短信参数设置(使用此功能需要向软件供应商购买短信账号并充值)"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(613, 493);

    m_pages = new QTabWidget(this);
    auto *settings = new QWidget;
    m_pages->addTab(settings, QStringLiteral("参数设置"));

    auto *account = new QGroupBox(QStringLiteral("短信自动发送方式及短信账号和密码"), settings);
    auto *grid = new QGridLayout(account);
    m_sendModeBox = new QComboBox(account);
    m_defaultTemplateBox = new QComboBox(account);
    for (QComboBox *box : {m_sendModeBox, m_defaultTemplateBox}) {
        box->setEditable(false);
        box->setMaxVisibleItems(20);
    }
    m_accountEdit = new QLineEdit(account);
    m_passwordEdit = new QLineEdit(account);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // setMaxLength applies to text put in by setText as well as to typing, so it also bounds what
    // loadSettings shows.
    for (QLineEdit *e : {m_accountEdit, m_passwordEdit})
        e->setMaxLength(50);
    grid->addWidget(new QLabel(QStringLiteral("发送方式："), account), 0, 0);
    grid->addWidget(m_sendModeBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("默认格式："), account), 0, 2);
    grid->addWidget(m_defaultTemplateBox, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("账号："), account), 1, 0);
    grid->addWidget(m_accountEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("密码："), account), 1, 2);
    grid->addWidget(m_passwordEdit, 1, 3);

    auto *templates = new QGroupBox(QStringLiteral("短信模板"), settings);
    m_templatePages = new QTabWidget(templates);
    auto *compact = new CompactTabStyle;
    // QWidget::setStyle does not take ownership. The tab widget as parent keeps the style alive
    // while the tab bar uses it and frees it afterwards.
    compact->setParent(m_templatePages);
    m_templatePages->tabBar()->setStyle(compact);
    const char *names[] = {"格式1", "格式2", "格式3", "明细格式", "交费提醒1", "交费提醒2"};
    // The position i is the template's identity: tab i, editor i and templates[i] of the row
    // belong together. Reordering the captions alone would show a template under the wrong name.
    for (int i = 0; i < 6; ++i) {
        m_templateEdits[std::size_t(i)] = new QPlainTextEdit;
        m_templateEdits[std::size_t(i)]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_templatePages->addTab(m_templateEdits[std::size_t(i)], QString::fromUtf8(names[i]));
    }
    // The help tabs come after the six editors and are not kept in m_templateEdits, so loading and
    // saving pass them by.
    m_templatePages->addTab(helpTab(QStringLiteral("<客户户号> <户名> <联系人> <联系电话> <地址> <主管> <会计>\n"
                                                "<收款人> <收款方式> <业务部门> <总金额> <大写金额> <备注>\n"
                                                "<开单日期> <单据编号>\n"
                                                "<水费1> <水费2> <水费3> <水费4> <水费5> <水费6>\n"
                                                "<自定义费用1> <自定义费用2>\n"
                                                "<收费明细>")),
                         QStringLiteral("单据变量"));
    m_templatePages->addTab(helpTab(QStringLiteral("<项目> <上月计数> <本月计数> <损耗> <实用> <单价> <金额> <备注>")),
                         QStringLiteral("明细变量"));
    m_templatePages->addTab(helpTab(QStringLiteral("<客户户号> <户名> <联系人> <联系电话> <地址> <天数/日期>\n"
                                                "<最新交费> <下次交费> <备注>")),
                         QStringLiteral("提醒变量"));
    m_companyNameEdit = new QLineEdit(templates);
    m_signatureEdit = new QLineEdit(templates);
    for (QLineEdit *e : {m_companyNameEdit, m_signatureEdit})
        e->setMaxLength(50);
    auto *t = new QGridLayout(templates);
    t->setContentsMargins(6, 6, 6, 6);
    t->addWidget(new QLabel(QStringLiteral("短信格式："), templates), 0, 0, Qt::AlignTop);
    t->addWidget(m_templatePages, 0, 1, 1, 2);
    t->addWidget(hint(QStringLiteral("<>中的内容是系统变量，调用相关的格式后将自动替换单据中的内容。"), Qt::gray, templates), 1, 1, 1, 2);
    t->addWidget(new QLabel(QStringLiteral("公司简称："), templates), 2, 0);
    t->addWidget(m_companyNameEdit, 2, 1);
    t->addWidget(hint(QStringLiteral("对应短信格式中【公司简称】变量。"), Qt::gray, templates), 2, 2);
    t->addWidget(new QLabel(QStringLiteral("短信签名："), templates), 3, 0);
    t->addWidget(m_signatureEdit, 3, 1);
    t->addWidget(hint(QStringLiteral("发送短信时自动在短信末尾加上签名。如【澜栎软件】"), Qt::gray, templates), 3, 2);
    // Information for the user only: this dialog neither counts characters nor checks the hour. By
    // the stated rule a text of 100 characters is charged as two messages, 67 and 33.
    t->addWidget(hint(QStringLiteral("提示：超过70个字符系统将按67个字符/条计费。发送时间为早8点-晚20点！"), Qt::red, templates), 4, 0, 1, 3);

    auto *sl = new QVBoxLayout(settings);
    sl->setContentsMargins(6, 6, 6, 6);
    sl->addWidget(account);
    // The stretch of 1 gives the spare height to the templates; the account group keeps its
    // natural height.
    sl->addWidget(templates, 1);

    auto *disclaimer = new QPlainTextEdit;
    disclaimer->setReadOnly(true);
    disclaimer->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 19px"));
    disclaimer->setPlainText(QStringLiteral("绝不允许使用本软件发送淫秽、色情、暴力、反动以及其他违法违规\n"
                                            "的信息，如有上述行为的，我司不承担任何法律责任，但会配合网监\n"
                                            "部门调查短信服务器自动记录的全部短信记录，且短信网关也会进行\n"
                                            "过滤记录，并锁定账号，严重的会追究法律责任。"));
    m_pages->addTab(disclaimer, QStringLiteral("免责声明"));

    m_saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    for (QPushButton *b : {m_saveButton, m_exitButton}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an input
        // could then press one. Switched off, Enter is left to eventFilter.
        b->setAutoDefault(false);
        b->setFixedSize(100, 30);
    }
    connect(m_saveButton, &QPushButton::clicked, this, &SmsSettingsDialog::saveSettings);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(m_saveButton);
    bar->addWidget(m_exitButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bar);

    // The same six inputs, in the same order, stand in eventFilter's list; an input added to one
    // must be added to the other. The element type is spelled out because the pointers are of
    // different classes and could not be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{m_sendModeBox, m_defaultTemplateBox, m_accountEdit, m_passwordEdit, m_companyNameEdit, m_signatureEdit})
        w->installEventFilter(this);

    // Centres the fixed-size dialog in the area left free by the taskbar. With 1920 x 1040 free
    // from 0,0 the centres are 959,519 and 306,246, so the dialog moves to 653,273.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RunOnFirstShow(this, [this] { loadSettings(); });
}

// The lists are filled before the row is applied, since select can only find items that exist.
// Without a row the fields are left untouched and a first load leaves m_loadedId at 0, which makes
// saveSettings refuse.
void SmsSettingsDialog::loadSettings()
{
    m_sendModeBox->clear();
    // The second argument is the number that is stored; saveSettings reads it back through
    // currentData.
    m_sendModeBox->addItem(QStringLiteral("不发送"), 0);
    m_sendModeBox->addItem(QStringLiteral("单据保存后自动发送短信通知"), int(SmsSource::AfterBillSave));
    m_sendModeBox->addItem(QStringLiteral("单据打印后自动发送短信通知"), int(SmsSource::AfterBillPrint));
    m_defaultTemplateBox->clear();
    m_defaultTemplateBox->addItem(QStringLiteral("格式1"), int(SmsTemplateBill1));
    m_defaultTemplateBox->addItem(QStringLiteral("格式2"), int(SmsTemplateBill2));
    m_defaultTemplateBox->addItem(QStringLiteral("格式3"), int(SmsTemplateBill3));
    // Adding the first item to an empty combo box selects it. Clearing that keeps a missing row
    // from looking like a stored 不发送 or 格式1.
    m_sendModeBox->setCurrentIndex(-1);
    m_defaultTemplateBox->setCurrentIndex(-1);

    if (const std::optional<SmsConfigRow> row = LoadSmsConfig()) {
        select(m_sendModeBox, row->sendType);
        select(m_defaultTemplateBox, row->defaultTemplate);
        m_accountEdit->setText(row->gatewayAccount);
        m_passwordEdit->setText(row->gatewayPassword);
        for (int i = 0; i < 6; ++i)
            m_templateEdits[std::size_t(i)]->setPlainText(row->templates[std::size_t(i)]);
        m_companyNameEdit->setText(row->companyName);
        m_signatureEdit->setText(row->signature);
        m_loadedId = row->id;
    }
    // The cursor goes behind the loaded account with nothing selected, so typing adds to it rather
    // than replacing it.
    m_accountEdit->setFocus();
    m_accountEdit->end(false);
}

// Works in three steps: refuse what cannot be saved, collect the row, write it. Each early return
// leaves the dialog open with the entries as typed.
void SmsSettingsDialog::saveSettings()
{
    // Without a loaded row there is nothing to write to, and without a
    // chosen mode nothing to write: refused rather than saving a guess.
    if (m_loadedId <= 0) {
        prompts.showInfo(QStringLiteral("未能读取短信参数，不能保存！请关闭后重新打开。"));
        return;
    }
    if (m_sendModeBox->currentIndex() < 0 || m_defaultTemplateBox->currentIndex() < 0) {
        // Message and focus are chosen by the same test. If both lists lack a choice, the send
        // mode is asked for first and the template on the next attempt.
        prompts.showInfo(m_sendModeBox->currentIndex() < 0 ? QStringLiteral("请选择发送方式！") : QStringLiteral("请选择默认格式！"));
        (m_sendModeBox->currentIndex() < 0 ? m_sendModeBox : m_defaultTemplateBox)->setFocus();
        return;
    }
    // The row starts from its defaults, not from the loaded one. A field added to SmsConfigRow has
    // to be filled here too, or a save sends its default.
    SmsConfigRow row;
    row.id = m_loadedId;
    row.sendType = m_sendModeBox->currentData().toInt();
    row.defaultTemplate = m_defaultTemplateBox->currentData().toInt();
    row.gatewayAccount = m_accountEdit->text();
    row.gatewayPassword = m_passwordEdit->text();
    for (int i = 0; i < 6; ++i)
        row.templates[std::size_t(i)] = m_templateEdits[std::size_t(i)]->toPlainText();
    row.companyName = m_companyNameEdit->text();
    row.signature = m_signatureEdit->text();

    const SmsConfigSaveOutcome out = SaveSmsConfig(row);
    if (!out.saved) {
        prompts.showInfo(out.message);
        m_accountEdit->setFocus();
        return;
    }
    // The session is changed only after the write succeeded, so a failed save leaves the running
    // program on its former settings. Both this and the flag come before accept(), which lets a
    // modal caller continue.
    ApplySmsConfig(Session(), row);
    m_settingsSaved = true;
    accept();
}

// Returning true swallows the key, so the input itself does not see the Enter. From the account
// (position 2) the focus moves to the password (3), and from the signature (5) to the save button
// (6).
bool SmsSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks the inputs in their order and ends on 保存(&S).
            const QList<QWidget *> order{m_sendModeBox, m_defaultTemplateBox, m_accountEdit, m_passwordEdit, m_companyNameEdit, m_signatureEdit, m_saveButton};
            // indexOf gives -1 for a widget outside the list, and the second half of the test
            // below keeps the last entry from reaching past the end. In both cases the key goes on
            // to QDialog.
            const qsizetype at = order.indexOf(static_cast<QWidget *>(watched));
            if (at >= 0 && at + 1 < order.size()) {
                order[at + 1]->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
