/*
 * Collects receivers and one text in two edit boxes and hands them to the SMS queue as rows. The
 * boxes are the only store: customer picks, a text file, templates and phrases all write into
 * them, and sending reads them back, so the operator can edit whatever was imported. The mode
 * fixed at construction decides whether templates are expanded with a bill's data, which source
 * the queue is told and whether a successful send closes the dialog. Lookups that fill the boxes
 * wait for the first show.
 */
#include "SmsSendDialog.h"

#include "core/ErrorLog.h"

#include "admin/MobileNumber.h"
#include "admin/SmsExpansion.h"
#include "admin/SmsQueue.h"
#include "admin/SmsReceivers.h"
#include "admin/SmsTemplates.h"
#include "admin/SmsTextFile.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SessionState.h"
#include "core/ui/FirstShow.h"
#include "core/ui/MainMenuCommands.h"
#include "core/ui/MessageBoxes.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QPushButton *flatGreenButton(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("color: green; font-weight: bold"));
    // In a QDialog a push button is an auto-default button unless told otherwise, and Enter could
    // then press it.
    b->setAutoDefault(false);
    return b;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #808080"));
    return l;
}

QPlainTextEdit *textBox(QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wrapping is for display only: toPlainText returns no breaks for wrapped lines, so a long
    // receiver line stays one line.
    e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    e->setFixedSize(715, 128);
    return e;
}

} // namespace

// A sale id counts in OneBill alone; in the other mode it becomes 0 whatever the caller passed,
// and SplitReceivers later gets that 0.
SmsSendDialog::SmsSendDialog(Mode mode, int saleId, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_mode(mode), m_saleId(mode == Mode::OneBill ? saleId : 0)
{
    setObjectName(QStringLiteral("Form_SM_Send1"));
    setWindowTitle(Title());
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setFixedSize(829, 468);

    auto *receivers = new QGroupBox(QStringLiteral("接收手机号码和联系人"), this);
    m_receiversEdit = textBox(receivers);
    m_importCustomersButton = flatGreenButton(QStringLiteral("导入客户"), receivers);
    m_importFileButton = flatGreenButton(QStringLiteral("导入文本"), receivers);
    m_clearReceiversButton = flatGreenButton(QStringLiteral("清空号码"), receivers);
    auto *receiverButtons = new QVBoxLayout;
    for (QPushButton *b : {m_importCustomersButton, m_importFileButton, m_clearReceiversButton})
        receiverButtons->addWidget(b);
    receiverButtons->addStretch();
    auto *receiverRow = new QHBoxLayout;
    receiverRow->addWidget(m_receiversEdit);
    receiverRow->addLayout(receiverButtons);
    auto *receiverLayout = new QVBoxLayout(receivers);
    receiverLayout->addWidget(
        hintLabel(QStringLiteral("提示：手机号码一行一个。若需填写联系人则可以通过逗号分隔，如：133XXXXXXXX,林先生"), receivers));
    receiverLayout->addLayout(receiverRow);

    m_templateBox = new QComboBox(this);
    m_templateBox->setFixedWidth(210);
    m_phraseBox = new QComboBox(this);
    m_phraseBox->setFixedWidth(376);
    for (QComboBox *box : {m_templateBox, m_phraseBox}) {
        box->setEditable(false);
        box->setMaxVisibleItems(20);
    }
    auto *choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("短信格式："), this));
    choices->addWidget(m_templateBox);
    choices->addSpacing(16);
    choices->addWidget(new QLabel(QStringLiteral("常用短信："), this));
    choices->addWidget(m_phraseBox);
    choices->addStretch();

    auto *content = new QGroupBox(QStringLiteral("发送内容"), this);
    m_textEdit = textBox(content);
    m_charCountLabel = new QLabel(QStringLiteral("0"), content);
    m_charCountLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    m_clearTextButton = flatGreenButton(QStringLiteral("清空内容"), content);
    auto *contentHead = new QHBoxLayout;
    contentHead->addWidget(
        hintLabel(QStringLiteral("提示：超过70个字符系统将按67个字符/条计费。发送时间为早8点-晚20点！"), content));
    contentHead->addStretch();
    contentHead->addWidget(new QLabel(QStringLiteral("字符数："), content));
    contentHead->addWidget(m_charCountLabel);
    auto *contentButtons = new QVBoxLayout;
    contentButtons->addWidget(m_clearTextButton);
    contentButtons->addStretch();
    auto *contentRow = new QHBoxLayout;
    contentRow->addWidget(m_textEdit);
    contentRow->addLayout(contentButtons);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addLayout(contentHead);
    contentLayout->addLayout(contentRow);

    m_sendButton = new QPushButton(QStringLiteral("发送(&S)"), this);
    m_exitButton = new QPushButton(QStringLiteral("退出(&C)"), this);
    // Enter does nothing here: it breaks lines in the two boxes.
    for (QPushButton *b : {m_sendButton, m_exitButton})
        b->setAutoDefault(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_sendButton);
    bottom->addWidget(m_exitButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(receivers);
    layout->addLayout(choices);
    layout->addWidget(content);
    layout->addLayout(bottom);

    // currentIndexChanged also fires when code fills a box or sets its index. The functions that
    // do so block the signal, as the handlers replace the whole text.
    connect(m_templateBox, &QComboBox::currentIndexChanged, this, [this] { chooseTemplate(); });
    connect(m_phraseBox, &QComboBox::currentIndexChanged, this, [this] { choosePhrase(); });
    connect(m_textEdit, &QPlainTextEdit::textChanged, this, [this] { countCharacters(); });
    connect(m_importCustomersButton, &QPushButton::clicked, this, [this] { importCustomers(); });
    connect(m_importFileButton, &QPushButton::clicked, this, [this] { importTextFile(); });
    connect(m_clearReceiversButton, &QPushButton::clicked, m_receiversEdit, &QPlainTextEdit::clear);
    connect(m_clearTextButton, &QPushButton::clicked, m_textEdit, &QPlainTextEdit::clear);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { sendText(); });
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject);
    RunOnFirstShow(this, [this] { loadOnFirstShow(); });
}

void SmsSendDialog::loadOnFirstShow()
{
    prepareOnShow();
}

// Fills both choice boxes with their signals held back, then, for a bill, writes the receiver and
// the text itself. This order keeps the filling of the boxes from touching the text.
void SmsSendDialog::prepareOnShow()
{
    const SessionState &s = Session();
    {
        // The first addItem moves the index from -1 to 0, which would run chooseTemplate and
        // overwrite the text.
        const QSignalBlocker blocker(m_templateBox);
        m_templateBox->clear();
        m_templateBox->addItem(QString(), int(SmsTemplateNone));
        // The caption is one above the template number, so number 0 would read 格式1. Code must go
        // by the item data, never by the caption or the index, which the empty first item shifts.
        for (int number : {int(SmsTemplateBill1), int(SmsTemplateBill2), int(SmsTemplateBill3)})
            m_templateBox->addItem(QStringLiteral("格式%1").arg(number + 1), number);
        // A default template that has no item (the detail line, the
        // reminders) leaves the box without a selection.
        m_templateBox->setCurrentIndex(m_mode == Mode::OneBill ? m_templateBox->findData(s.SmsDefaultTemplate) : 0);
    }
    fillPhrases();
    if (m_mode == Mode::OneBill) {
        const QString receiver = ExpandSmsText(SmsKindReceiver, m_saleId, QString());
        // A bill without a receiver leaves the box empty for the operator to type into.
        if (!receiver.isEmpty())
            m_receiversEdit->setPlainText(receiver);
        // Taken from the session's default template and not from the box, so the text appears even
        // when the box has no item for that template.
        m_textEdit->setPlainText(ExpandSmsText(SmsKindBill, m_saleId, SmsTemplate(s.SmsDefaultTemplate)));
    }
    m_receiversEdit->setFocus();
}

void SmsSendDialog::fillPhrases()
{
    const QSignalBlocker blocker(m_phraseBox);
    m_phraseBox->clear();
    // The empty entry comes first, so the box starts on no phrase, also when the fetch below
    // fails.
    m_phraseBox->addItem(QString());
    // Without the phrases the operator still types the text: no message.
    auto fetched = FetchDataSet(0, QStringLiteral("aa_phrase"), QStringLiteral("name"), QStringLiteral("name asc"), 1, QString());
    if (!fetched)
        return;
    rpc::DataSet &rows = *fetched;
    for (rows.first(); !rows.eof(); rows.next())
        m_phraseBox->addItem(rows.text(QStringLiteral("name")));
}

void SmsSendDialog::chooseTemplate()
{
    // The item data carries the template number. The result replaces whatever the text box holds,
    // typed words included.
    const QString templateText = SmsTemplate(m_templateBox->currentData().toInt());
    // Typed numbers have no bill to fill the template from: it goes in raw.
    m_textEdit->setPlainText(m_mode == Mode::OneBill ? ExpandSmsText(SmsKindBill, m_saleId, templateText) : templateText);
}

// A phrase replaces the text and is not added to it; going back to the empty first entry empties
// the box.
void SmsSendDialog::choosePhrase() { m_textEdit->setPlainText(m_phraseBox->currentText()); }

void SmsSendDialog::countCharacters()
{
    // The box keeps whatever the operator typed, pasted or chose, also past
    // the limit: cutting it would delete the operator's own words, wherever
    // the caret stood. The counter says how far over it is, and 发送 waits.
    const int count = int(m_textEdit->toPlainText().size());
    m_charCountLabel->setText(count > kMaxTextLength ? OverLimitCount(count) : QString::number(count));
}

// Meant for counts above the limit: 512 gives 512（超出12个字符）, while a smaller count would show a
// negative excess.
QString SmsSendDialog::OverLimitCount(int count)
{
    return QStringLiteral("%1（超出%2个字符）").arg(count).arg(count - kMaxTextLength);
}

QString SmsSendDialog::OverLimitMessage(int count)
{
    return QStringLiteral("发送内容最多%1个字符，当前%2个，请删减后再发送！").arg(kMaxTextLength).arg(count);
}

void SmsSendDialog::importCustomers()
{
    // Without a picker the lambda runs at once, shows the notice and returns an empty list, so the
    // loop below adds nothing.
    const auto picked = pickReceivers ? pickReceivers() : [this] {
        tell(MainMenuCommands::NotAvailableText());
        return std::vector<std::pair<QString, QString>>{};
    }();
    for (const auto &[phone, contact] : picked) {
        // A phone that NormalizeMobile turns into an empty text is skipped without a message.
        // Customers picked twice are added twice.
        const QString mobile = NormalizeMobile(phone);
        if (mobile.isEmpty())
            continue;
        QString line = mobile;
        if (!contact.isEmpty())
            line += QLatin1Char(',') + contact;
        // Reads the box afresh for every pick and adds a break only when the last line is still
        // open: a box holding A, with B and contact C picked, ends as A on one line and B,C on the
        // next. Lines already there are kept.
        QString box = m_receiversEdit->toPlainText();
        if (!box.isEmpty() && !box.endsWith(QLatin1Char('\n')))
            box += QLatin1Char('\n');
        m_receiversEdit->setPlainText(box + line);
    }
}

// Unlike the customer import, this replaces the receivers already in the box. A cancelled dialog,
// a file that won't open or a failed decoding leaves them as they were.
void SmsSendDialog::importTextFile()
{
    const QString path = chooseTextFile ? chooseTextFile()
                                        : QFileDialog::getOpenFileName(this, QStringLiteral("打开"), QString(),
                                                                       QStringLiteral("文本文件(*.txt *.TXT)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Opened without the Text flag, so DecodeTextFile gets the bytes unaltered and TextLines deals
    // with the line ends.
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("无法打开文件：%1").arg(file.errorString()));
        return;
    }
    QString error;
    const std::optional<QString> text = DecodeTextFile(file.readAll(), &error);
    if (!text) {
        tell(error);
        return;
    }
    m_receiversEdit->setPlainText(TextLines(*text).join(QLatin1Char('\n')));
}

// Checks run from the right through the receivers to the text, and the first failure ends the call
// with a message and both boxes untouched. The text is composed and the receivers are split only
// after that.
void SmsSendDialog::sendText()
{
    if (!HasRight(Right::SmsSendAdd)) {
        tell(RightRefusalText(QStringLiteral("发送短信"), QStringLiteral("新增")));
        return;
    }
    // Trimming serves the emptiness test alone; the texts passed on further down are read from the
    // boxes again, untrimmed.
    if (TrimControl(m_receiversEdit->toPlainText()).isEmpty()) {
        tell(QStringLiteral("手机号码不能为空，请重新输入！"));
        m_receiversEdit->setFocus();
        return;
    }
    if (TrimControl(m_textEdit->toPlainText()).isEmpty()) {
        tell(QStringLiteral("发送内容不能为空，请重新输入！"));
        m_textEdit->setFocus();
        return;
    }
    // Exactly 500 characters pass and 501 are refused. The operator's own text is measured, before
    // ComposeSmsText is given the signature.
    if (const int count = int(m_textEdit->toPlainText().size()); count > kMaxTextLength) {
        tell(OverLimitMessage(count));
        m_textEdit->setFocus();
        return;
    }
    const QString text = ComposeSmsText(m_textEdit->toPlainText(), Session().SmsSignature);
    const ReceiverRows receivers = SplitReceivers(m_receiversEdit->toPlainText(), m_saleId, text);
    // The box can hold text and still yield no usable row; nothing is queued then.
    if (receivers.rows.isEmpty()) {
        tell(QStringLiteral("请输入正确的接收手机号码！"));
        return;
    }

    // The call blocks; the button stays off until its answer is handled.
    m_sendButton->setEnabled(false);
    // The guard turns the button on again on every way out, including the early return below and
    // the one after accept().
    const auto enable = qScopeGuard([this] { m_sendButton->setEnabled(true); });
    bool queued = false;
    const rpc::Result<QString> reply =
        QueueSms(m_mode == Mode::OneBill ? SmsSource::ManualBill : SmsSource::ManualNumbers, receivers.rows);
    // Only an empty reply means queued. A failed call is logged and gets a fixed message, while a
    // non-empty reply is the server's refusal, shown as it came.
    if (!reply) {   // no connection, a failed call
        LogFailure(reply.message());
        tell(QStringLiteral("发送失败！"));
    } else if (reply->isEmpty()) {
        queued = true;
    } else {
        tell(*reply);
    }
    m_receiversEdit->setFocus();
    // After a failure both boxes keep their content, so the operator can correct it and send
    // again.
    if (!queued)
        return;
    tell(QStringLiteral("加入发送队列成功！"));
    // With typed numbers the emptied dialog stays open for the next message; for a bill it closes
    // as accepted.
    m_receiversEdit->clear();
    m_textEdit->clear();
    if (m_mode == Mode::OneBill)
        accept();
}

void OpenSmsSend(QWidget *owner, SmsSendDialog::Mode mode, int saleId)
{
    SmsSendDialog dialog(mode, saleId, owner);
    // The picker is wrapped so that it gets this dialog as its owner. Capturing the local by
    // reference holds because the function is stored in the dialog itself and exec() blocks until
    // it closes. With no customerPicker set, pickReceivers stays unset and importCustomers shows
    // its notice.
    if (SmsSendDialog::customerPicker)
        dialog.pickReceivers = [&dialog] { return SmsSendDialog::customerPicker(&dialog); };
    dialog.exec();
}

void SmsSendDialog::tell(const QString &text) { prompts.showInfo(text); }
