// The send and batch SMS windows, offscreen, against the stand-in server.

#include "../../core/OperatorSession.h"
#include "admin/MobileNumber.h"
#include "admin/SmsExpansion.h"
#include "admin/SmsTemplates.h"
#include "admin/SmsTextFile.h"
#include "admin/ui/BatchSmsDialog.h"
#include "admin/ui/BatchSmsPreviewModel.h"
#include "admin/ui/SmsSendDialog.h"
#include "core/DataFetch.h"
#include "core/SharedResources.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// One queued message as the tests compare it. The defaulted comparison covers the five fields, so
// a mismatch in one of them fails the check.
struct Sent {
    QString mobile, linkman, content, billcode, kind;
    bool operator==(const Sent &) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Sent. Without
// it a failed comparison would print raw bytes instead of the fields.
void PrintTo(const Sent &s, std::ostream *os)
{
    *os << (s.mobile + "|" + s.linkman + "|" + s.content + "|" + s.billcode + "|" + s.kind).toStdString();
}

// A client logged in to a fresh demo server with the data module and the
// account set's SMS settings as the tests give them.
class SmsWindowsTest : public ::testing::Test
{
protected:
    // Logs nobody in: each test calls login() with the staff member whose rights it needs, before
    // it opens a window.
    void SetUp() override { createSharedResources(op.home.path()); }
    void TearDown() override { destroySharedResources(); }

    void login(int staffId)
    {
        op.login(staffId);
        // The settings are written after op.login, into the session it opened, so the expected
        // texts don't depend on what the demo server holds. A test may still change them later, as
        // the one on the text limit does.
        SessionState &s = Session();
        s.SmsDefaultTemplate = SmsTemplateBill1;
        // The list is indexed by the SmsTemplate constants. Two of the six entries have text, one
        // for a bill and one for a reminder; the rest are empty.
        s.SmsTemplates = {QStringLiteral("<户名>：本次水费<总金额>元，单号<单据编号>。"), QString(), QString(), QString(),
                          QStringLiteral("<户名>请于<下次交费>前交费"), QString()};
        s.SmsCompanyName = QStringLiteral("演示水务");
        s.SmsSignature = QStringLiteral("【演示水务】");
    }

    // The messages queued after the first `skip`, oldest first.
    static QList<Sent> queuedSince(int skip)
    {
        // The ascending smsid puts new messages at the end, and that is what lets a count taken
        // earlier serve as skip.
        auto fetched = FetchDataSet(0, QStringLiteral("v_oa_sms a"), QStringLiteral("*"), QStringLiteral("smsid asc"), 1, QString());
        // EXPECT and an early return, because gtest's ASSERT macros can't be used in a function
        // that returns a value.
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        QList<Sent> out;
        if (!fetched)
            return out;
        rpc::DataSet &r = *fetched;
        for (r.first(); !r.eof(); r.next())
            if (r.recNo() >= skip)
                out.append({r.text("mobile"), r.text("linkman"), r.text("content"), r.text("billcode"), r.text("by_referbilltype")});
        return out;
    }
    // Reads the whole queue on each call. Tests take it before an action and compare or pass it to
    // queuedSince afterwards.
    static int queuedCount() { return int(queuedSince(0).size()); }

    // The n lowest bill ids in ascending order, or fewer if the server has fewer bills.
    static std::vector<qint64> firstBills(int n)
    {
        auto fetched = FetchDataSet(0, QStringLiteral("ss_sale a"), QStringLiteral("saleid"), QStringLiteral("saleid asc"), 1, QString());
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        std::vector<qint64> ids;
        if (!fetched)
            return ids;
        rpc::DataSet &r = *fetched;
        for (r.first(); !r.eof() && int(ids.size()) < n; r.next())
            ids.push_back(r.integer(QStringLiteral("saleid")));
        return ids;
    }

    // The caller owns the dialog. Its hook writes to the fixture's lists, so it should stay a
    // local of the test body, which ends before TearDown destroys the shared resources.
    std::unique_ptr<SmsSendDialog> openSend(SmsSendDialog::Mode mode, int saleId = 0)
    {
        auto d = std::make_unique<SmsSendDialog>(mode, saleId);
        d->prompts.info = [this](const QString &t) { infos << t; };
        d->show();
        return d;
    }
    std::unique_ptr<BatchSmsDialog> openBatch(BatchSmsSource source, std::vector<qint64> ids)
    {
        auto d = std::make_unique<BatchSmsDialog>(source, std::move(ids));
        d->prompts.info = [this](const QString &t) { infos << t; };
        // Answers yes to each question and records it, so a test can check what was asked after
        // the action has gone through.
        d->prompts.confirm = [this](const QString &q) {
            questions << q;
            return true;
        };
        d->show();
        return d;
    }

    OperatorSession op;
    QStringList infos, questions;
};

TEST_F(SmsWindowsTest, TypedNumbersAreQueuedWithTheJoinedTextAndTheWindowStaysForTheNext)
{
    login(1);
    auto d = openSend(SmsSendDialog::Mode::FreeNumbers);
    // An ASSERT, because the index set further down relies on these entries.
    ASSERT_EQ(d->m_templateBox->count(), 4);
    EXPECT_EQ(d->m_templateBox->currentIndex(), 0);
    EXPECT_EQ(d->m_phraseBox->itemText(0), QString());
    EXPECT_GT(d->m_phraseBox->count(), 1);
    EXPECT_TRUE(d->m_receiversEdit->toPlainText().isEmpty());

    // Typed numbers have no bill: the template goes in raw; a phrase replaces it.
    d->m_templateBox->setCurrentIndex(1);
    EXPECT_EQ(d->m_textEdit->toPlainText(), SmsTemplate(SmsTemplateBill1));
    EXPECT_EQ(d->m_charCountLabel->text(), QString::number(SmsTemplate(SmsTemplateBill1).size()));
    d->m_phraseBox->setCurrentIndex(1);
    EXPECT_EQ(d->m_textEdit->toPlainText(), d->m_phraseBox->itemText(1));

    // The receivers are still empty here and the text is not, so this reaches the check on the
    // number.
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("手机号码不能为空，请重新输入！"));
    // Neither line is a usable number, yet the blank text is what gets reported: the content is
    // checked before the numbers are.
    d->m_receiversEdit->setPlainText(QStringLiteral("12345\n 13900000031"));
    d->m_textEdit->setPlainText(QStringLiteral(" \r\n "));
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("发送内容不能为空，请重新输入！"));
    d->m_textEdit->setPlainText(QStringLiteral("第一行\n第二行，O'Neil"));
    // 3 + 1 + 3 + 1 + 6 = 14: 第一行, the line break, 第二行, the comma and O'Neil. The line break
    // counts here although it is removed on sending.
    EXPECT_EQ(d->m_charCountLabel->text(), QStringLiteral("14"));
    const int before = queuedCount();
    d->m_sendButton->click();
    // No line is accepted: the first is too short, and the second starts with a space. A single
    // good line would be enough, as the next send shows.
    EXPECT_EQ(infos.takeLast(), QStringLiteral("请输入正确的接收手机号码！"));
    EXPECT_EQ(queuedCount(), before);
    EXPECT_FALSE(d->m_receiversEdit->toPlainText().isEmpty());

    // Covers three things at once: a name that itself contains a comma, a bad line among good
    // ones, and a repeated number.
    d->m_receiversEdit->setPlainText(QStringLiteral("13900000031,王伟, 财务\n12345\n13900000031"));
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("加入发送队列成功！"));
    const QString text = QStringLiteral("第一行第二行，O'Neil【演示水务】");
    // The contact is everything after the first comma, the bad line is dropped without a message,
    // and the repeated number is queued twice. The bill code is empty because no bill is involved.
    EXPECT_EQ(queuedSince(before), (QList<Sent>{{"13900000031", "王伟, 财务", text, "", "手动发送"}, {"13900000031", "", text, "", "手动发送"}}));
    EXPECT_TRUE(d->m_receiversEdit->toPlainText().isEmpty());
    EXPECT_TRUE(d->m_textEdit->toPlainText().isEmpty());
    EXPECT_EQ(d->m_charCountLabel->text(), QStringLiteral("0"));
    EXPECT_TRUE(d->isVisible());
}

// Past 500 characters nothing the operator wrote is deleted, wherever the
// caret stood: the counter says how far over the text is, and 发送 refuses
// until the operator shortens it.
TEST_F(SmsWindowsTest, TheTextPastItsLimitIsKeptAndNotSent)
{
    login(1);
    auto d = openSend(SmsSendDialog::Mode::FreeNumbers);
    d->activateWindow();
    // The test types into the focused widget and later checks where the focus is, and both need an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    d->m_receiversEdit->setPlainText(QStringLiteral("13900000031"));
    // 440 + 10 = 450 characters, 50 below the limit. Pasting 100 gives 550 and typing 60 gives
    // 510, so each case ends above it. The digits at the end would show a text cut from behind.
    const QString own = QString(440, QChar(u'水')) + QStringLiteral("0123456789");   // 450 typed before
    const QString pasted = QString(100, QLatin1Char('p'));
    QApplication::clipboard()->setText(pasted);

    struct Case {
        const char *name;
        std::function<void(QWidget *box)> caret;
        bool paste;   // else 60 characters typed
        QString expected;
    };
    const QString typed = QString(60, QLatin1Char('t'));
    auto home = [](QWidget *box) { QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier); };
    auto end = [](QWidget *box) { QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier); };
    // Goes to the start first, so the caret ends at position 10 wherever it was before.
    auto tenth = [&](QWidget *box) {
        home(box);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(box, Qt::Key_Right);
    };
    const std::vector<Case> cases{
        {"pasted at the start", home, true, pasted + own},
        {"pasted at position 10", tenth, true, own.left(10) + pasted + own.mid(10)},
        {"pasted at the end", end, true, own + pasted},
        {"typed at position 10", tenth, false, own.left(10) + typed + own.mid(10)},
        {"typed at the end", end, false, own + typed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the text, so a case doesn't inherit what the previous one inserted.
        d->m_textEdit->setPlainText(own);
        d->m_textEdit->setFocus();
        QWidget *box = QApplication::focusWidget();
        // The focus may be on the editor or on a widget inside it; the keys go to whichever has
        // it.
        ASSERT_TRUE(box == d->m_textEdit || d->m_textEdit->isAncestorOf(box));
        c.caret(box);
        if (c.paste)
            d->m_textEdit->paste();
        else
            QTest::keyClicks(box, typed);
        EXPECT_EQ(d->m_textEdit->toPlainText(), c.expected);
        const int count = int(c.expected.size());
        EXPECT_EQ(d->m_charCountLabel->text(), SmsSendDialog::OverLimitCount(count));
        // The line above compares with the dialog's own helper, this one fixes the wording: 550
        // characters read 550（超出50个字符）, 510 read 510（超出10个字符）.
        EXPECT_EQ(d->m_charCountLabel->text(), QStringLiteral("%1（超出%2个字符）").arg(count).arg(count - 500));

        const int before = queuedCount();
        // A real mouse click can move the focus to the button, unlike click(). The last check of
        // the loop therefore shows that the refusal leaves the focus in the text box.
        QTest::mouseClick(d->m_sendButton, Qt::LeftButton);
        EXPECT_EQ(infos.takeLast(), SmsSendDialog::OverLimitMessage(count));
        EXPECT_EQ(queuedCount(), before);
        EXPECT_EQ(d->m_textEdit->toPlainText(), c.expected);
        EXPECT_EQ(QApplication::focusWidget(), d->m_textEdit);
    }

    // Shortened to the limit, the counter is a plain number again and the text goes.
    d->m_textEdit->setPlainText(own);
    d->m_textEdit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    // 450 + 50 = 500: a text of exactly the limit is accepted.
    QTest::keyClicks(QApplication::focusWidget(), QString(50, QLatin1Char('e')));
    EXPECT_EQ(d->m_charCountLabel->text(), QStringLiteral("500"));
    const int before = queuedCount();
    QTest::mouseClick(d->m_sendButton, Qt::LeftButton);
    EXPECT_EQ(infos.takeLast(), QStringLiteral("加入发送队列成功！"));
    EXPECT_EQ(queuedCount(), before + 1);

    // A template longer than the limit comes in whole, for the operator to shorten.
    Session().SmsTemplates[SmsTemplateBill2] = QString(520, QChar(u'模'));
    QTest::mouseClick(d->m_templateBox, Qt::LeftButton);
    // The click may leave the list open. Closing it without a choice makes the index set next the
    // one that counts.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    d->m_templateBox->setCurrentIndex(2);
    EXPECT_EQ(d->m_textEdit->toPlainText(), SmsTemplate(SmsTemplateBill2));
    EXPECT_EQ(d->m_textEdit->toPlainText().size(), 520);
    EXPECT_EQ(d->m_charCountLabel->text(), SmsSendDialog::OverLimitCount(520));
}

TEST_F(SmsWindowsTest, ABillsWindowStartsWithItsReceiverAndFilesEveryRowUnderTheBill)
{
    login(1);
    // at() throws if the server has no bill, which fails the test here instead of opening a window
    // for a wrong one.
    const qint64 saleId = firstBills(1).at(0);
    auto d = openSend(SmsSendDialog::Mode::OneBill, int(saleId));
    // The expected values come from the same expansion the server data feeds, so the test doesn't
    // repeat the demo's names and amounts.
    const QString receiver = ExpandSmsText(SmsKindReceiver, int(saleId), QString());
    // Without this, an empty expansion would match an empty box and the next check would prove
    // nothing.
    ASSERT_FALSE(receiver.isEmpty());
    EXPECT_EQ(d->m_receiversEdit->toPlainText(), receiver);
    const QString text = ExpandSmsText(SmsKindBill, int(saleId), SmsTemplate(SmsTemplateBill1));
    EXPECT_EQ(d->m_textEdit->toPlainText(), text);
    // The login settings name the first bill template as the default, and it sits at index 1
    // because index 0 is the empty choice.
    EXPECT_EQ(d->m_templateBox->currentText(), QStringLiteral("格式1"));
    // A template chosen here is filled for the bill.
    d->m_templateBox->setCurrentIndex(0);
    EXPECT_TRUE(d->m_textEdit->toPlainText().isEmpty());
    d->m_templateBox->setCurrentIndex(1);
    EXPECT_EQ(d->m_textEdit->toPlainText(), text);

    // A number typed by hand that doesn't come from the bill. It must still be filed under the
    // bill's code.
    d->m_receiversEdit->appendPlainText(QStringLiteral("13900000032,手填"));
    const int before = queuedCount();
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("加入发送队列成功！"));
    const QList<Sent> sent = queuedSince(before);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].billcode.isEmpty());
    EXPECT_EQ(sent[1].billcode, sent[0].billcode);
    EXPECT_EQ(sent[1].content, text + Session().SmsSignature);
    // The dialog has been accepted, whereas the one for typed numbers stays open after sending.
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

TEST_F(SmsWindowsTest, ReceiversComeFromTheCustomerPickerAndFromTextFiles)
{
    login(1);
    auto d = openSend(SmsSendDialog::Mode::FreeNumbers);
    d->m_receiversEdit->setPlainText(QStringLiteral("13900000040"));
    // Stands in for the customer picker. The second entry is a landline and the third has no name.
    d->pickReceivers = [] {
        return std::vector<std::pair<QString, QString>>{
            {"13900000041", "张三"}, {"0571-88123456", "座机"}, {"13900000042", ""}};
    };
    d->m_importCustomersButton->click();
    // The picked customers are added below what was typed. The landline is left out, and a
    // receiver without a name gets no trailing comma.
    EXPECT_EQ(d->m_receiversEdit->toPlainText(), QStringLiteral("13900000040\n13900000041,张三\n13900000042"));
    // With no picker set, the button reports that the function isn't available.
    d->pickReceivers = nullptr;
    d->m_importCustomersButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("此功能在当前版本中尚未提供！"));

    const QString gbFile = op.path(QStringLiteral("receivers.txt"));
    {
        QFile f(gbFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("13900000051,\xCD\xF5\xCE\xB0\r\n13900000052\r\n");   // 王伟 in GB18030
    }
    const QString picture = op.path(QStringLiteral("picture.txt"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data contains zero bytes: without it QByteArray would
        // stop at the first one, after 8 of the 16 bytes.
        f.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }
    QString chosen = gbFile;
    // Captures chosen by reference, so assigning a new path below changes what the next click
    // gets.
    d->chooseTextFile = [&] { return chosen; };
    d->m_importFileButton->click();
    // Unlike the customer import, a file replaces the receivers already there. The CRLF ends
    // become plain line breaks and the last one leaves no empty line.
    EXPECT_EQ(d->m_receiversEdit->toPlainText(), QStringLiteral("13900000051,王伟\n13900000052"));
    chosen = picture;
    d->m_importFileButton->click();
    EXPECT_EQ(infos.takeLast(), NotTextFileMessage());
    EXPECT_EQ(d->m_receiversEdit->toPlainText(), QStringLiteral("13900000051,王伟\n13900000052"));
    // An empty path stands for a choice that was cancelled: the receivers stay as they are.
    chosen.clear();
    d->m_importFileButton->click();
    EXPECT_EQ(d->m_receiversEdit->toPlainText(), QStringLiteral("13900000051,王伟\n13900000052"));
}

TEST_F(SmsWindowsTest, SendingNeedsTheSendRight)
{
    login(2);   // 张明 may open the window (0101002) but not send (0101003)
    auto d = openSend(SmsSendDialog::Mode::FreeNumbers);
    // The number and the text would both pass the input checks, so the missing right is what stops
    // the send.
    d->m_receiversEdit->setPlainText(QStringLiteral("13900000031"));
    d->m_textEdit->setPlainText(QStringLiteral("x"));
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(),
              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->发送短信中添加【新增】权限！"));
}

TEST_F(SmsWindowsTest, TheBatchIsPrunedSortedAndQueuedOnceInTheListsOrder)
{
    login(1);
    // The four lowest bill ids, of which one row is removed later, so three are sent.
    auto d = openBatch(BatchSmsSource::Bills, firstBills(4));
    ASSERT_EQ(d->m_preview->rowCount(), 4);
    EXPECT_EQ(d->m_totalLabel->text(), QStringLiteral("总记录：4"));
    EXPECT_EQ(d->m_currentRowLabel->text(), QStringLiteral("当前行：1"));

    // The first click sorts Z to A, the next A to Z.
    auto names = [&] {
        QStringList out;
        for (const BatchSmsRow &r : d->m_preview->rows())
            out << r.customerName;
        return out;
    };
    // Emits the header's signal directly, without needing the position of the column on screen.
    d->m_previewView->header()->sectionClicked(BatchSmsPreviewModel::CustomerName);
    QStringList descending = names();
    // This compares by code unit, while the model folds Latin case. The two agree as long as the
    // demo's customer names don't differ in that respect.
    std::sort(descending.begin(), descending.end(), [](const QString &a, const QString &b) { return a > b; });
    EXPECT_EQ(names(), descending);
    d->m_previewView->header()->sectionClicked(BatchSmsPreviewModel::CustomerName);
    QStringList ascending = names();
    std::sort(ascending.begin(), ascending.end());
    EXPECT_EQ(names(), ascending);

    // Row 1 is the second one shown, in the order left by the last sort.
    d->selectRow(1);
    d->removeSelectedRow();
    EXPECT_EQ(questions.takeLast(), QStringLiteral("是否确定删除数据？"));
    EXPECT_EQ(d->m_preview->rowCount(), 3);
    EXPECT_EQ(d->m_totalLabel->text(), QStringLiteral("总记录：3"));

    // The export writes what the preview shows, whoever opened it.
    qputenv("LANLI_NO_OPEN", "1");
    d->m_exportButton->click();
    EXPECT_TRUE(QFile::exists(op.path(QStringLiteral("Export/导出数据.xlsx")))) << infos.join('\n').toStdString();

    // Copied before sending, to compare the queue with the preview position by position: message i
    // must belong to row i of the sorted list.
    const QVector<BatchSmsRow> rows = d->m_preview->rows();
    const int before = queuedCount();
    d->m_sendButton->click();
    EXPECT_EQ(questions.takeLast(), QStringLiteral("是否确定全部加入短信发送队列？"));
    EXPECT_EQ(infos.takeLast(), QStringLiteral("加入发送队列成功！"));
    const QList<Sent> sent = queuedSince(before);
    ASSERT_EQ(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].mobile, rows[i].mobile);
        EXPECT_EQ(sent[i].content, rows[i].text);
        EXPECT_EQ(sent[i].billcode, rows[i].code);
    }
    // The same batch cannot go out twice.
    EXPECT_FALSE(d->m_sendButton->isEnabled());
    // Calls the handler behind the disabled button, so it has to refuse a second run by itself.
    // The queue stays at three new messages.
    d->queueAll();
    EXPECT_EQ(queuedCount(), before + 3);
    EXPECT_EQ(d->m_preview->rowCount(), 3);
}

TEST_F(SmsWindowsTest, ARefusedBatchSaysSoAndKeepsItsRows)
{
    login(3);   // 李芳 has no 客户目录 新增, which a reminder batch needs
    const auto customers =
        FetchDataSet(0, QStringLiteral("aa_company a"), QStringLiteral("companyid"), QStringLiteral("companyid asc"), 1, QString());
    ASSERT_TRUE(customers) << customers.message().toStdString();
    // One customer is enough; the value is read from the first record of the fetched set.
    const std::vector<qint64> ids{customers->integer(QStringLiteral("companyid"))};
    auto d = openBatch(BatchSmsSource::Reminders, ids);
    ASSERT_EQ(d->m_preview->rowCount(), 1);
    const int before = queuedCount();
    d->m_sendButton->click();
    EXPECT_EQ(infos.takeLast(), QStringLiteral("发送失败！"));
    EXPECT_EQ(queuedCount(), before);
    EXPECT_EQ(d->m_preview->rowCount(), 1);
    // Still enabled, so the operator can try again. After a successful send the button is
    // disabled.
    EXPECT_TRUE(d->m_sendButton->isEnabled());
}

// Works on the model alone, so it needs neither the fixture nor a login.
TEST(BatchSmsPreviewModelTest, EveryColumnSortsAsTextAndEqualRowsKeepTheirOrder)
{
    BatchSmsPreviewModel model;
    auto row = [](const char *count, const char *name) {
        BatchSmsRow r;
        r.sentCount = QString::fromUtf8(count);
        r.customerName = QString::fromUtf8(name);
        return r;
    };
    // Two rows share the count 10, and b and B differ in case alone. These pairs show what happens
    // to rows that compare equal.
    model.setRows({row("9", "b"), row("10", "B"), row("1", "a"), row("10", "王")});
    auto column = [&](int c) {
        QStringList out;
        for (const BatchSmsRow &r : model.rows())
            out << BatchSmsPreviewModel::cell(r, c);
        return out;
    };
    // The second argument asks for descending order, so false sorts upwards. As text, 10 comes
    // before 9 because the first characters decide.
    model.sortRows(BatchSmsPreviewModel::SentCount, false);
    EXPECT_EQ(column(BatchSmsPreviewModel::SentCount), (QStringList{"1", "10", "10", "9"}));
    // The two rows with count 10 keep B before 王, as they were set.
    EXPECT_EQ(column(BatchSmsPreviewModel::CustomerName), (QStringList{"a", "B", "王", "b"}));
    // Latin letters fold, Chinese compares by code unit after them.
    model.sortRows(BatchSmsPreviewModel::CustomerName, true);
    // B and b count as equal and stay in the order of the previous sort, B first, even though this
    // sort is descending. Reversing an ascending result would swap them.
    EXPECT_EQ(column(BatchSmsPreviewModel::CustomerName), (QStringList{"王", "B", "b", "a"}));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0xE1));
    // The shading alternates from the second row on; the first returns no colour, which leaves the
    // view its own background.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());
}

} // namespace
