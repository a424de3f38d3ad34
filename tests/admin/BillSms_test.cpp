/*
 * Checks how bills and customers turn into queued SMS messages, against a real test server: a test
 * saves or picks a row, calls the sending, expansion or batch code, and reads the result back from
 * the queue view and the row's own message counter. The tests share one server, one temporary home
 * and the global Session(), so SetUp fixes the SMS settings and TearDown puts the former ones
 * back. Rows that a test saves or queues are not removed, which is why queue counts are compared
 * with a value taken just before the call. A test that drops the proxy leaves it null, and the
 * next SetUp logs in again.
 */
#include "admin/BatchSmsRows.h"
#include "admin/BillSms.h"
#include "admin/MobileNumber.h"
#include "admin/SmsExpansion.h"
#include "admin/SmsQueue.h"
#include "admin/SmsTemplates.h"
#include "core/AccountSettings.h"
#include "core/ConnectServer.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "platform/localdb/LocalDb.h"
#include "platform/system/AppPaths.h"

#include "DemoAdministrator.h"
#include "ServerHarness.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One queued SMS as the SMS query lists it.
struct Queued {
    // LastQueued fills these by position, so their order must match its return statement; all five
    // are QString, and a swap would still compile.
    QString mobile, linkman, content, billcode, kind;
};

// A client logged in as the administrator to the demo account set of one
// stand-in server per suite, with the data module whose datasets the
// expansion fills. A test that drops the proxy gets a new login next time.
class BillSmsTest : public ::testing::Test
{
protected:
    // LANLI_HOME is set before the databases, the shared resources and the server are created, so
    // whatever reads it in those steps finds the temporary directory.
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir();
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDownTestSuite relies on that difference.
        oldHome = qgetenv("LANLI_HOME");
        qputenv("LANLI_HOME", home->path().toLocal8Bit());
        localdb::CreateMissingDatabases(QDir(sys::InstallDir()).filePath(QStringLiteral("seed")), home->path());
        createSharedResources(home->path());
        server = new ServerHarness();
        server->start();
    }
    static void TearDownTestSuite()
    {
        // The proxy goes first, while its server still exists. The home goes last, because
        // deleting a QTemporaryDir also removes the directory from disk.
        Session().Proxy.reset();
        destroySharedResources();
        delete server;
        server = nullptr;
        if (oldHome.isNull())
            qunsetenv("LANLI_HOME");
        else
            qputenv("LANLI_HOME", oldHome);
        delete home;
        home = nullptr;
    }

    static void LogIn()
    {
        LogInDemoAdministrator(*server, home->path());
    }

    void SetUp() override
    {
        SessionState &s = Session();
        // An ASSERT inside LogIn only returns from the helper that holds it; the macro passes the
        // failure on, so that SetUp stops and the test body is not run.
        if (!s.Proxy) {
            ASSERT_NO_FATAL_FAILURE(LogIn());
        }
        // Filled by position: the order must follow the members of Saved.
        m_saved = {s.SmsSendType, s.SmsDefaultTemplate, s.SmsTemplates, s.SmsCompanyName, s.SmsSignature};
        s.SmsSendType = SmsSendMode::AfterSave;
        s.SmsDefaultTemplate = SmsTemplateBill2;
        // Index 1 is the text of SmsTemplateBill2, index 3 the text repeated for each detail line
        // and index 4 the first reminder; the others stay empty. With a first line of 10 at amount
        // 28, <收费明细> starts as 自来水费10吨28元.
        s.SmsTemplates = {QString(), QStringLiteral("【公司简称】<户名>：本次水费<总金额>元，单号<单据编号>。<收费明细>"), QString(),
                          QStringLiteral("<项目><实用>吨<金额>元"), QStringLiteral("<户名>请于<下次交费>前交费"), QString()};
        s.SmsCompanyName = QStringLiteral("演示水务");
        s.SmsSignature = QStringLiteral("【演示水务】");
    }

    // Runs after a failed ASSERT in the test body too, so changed templates or send types don't
    // leak into the next test. The proxy is deliberately absent here: SetUp replaces it when it is
    // null.
    void TearDown() override
    {
        SessionState &s = Session();
        s.SmsSendType = m_saved.sendType;
        s.SmsDefaultTemplate = m_saved.defaultTemplate;
        s.SmsTemplates = m_saved.templates;
        s.SmsCompanyName = m_saved.company;
        s.SmsSignature = m_saved.signature;
    }

    // Saves a new bill through AA_EditBill with the header values given as
    // SQL literals and the detail lines as value lists; returns its saleid.
    static int SaveBill(const QString &phone, const QString &linkman, const QStringList &lines = {},
                        const QString &remark = QString())
    {
        // The values are spliced into SQL text, so each apostrophe is doubled: O'Neil becomes
        // 'O''Neil'.
        auto quoted = [](const QString &t) { return QLatin1Char('\'') + QString(t).replace("'", "''") + QLatin1Char('\''); };
        const QString columns = QStringLiteral(
            "billtype,billdate,opname,companyno,companyname,linkman,phone,adr,departmentname,remark,amt1,amt2,q_amt1,totalamt,cnamt");
        // One value per column of the list above, in the same order. The amounts are constants, 28
        // + 8.8 + 5 = 41.8, so a bill saved without detail lines has the total 41.8 as well.
        const QString values = QStringList{"1", "'2017-10-16'", "'admin'", "'KH0001'", "'测试户'", quoted(linkman),
                                           quoted(phone), "'人民路1号'", "'营业厅'", quoted(remark), "28", "8.8", "5",
                                           "41.8", "'肆拾壹元捌角'"}
                                   .join(QLatin1Char(','));
        const QJsonArray header{"0", "0", "1", "0", "saleid", columns, values, "1", "", "1"};
        // The detail lines travel as one flat array with five strings for each line: columns,
        // values, condition, an empty string and the key column. Three lines give 15 strings, and
        // their number is sent separately as "3".
        QJsonArray inserts;
        for (const QString &l : lines)
            for (const QString &item : {QStringLiteral("defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,printno"), l,
                                        QStringLiteral("saledetailid=0"), QString(), QStringLiteral("saledetailid")})
                inserts.append(item);
        const QJsonArray reply = Session().Proxy->AA_EditBill(header, QJsonArray{QString::number(lines.size())}, inserts,
                                                              QJsonArray{"0"}, QJsonArray{}, QJsonArray{"0"}, QJsonArray{}).value();
        // Element 0 is the error text, empty on success, and element 1 the new id. It has to be
        // EXPECT, since ASSERT can't be used in a function that returns a value; after a refusal
        // the caller gets whatever toInt makes of element 1, 0 if it is no number.
        EXPECT_EQ(reply.at(0).toString(), QString()) << reply.at(0).toString().toStdString();
        return reply.at(1).toString().toInt();
    }

    static QStringList ThreeLines()
    {
        return {QStringLiteral("'水费1','自来水费',100,110,0,10,2.8,28,'',1"),
                QStringLiteral("'水费2','污水处理费',100,111,0,11,0.8,8.8,'',2"),
                QStringLiteral("'自定义费用1','垃圾费',0,0,0,1,5,5,'按户',3")};
    }

    // count(*) gives one row even for an empty queue, so n can be read without a check for rows.
    static int QueuedCount()
    {
        auto fetched = FetchDataSet(0, QStringLiteral("v_oa_sms a"), QStringLiteral("count(*) as n"), QString(), 1, QString());
        EXPECT_TRUE(fetched)
            << fetched.message().toStdString();
        return fetched->integer(QStringLiteral("n"));
    }

    // The newest message is the one with the highest smsid. After a batch this is the last message
    // of the list handed over.
    static Queued LastQueued()
    {
        auto fetched2 = FetchDataSet(0, QStringLiteral("v_oa_sms a"), QStringLiteral("*"), QStringLiteral("smsid desc"), 1, QString());
        EXPECT_TRUE(fetched2)
            << fetched2.message().toStdString();
        const rpc::DataSet &r = *fetched2;
        // An empty queue gives five empty strings, so a comparison in the test fails with a
        // readable message.
        if (r.isEmpty())
            return {};
        return {r.text("mobile"), r.text("linkman"), r.text("content"), r.text("billcode"), r.text("by_referbilltype")};
    }

    // The column serves as the field list of the request and as the name looked up in the answer,
    // so it must be a plain column name, not an expression.
    static QString BillText(int saleId, const char *column)
    {
        auto fetched3 = FetchDataSet(0, QStringLiteral("ss_sale a"), QString::fromLatin1(column), QStringLiteral("saleid asc"), 1,
                                     QStringLiteral("saleid=%1").arg(saleId));
        EXPECT_TRUE(fetched3);
        return fetched3->text(QString::fromLatin1(column));
    }

    // Static because the suite's setup and teardown are static functions, and because googletest
    // builds a new fixture object for each test.
    static ServerHarness *server;
    static QTemporaryDir *home;
    static QByteArray oldHome;

private:
    // Belongs to the fixture object, so each test keeps its own copy of the settings it found.
    struct Saved {
        SmsSendMode sendType = SmsSendMode::Off;
        int defaultTemplate = 0;
        std::array<QString, 6> templates;
        QString company, signature;
    } m_saved;
};

ServerHarness *BillSmsTest::server = nullptr;
QTemporaryDir *BillSmsTest::home = nullptr;
QByteArray BillSmsTest::oldHome;

TEST_F(BillSmsTest, ADemoBillIsQueuedWithItsTextAndReceiver)
{
    // The demo bills' phones are mobile numbers and their contacts the customers' names.
    const QString phone = BillText(1, "phone");
    // The expected values are read from the bill itself, so the test doesn't depend on the exact
    // demo data.
    const QString linkman = BillText(1, "linkman");
    const QString name = BillText(1, "companyname");
    const QString total = BillText(1, "totalamt");
    const QString code = BillText(1, "billcode");
    // A condition on the demo data: only a number already in its normalized form can be expected
    // unchanged in the queue.
    ASSERT_EQ(NormalizeMobile(phone), phone);
    ASSERT_FALSE(linkman.isEmpty());
    const int before = QueuedCount();

    SendBillSms(1);

    ASSERT_EQ(QueuedCount(), before + 1);
    const Queued q = LastQueued();
    EXPECT_EQ(q.mobile, phone);
    EXPECT_EQ(q.linkman, linkman);
    EXPECT_EQ(q.billcode, code);
    EXPECT_EQ(q.kind, QStringLiteral("保存后发送"));
    // The demo bill's lines are 自来水费 and 污水处理费, in that order.
    const QString prefix = QStringLiteral("【演示水务】%1：本次水费%2元，单号%3。自来水费").arg(name, total, code);
    // Template 1 with its fields filled in, up to the name of the first fee. The arg call with
    // three values replaces all markers in one pass, so a percent sign in a customer's name would
    // not be taken for a marker.
    EXPECT_TRUE(q.content.startsWith(prefix)) << q.content.toStdString();
    // Each line's text ends in 元 by the line template, and 、 is put between the lines.
    EXPECT_TRUE(q.content.contains(QStringLiteral("元、污水处理费"))) << q.content.toStdString();
    EXPECT_TRUE(q.content.endsWith(QStringLiteral("元【演示水务】"))) << q.content.toStdString();
    // An absolute count, so bill 1 must not have been messaged before in this suite. The only
    // other test that sends it does so while the server is stopped.
    EXPECT_EQ(BillText(1, "smsqty"), QStringLiteral("1"));
}

TEST_F(BillSmsTest, ANewBillsTextHasItsLinesAndQuotesSurvive)
{
    // The contact holds a comma and an apostrophe: the receiver expansion returns number and name
    // joined by a comma, so the name must not be cut at its own comma. The remark carries the
    // company word to show when that word is replaced.
    const int id = SaveBill(QStringLiteral("13912345678"), QStringLiteral("O'Neil,王太太"), ThreeLines(),
                            QStringLiteral("公司简称's"));
    ASSERT_GT(id, 0);
    Session().SmsSendType = SmsSendMode::AfterPrint;
    // Index 1 is the text SmsDefaultTemplate selects after SetUp, so this changes what SendBillSms
    // sends.
    Session().SmsTemplates[1] = QStringLiteral("<户名>'<总金额>'<备注>：<收费明细>");
    Session().SmsTemplates[3] = QStringLiteral("<项目>[<上月计数>,<本月计数>,<损耗>]<实用>×<单价>=<金额>公司简称");
    SendBillSms(id);

    const Queued q = LastQueued();
    EXPECT_EQ(q.mobile, QStringLiteral("13912345678"));
    EXPECT_EQ(q.linkman, QStringLiteral("O'Neil,王太太"));   // whole, commas and quote included
    EXPECT_EQ(q.kind, QStringLiteral("打印后发送"));
    EXPECT_EQ(q.content, QStringLiteral("测试户'41.8'演示水务's：自来水费[100,110,0]10×2.8=28公司简称、"
                                        "污水处理费[100,111,0]11×0.8=8.8公司简称、垃圾费[,,]1×5=5公司简称【演示水务】"));
}

TEST_F(BillSmsTest, NothingIsQueuedWithoutAMobileNumber)
{
    // An empty number, a landline without and with area code, a leading space, the prefix 129 and
    // a space inside. The two numbers with spaces show that nothing is trimmed or repaired before
    // the check.
    const QStringList noMobile{QString(), QStringLiteral("88123456"), QStringLiteral("0571-88123456"),
                               QStringLiteral(" 13912345678"), QStringLiteral("12912345678"),
                               QStringLiteral("139 12345678")};
    for (const QString &phone : noMobile) {
        const int id = SaveBill(phone, QStringLiteral("王先生"));
        const int before = QueuedCount();
        SendBillSms(id);
        EXPECT_EQ(QueuedCount(), before) << phone.toStdString();
        // The counter of a new bill starts at 0 and must stay there, since no message was queued.
        EXPECT_EQ(BillText(id, "smsqty"), QStringLiteral("0")) << phone.toStdString();
    }
    // A bill that does not exist has no number either.
    const int before = QueuedCount();
    SendBillSms(999999);
    EXPECT_EQ(QueuedCount(), before);
}

TEST_F(BillSmsTest, AnEmptyTextQueuesNothingButTheSignatureAloneIsSent)
{
    const int id = SaveBill(QStringLiteral("13812345678"), QString());
    // No template and no signature leave an empty text, the one case here in which a valid number
    // gets no message.
    Session().SmsDefaultTemplate = SmsTemplateNone;
    Session().SmsSignature.clear();
    int before = QueuedCount();
    SendBillSms(id);
    EXPECT_EQ(QueuedCount(), before);

    Session().SmsSignature = QStringLiteral("【演示水务】");
    SendBillSms(id);
    // The earlier count still serves, because the first call queued nothing.
    ASSERT_EQ(QueuedCount(), before + 1);
    const Queued q = LastQueued();
    EXPECT_EQ(q.content, QStringLiteral("【演示水务】"));
    EXPECT_EQ(q.linkman, QString());   // an empty contact gives an empty name
    EXPECT_EQ(q.mobile, QStringLiteral("13812345678"));
}

TEST_F(BillSmsTest, ARefusalOrALostServerIsSilent)
{
    const int id = SaveBill(QStringLiteral("13812345678"), QStringLiteral("王先生"));
    const int before = QueuedCount();
    // Kind 0 is no kind the server queues: refused, and nobody is told.
    Session().SmsSendType = SmsSendMode::Off;
    EXPECT_NO_THROW(SendBillSms(id));
    EXPECT_EQ(QueuedCount(), before);

    Session().SmsSendType = SmsSendMode::AfterSave;
    // First way to lose the server: there is no proxy at all.
    Session().Proxy.reset();
    EXPECT_NO_THROW(SendBillSms(id));

    // Second way: a fresh login gives a valid proxy, and then the server behind it stops, so the
    // call itself has to fail.
    ASSERT_NO_FATAL_FAILURE(LogIn());
    server->stop();
    EXPECT_NO_THROW(SendBillSms(id));
    EXPECT_NO_THROW(SendBillSms(1));
    // The server belongs to the whole suite, so it must run again for the tests that follow.
    server->start();
    Session().Proxy.reset();   // the restarted server knows no session
}

TEST_F(BillSmsTest, ExpansionKindsAndMissingRows)
{
    // The phone field holds a second part after a comma, which must not appear in the receiver.
    const int id = SaveBill(QStringLiteral("13812345678,备用"), QStringLiteral("王先生"), ThreeLines());
    const QString tmpl = QStringLiteral("<户名><总金额>");
    // These kinds, -1 included, all expand the template from the bill.
    for (int kind : {1, 2, 4, -1})
        EXPECT_EQ(ExpandSmsText(kind, id, tmpl), QStringLiteral("测试户41.8")) << kind;
    // The receiver kind ignores the template and gives number and contact joined by a comma; 备用
    // from the phone field is dropped.
    EXPECT_EQ(ExpandSmsText(SmsKindReceiver, id, QStringLiteral("ignored")), QStringLiteral("13812345678,王先生"));

    // Customer 1 of the demo set is KH0001; kinds 5 and 6 both give its text.
    auto fetched4 = FetchDataSet(0, QStringLiteral("v_aa_company a"), QStringLiteral("*"), QStringLiteral("companyid asc"), 1,
                                 QStringLiteral("companyid=1"));
    ASSERT_TRUE(fetched4);
    const rpc::DataSet customer = *fetched4;
    // <户名> takes the name and <下次交费> the nextdate of the customer row.
    const QString expected = customer.text("name") + QStringLiteral("请于") + customer.text("nextdate") + QStringLiteral("前交费");
    EXPECT_EQ(ExpandSmsText(5, 1, SmsTemplate(SmsTemplateReminder1)), expected);
    EXPECT_EQ(ExpandSmsText(SmsKindReminder, 1, SmsTemplate(SmsTemplateReminder1)), expected);
    EXPECT_EQ(ExpandSmsText(SmsKindReminder, 1, QStringLiteral("<客户户号>")), QStringLiteral("KH0001"));

    // What does not exist gives the template back with its placeholders.
    EXPECT_EQ(ExpandSmsText(SmsKindBill, 999999, tmpl), tmpl);
    // The same rule for the receiver kind: the empty template comes back empty.
    EXPECT_EQ(ExpandSmsText(SmsKindReceiver, 999999, QString()), QString());
    EXPECT_EQ(ExpandSmsText(SmsKindReminder, 999999, QStringLiteral("<户名>")), QStringLiteral("<户名>"));
    // A bill without lines keeps "<收费明细>"; an empty line template removes it.
    const int bare = SaveBill(QStringLiteral("13812345678"), QString());
    EXPECT_EQ(ExpandSmsText(SmsKindBill, bare, QStringLiteral("<户名><收费明细>")), QStringLiteral("测试户<收费明细>"));
    // This bill has three lines, yet with an empty line template its <收费明细> becomes nothing,
    // whereas the bill without lines above keeps the placeholder.
    Session().SmsTemplates[3].clear();
    EXPECT_EQ(ExpandSmsText(SmsKindBill, id, QStringLiteral("<户名><收费明细>")), QStringLiteral("测试户"));
    // Without a connection the template comes back too.
    Session().Proxy.reset();
    EXPECT_EQ(ExpandSmsText(SmsKindBill, id, tmpl), tmpl);
}

TEST_F(BillSmsTest, QueueSmsReturnsTheServersErrorText)
{
    // An empty string in a successful result means the server accepted the messages; a text there
    // is its refusal, as for the number ending in x below.
    EXPECT_EQ(QueueSms(SmsSource::ManualNumbers, {{0, "13812345678", "", "测试"}}).value(), QString());
    EXPECT_FALSE(QueueSms(SmsSource::ManualNumbers, {{0, "1381234567x", "", "测试"}}).value().isEmpty());
    Session().Proxy.reset();
    const rpc::Result<QString> lost = QueueSms(SmsSource::ManualNumbers, {{0, "13812345678", "", "测试"}});
    // A lost connection is a failed result, not an error text, so callers have to check the result
    // before reading its value.
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().kind(), rpc::RpcError::Kind::NotConnected);
}

} // namespace

namespace {

// A customer made through the generic insert; returns its companyid.
int AddCustomer(const QString &code, const QString &name, const QString &linkman, const QString &phone)
{
    // Doubles apostrophes as in SaveBill, which the customer name 批量'户 needs.
    auto quoted = [](const QString &t) { return QLatin1Char('\'') + QString(t).replace("'", "''") + QLatin1Char('\''); };
    // Every customer gets the same nextdate, 2027-01-15, which the reminder test expects in its
    // text.
    const QJsonArray reply = Session().Proxy->AA_Insert1(
        QJsonArray{"aa_company", "tablecode,name,linkman,phone,nextdate",
                   QStringList{quoted(code), quoted(name), quoted(linkman), quoted(phone), "'2027-01-15'"}.join(','),
                   QStringLiteral("tablecode=%1").arg(quoted(code)), "客户户号", "companyid"}).value();
    EXPECT_EQ(reply.at(0).toString(), QString()) << reply.at(0).toString().toStdString();
    return reply.at(1).toString().toInt();
}

} // namespace

TEST_F(BillSmsTest, TheBatchOfBillsListsTheSendableOnesInTheOpenersOrderAndQueuesThem)
{
    const int full = SaveBill(QStringLiteral("13900000011"), QStringLiteral("O'Neil"), ThreeLines());
    const int fiveDigits = SaveBill(QStringLiteral("12345"), QStringLiteral("王二"));
    const int noContact = SaveBill(QStringLiteral("13900000013"), QString());
    int steps = 0;
    // The ids are passed in an order different from that of saving, so sorted rows would be
    // noticed.
    const BatchSmsPreview preview =
        BuildBatchSmsPreview(BatchSmsSource::Bills, {noContact, fiveDigits, 999999, full}, [&] { ++steps; });
    // The callback runs once for each id, also for the two that give no row.
    EXPECT_EQ(steps, 4);
    // A bill that doesn't exist is left out quietly and is not reported as a read error.
    EXPECT_EQ(preview.readError, QString());
    // Of four ids two remain: 12345 is no mobile number and 999999 is no bill. A missing contact
    // does not exclude a bill.
    ASSERT_EQ(preview.rows.size(), 2);
    const BatchSmsRow &first = preview.rows[0], &second = preview.rows[1];
    EXPECT_EQ(first.referenceId, noContact);
    EXPECT_EQ(first.linkman, QString());
    EXPECT_EQ(first.mobile, QStringLiteral("13900000013"));
    EXPECT_EQ(second.referenceId, full);
    EXPECT_EQ(second.linkman, QStringLiteral("O'Neil"));
    EXPECT_EQ(second.customerCode, QStringLiteral("KH0001"));
    EXPECT_EQ(second.customerName, QStringLiteral("测试户"));
    EXPECT_EQ(second.code, BillText(full, "billcode"));
    EXPECT_EQ(second.sentCount, BillText(full, "smsqty"));
    // The batch fills the template as the single expansion does, detail lines included.
    const QString bill = SmsTemplate(Session().SmsDefaultTemplate);
    EXPECT_EQ(second.text, ExpandSmsText(SmsKindBill, full, bill) + Session().SmsSignature);
    EXPECT_EQ(first.text, ExpandSmsText(SmsKindBill, noContact, bill) + Session().SmsSignature);
    EXPECT_TRUE(second.text.contains(QStringLiteral("自来水费"))) << second.text.toStdString();

    const int before = QueuedCount();
    const QString smsBefore = BillText(full, "smsqty");
    // The messages are queued in row order, so the last one in the queue belongs to the second
    // row.
    ASSERT_EQ(QueueSms(QueueSourceOf(BatchSmsSource::Bills), BatchSmsMessages(preview.rows)).value(), QString());
    EXPECT_EQ(QueuedCount(), before + 2);
    const Queued last = LastQueued();
    EXPECT_EQ(last.linkman, QStringLiteral("O'Neil"));
    EXPECT_EQ(last.content, second.text);
    EXPECT_EQ(last.billcode, second.code);
    // Queueing raises the bill's counter by one; the comparison is relative to the value read just
    // before.
    EXPECT_EQ(BillText(full, "smsqty").toInt(), smsBefore.toInt() + 1);
}

TEST_F(BillSmsTest, TheBatchOfCustomersFillsTheReminderTemplate)
{
    const int quoted = AddCustomer(QStringLiteral("PL0001"), QStringLiteral("批量'户"), QString(), QStringLiteral("13900000021"));
    const int fixedLine = AddCustomer(QStringLiteral("PL0002"), QStringLiteral("座机户"), QStringLiteral("李四"),
                                      QStringLiteral("0571-88123456"));
    const int plain = AddCustomer(QStringLiteral("PL0003"), QStringLiteral("普通户"), QStringLiteral("王五"), QStringLiteral("13900000023"));
    // The customer with the landline drops out, and the others keep the order given: plain, then
    // quoted.
    const BatchSmsPreview preview = BuildBatchSmsPreview(BatchSmsSource::Reminders, {plain, fixedLine, quoted});
    ASSERT_EQ(preview.rows.size(), 2);
    EXPECT_EQ(preview.rows[0].customerCode, QStringLiteral("PL0003"));
    // For a reminder the code of the row is the customer's code, where a bill's row has its
    // billcode.
    EXPECT_EQ(preview.rows[0].code, QStringLiteral("PL0003"));
    EXPECT_EQ(preview.rows[0].linkman, QStringLiteral("王五"));
    EXPECT_EQ(preview.rows[1].customerName, QStringLiteral("批量'户"));
    EXPECT_EQ(preview.rows[1].referenceId, quoted);
    const QString reminder = SmsTemplate(SmsTemplateReminder1);
    for (const BatchSmsRow &r : preview.rows)
        EXPECT_EQ(r.text, ExpandSmsText(SmsKindReminder, int(r.referenceId), reminder) + Session().SmsSignature);
    // Template 4, <户名>请于<下次交费>前交费, filled with the name and 2027-01-15 and followed by the
    // signature; the apostrophe appears once, not doubled.
    EXPECT_EQ(preview.rows[1].text, QStringLiteral("批量'户请于2027-01-15前交费【演示水务】"));

    ASSERT_EQ(QueueSms(QueueSourceOf(BatchSmsSource::Reminders), BatchSmsMessages(preview.rows)).value(), QString());
    const Queued last = LastQueued();
    EXPECT_EQ(last.content, preview.rows[1].text);
    EXPECT_EQ(last.linkman, QString());
    EXPECT_EQ(last.kind, QStringLiteral("交费提醒"));
    const auto counted = FetchDataSet(0, QStringLiteral("aa_company a"), QStringLiteral("jf_smsqty"), QStringLiteral("companyid asc"), 1,
                                      QStringLiteral("companyid=%1").arg(quoted));
    ASSERT_TRUE(counted) << counted.message().toStdString();
    // Reminders are counted on the customer, not on a bill. The customer is new, so one message
    // gives exactly 1.
    EXPECT_EQ(counted->integer(QStringLiteral("jf_smsqty")), 1);
}

TEST_F(BillSmsTest, TheDemoTemplatesLeaveNoPlaceholder)
{
    auto config = FetchDataSet(0, QStringLiteral("oa_smsconfig a"), QStringLiteral("*"), QStringLiteral("smsconfigid asc"), 1,
                               QString());
    ASSERT_TRUE(config) << config.message().toStdString();
    // Replaces the settings from SetUp with those stored in the demo database, so the texts
    // checked below are the demo's own; TearDown undoes it.
    ApplySmsSettings(Session(), *config);
    // A demo bill with its two lines, and a customer who has paid and is due.
    const auto bill = FetchDataSet(0, QStringLiteral("ss_sale a"), QStringLiteral("saleid"), QStringLiteral("saleid desc"), 1,
                                   QStringLiteral("billstate=1"));
    // The && keeps the dataset from being touched when the request failed.
    ASSERT_TRUE(bill && bill->recordCount() > 0);
    const int saleId = int(bill->integer(QStringLiteral("saleid")));
    const auto customer = FetchDataSet(0, QStringLiteral("v_aa_company a"), QStringLiteral("companyid"), QStringLiteral("companyid asc"),
                                       1, QStringLiteral("nextdate is not null and newdate is not null"));
    ASSERT_TRUE(customer && customer->recordCount() > 0);
    const int companyId = int(customer->integer(QStringLiteral("companyid")));

    // Whatever is left in brackets, or the company word, is a placeholder the
    // expansion does not know.
    const QRegularExpression leftover(QStringLiteral("<[^<>]*>|\\[[^\\[\\]]*\\]|公司简称"));
    // An ASSERT in here leaves only the lambda, so the loops go on to the next template; the
    // number in the message tells which one failed.
    auto expectFilled = [&](int kind, int id, int number) {
        const QString tmpl = SmsTemplate(number);
        ASSERT_FALSE(tmpl.trimmed().isEmpty()) << "template " << number;
        const QString text = ExpandSmsText(kind, id, tmpl);
        // Expansion returns the template unchanged when the row isn't found, so an equal text
        // would mean that nothing was filled in.
        EXPECT_NE(text, tmpl) << "template " << number;
        EXPECT_FALSE(text.contains(leftover)) << "template " << number << ": " << text.toStdString();
    };
    for (int number : {SmsTemplateBill1, SmsTemplateBill2, SmsTemplateBill3})
        expectFilled(SmsKindBill, saleId, number);
    for (int number : {SmsTemplateReminder1, SmsTemplateReminder2})
        expectFilled(SmsKindReminder, companyId, number);
    // The detail line goes into the bill text that lists the fees.
    EXPECT_FALSE(SmsTemplate(SmsTemplateDetailLine).trimmed().isEmpty());
    EXPECT_TRUE(SmsTemplate(SmsTemplateBill2).contains(QStringLiteral("<收费明细>")));
    // Expands a second time to check the joined fee lines, which the loop above tests only for
    // leftovers.
    const QString fees = ExpandSmsText(SmsKindBill, saleId, SmsTemplate(SmsTemplateBill2));
    EXPECT_TRUE(fees.contains(QStringLiteral("自来水费")) && fees.contains(QStringLiteral("、污水处理费"))) << fees.toStdString();

    // 批量短信 of bills and of customers queues the same texts.
    for (const auto &[source, id] : {std::pair{BatchSmsSource::Bills, saleId}, std::pair{BatchSmsSource::Reminders, companyId}}) {
        // The step callback is optional and left out here. The batch picks the template itself,
        // for bills the one the loaded settings name as default.
        const BatchSmsPreview preview = BuildBatchSmsPreview(source, {id});
        ASSERT_EQ(preview.rows.size(), 1);
        EXPECT_FALSE(preview.rows[0].text.contains(leftover)) << preview.rows[0].text.toStdString();
        EXPECT_TRUE(preview.rows[0].text.endsWith(QStringLiteral("【演示水务】")));
    }
}
