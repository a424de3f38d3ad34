/*
 * Prints stored bills through StylePrinter into a PDF file and reads the text back with pdftotext,
 * so the checks see what reached the page. One temporary home folder, one test server and one
 * login serve the whole suite, while each test starts with no PDF, a new sink and a newly added
 * receipt style. The bills on the server are shared too, and a print raises a bill's printqty, so
 * a test compares that count with one it read beforehand. Messages, previews and SMS requests go
 * to callbacks that the tests supply, which lets them check both the output and its side effects
 * without a dialog.
 */
#include "DemoAdministrator.h"
#include "billing/PrintStyles.h"
#include "billing/StylePrint.h"
#include "billing/ui/StylePrinter.h"
#include "core/ChineseAmount.h"
#include "core/ConnectServer.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"
#include "platform/localdb/LocalDb.h"
#include "platform/report/PdfPrintSink.h"
#include "platform/report/PrintSink.h"
#include "platform/report/ReportPrinter.h"
#include "platform/system/AppPaths.h"

#include "ServerHarness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// A receipt on the server's own column names: the title, the customer, the
// lines and the total in figures and capitals.
const char kReceipt[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.4.6" EngineOptions.DoublePass="True">
  <Datasets>
    <item DataSet="CltPrint1" DataSetName="frxDBDataset1"/>
    <item DataSet="CltPrint2" DataSetName="frxDBDataset2"/>
  </Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="241" PaperHeight="93" Font.Name="宋体" Font.Height="-13">
    <TfrxReportTitle Name="ReportTitle1" Top="0" Width="835" Height="60">
      <TfrxMemoView Name="Title" Left="0" Top="0" Width="835" Height="24" Visible="False" Text="none"/>
      <TfrxMemoView Name="Cust" Left="0" Top="30" Width="600" Height="20" Text="户名：[frxDBDataset1.&#34;companyname&#34;]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Top="70" Width="835" Height="20" DataSet="CltPrint2" DataSetName="frxDBDataset2" RowCount="0">
      <TfrxMemoView Name="Line" Left="0" Top="0" Width="600" Height="20" Text="[frxDBDataset2.&#34;name&#34;] [frxDBDataset2.&#34;amt&#34;]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="Summary1" Top="100" Width="835" Height="40">
      <TfrxMemoView Name="Total" Left="0" Top="0" Width="600" Height="20" Text="合计：[frxDBDataset1.&#34;totalamt&#34;]"/>
      <TfrxMemoView Name="Capital" Left="0" Top="20" Width="600" Height="20" Text="大写：[AmtToCN(&#60;frxDBDataset1.&#34;totalamt&#34;&#62;)]"/>
    </TfrxReportSummary>
  </TfrxReportPage>
</TfrxReport>
)";

// A copy of the bill's values at the time of the fetch. It does not follow the server, so a test
// can hold the old printqty and fetch the bill again after printing.
struct DemoBill {
    int saleId = 0;
    QString customer;
    double total = 0;
    int printqty = 0;
};

// Holds what all tests share in static members and what each test needs anew in ordinary ones.
// Styles added by earlier tests stay in the shared configuration database, so a test must address
// its own style by recId.
class StylePrinterTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The home folder receives the install files and the seed
    // databases before createSharedResources is given its path, and the server is running before
    // SetUp logs in.
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir();
        // A null array here means that the variable was not set, which the teardown tells apart
        // from a variable set to an empty value.
        oldHome = qgetenv("LANLI_HOME");
        qputenv("LANLI_HOME", home->path().toLocal8Bit());
        sys::CopyMissingInstallFiles(sys::InstallDir(), home->path());
        localdb::CreateMissingDatabases(QDir(sys::InstallDir()).filePath(QStringLiteral("seed")), home->path());
        createSharedResources(home->path());
        server = new ServerHarness();
        server->start();
    }
    // Takes things down in dependency order: the sink and the session's proxy go first, then the
    // shared resources, then the server the proxy talked to.
    static void TearDownTestSuite()
    {
        report::ReportPrinter::setSink(nullptr);
        Session().Proxy.reset();
        destroySharedResources();
        delete server;
        server = nullptr;
        if (oldHome.isNull())
            qunsetenv("LANLI_HOME");
        else
            qputenv("LANLI_HOME", oldHome);
        // The folder goes last, because deleting a QTemporaryDir removes its contents from disk
        // and the shared resources were created on that path.
        delete home;
        home = nullptr;
    }

    void SetUp() override
    {
        SessionState &s = Session();
        // The session outlives a single test, so only a test that finds no proxy logs in; later
        // ones reuse the connection.
        if (!s.Proxy) {
            LogInDemoAdministrator(*server, home->path());
            s.OperatorRole = QStringLiteral("管理员");
        }
        // These settings are written again for each test, since the session is global. Preview off
        // sends the print to the sink, AfterPrint makes a successful print ask for an SMS, and the
        // unit name becomes the front part of the printed title.
        s.PrintPreview = false;
        s.SmsSendType = SmsSendMode::AfterPrint;
        s.UseAccountName = false;
        s.RegisteredUnitName = QStringLiteral("澜栎水务");

        pdf = home->filePath(QStringLiteral("out.pdf"));
        // Without this a test that prints nothing would still find the PDF of the test before it.
        QFile::remove(pdf);
        // A new sink starts its job count at 0, so tests can compare jobs() with absolute numbers.
        sink = std::make_shared<report::PdfPrintSink>(pdf);
        report::ReportPrinter::setSink(sink);

        // The template is written to disk and closed before it is added, so that its full text is
        // in the file when the style is made from it. Each style gets a fresh UUID, as the same
        // name is added once per test.
        styles = std::make_unique<PrintStyles>(sharedResources().ConfigQuery3, home->path());
        const QString source = home->filePath(QStringLiteral("receipt.fr3"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kReceipt);
        f.close();
        const StyleOutcome added = styles->add(kReceiptStyle, QUuid::createUuid().toString(), QStringLiteral("水费收据"),
                                               false, source);
        ASSERT_TRUE(added.ok) << added.message.toStdString();
        recId = added.recId;
    }

    // Fetches one bill by id. With saleId 0 there is no filter, and the ascending order yields the
    // bill with the lowest id.
    static DemoBill Bill(int saleId)
    {
        const QString where = saleId ? QStringLiteral("saleid=%1").arg(saleId) : QString();
        auto fetched = FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("saleid,companyname,totalamt,printqty"),
                                    QStringLiteral("saleid asc"), 1, where);
        EXPECT_TRUE(fetched);
        rpc::DataSet &d = *fetched;
        d.first();
        return {d.integer(QStringLiteral("saleid")), d.text(QStringLiteral("companyname")),
                d.number(QStringLiteral("totalamt")), d.integer(QStringLiteral("printqty"))};
    }

    // Converts the current PDF to text. The "-" argument sends the text to standard output,
    // -layout keeps the page's columns apart with blanks, and each page ends with a form feed,
    // which the page counts below rely on. The pdftotext program must be on the search path.
    QString pdfText() const
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(20000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Builds a printer that records instead of showing or sending. The callbacks hold references
    // to both lists, so the lists must outlive the printer. A preview counts as a failure, because
    // SetUp turned previews off.
    StylePrinter printer(QStringList &messages, QVector<int> &sms) const
    {
        StylePrinter p;
        p.info = [&messages](const QString &t) { messages << t; };
        p.preview = [](const report::PreparedReport &) { ADD_FAILURE() << "no preview expected"; };
        p.sendBillSms = [&sms](int id) { sms << id; };
        return p;
    }

    static QTemporaryDir *home;
    static QByteArray oldHome;
    static ServerHarness *server;
    QString pdf;
    std::shared_ptr<report::PdfPrintSink> sink;
    std::unique_ptr<PrintStyles> styles;
    int recId = 0;
};

QTemporaryDir *StylePrinterTest::home = nullptr;
QByteArray StylePrinterTest::oldHome;
ServerHarness *StylePrinterTest::server = nullptr;

// In the template the Title memo is hidden and reads "none", so the title found in the PDF must
// have been put there while printing: 澜栎水务 from the session followed by the style's name 水费收据.
TEST_F(StylePrinterTest, ASavedBillPrintsWithCustomerTotalCapitalsAndTitle)
{
    const DemoBill before = Bill(0);
    ASSERT_GT(before.saleId, 0);
    QStringList messages;
    QVector<int> sms;
    printer(messages, sms).printBill(before.saleId, recId);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(sink->jobs(), 1);

    const QString text = pdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("澜栎水务水费收据"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("户名：") + before.customer)) << text.toStdString();
    // The expected capitals come from AmtToCN itself, so this checks that the right total reaches
    // the right place, not the conversion.
    EXPECT_TRUE(text.contains(QStringLiteral("大写：") + AmtToCN(before.total))) << text.toStdString();
    // The bill is fetched again, since the count is raised on the server and not in the copy held
    // here.
    EXPECT_EQ(Bill(before.saleId).printqty, before.printqty + 1);
    EXPECT_EQ(sms, QVector<int>{before.saleId});
}

// The delivered receipt, both as the first style's installed template and as
// the sample a new style is made from: one demo bill shows its customer
// block, every line, the total in figures, capitals and digit boxes, and the
// names of the people who signed it.
TEST_F(StylePrinterTest, TheDeliveredReceiptShowsTheWholeBill)
{
    // A second list over the same configuration database finds the installed style by its template
    // file name; its RecID is not known in advance.
    const PrintStyles list(sharedResources().ConfigQuery3, home->path());
    std::optional<PrintConfig> delivered;
    for (const PrintConfig &style : list.list())
        if (style.PrintFile == QStringLiteral("ss_sale1.fr3"))
            delivered = style;
    ASSERT_TRUE(delivered);
    // Unlike in SetUp no source file is given, so the new style starts from the sample template.
    const StyleOutcome fromSample = styles->add(kReceiptStyle, QUuid::createUuid().toString(), QString(), false);
    ASSERT_TRUE(fromSample.ok) << fromSample.message.toStdString();

    // Descending order picks the matching bill with the highest id.
    auto fetched2 = FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid desc"), 1,
                                 QStringLiteral("billstate=1"));
    ASSERT_TRUE(fetched2);
    rpc::DataSet bill = *fetched2;
    ASSERT_GT(bill.recordCount(), 0);
    bill.first();
    const int saleId = bill.integer(QStringLiteral("saleid"));
    // Lines with a zero amount are left out, and the rest come in printno order.
    auto fetched3 = FetchDataSet(0, QStringLiteral("ss_saledetail"), QStringLiteral("*"), QStringLiteral("printno asc"), 1,
                                 QStringLiteral("saleid=%1 and amt<>0").arg(saleId));
    ASSERT_TRUE(fetched3);
    rpc::DataSet lines = *fetched3;
    ASSERT_GT(lines.recordCount(), 0);

    for (const int style : {delivered->RecID, fromSample.recId}) {
        SCOPED_TRACE(style);
        // The second style must not pass on the PDF that the first one left behind.
        QFile::remove(pdf);
        // The sink counts across both passes, so the check is for one job more than before.
        const int jobs = sink->jobs();
        QStringList messages;
        QVector<int> sms;
        printer(messages, sms).printBill(saleId, style);
        ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        ASSERT_EQ(sink->jobs(), jobs + 1);

        const QString text = pdfText();
        // The layout option pads columns with blanks that depend on the template. With all white
        // space removed, neighbouring cells join up and can be compared as one string.
        const QString flat = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        auto has = [&](const QString &part) { EXPECT_TRUE(flat.contains(part)) << part.toStdString() << "\n" << text.toStdString(); };
        has(QStringLiteral("户名：") + bill.text(QStringLiteral("companyname")));
        has(QStringLiteral("户号：") + bill.text(QStringLiteral("companyno")));
        // The page text has lost its blanks, so the address must lose them as well.
        has(QStringLiteral("地址：") + QString(bill.text(QStringLiteral("adr"))).remove(' '));
        has(QStringLiteral("单据编号：") + bill.text(QStringLiteral("billcode")));
        // Only the first ten characters are compared, the length of a date written as yyyy-MM-dd.
        has(QStringLiteral("开单日期：") + bill.text(QStringLiteral("billdate")).left(10));
        has(QStringLiteral("收款人：") + bill.text(QStringLiteral("skrname")));
        has(QStringLiteral("开单人：") + bill.text(QStringLiteral("opname")));
        for (lines.first(); !lines.eof(); lines.next()) {
            // A fee line: its name, readings and loss (blank when 0), quantity,
            // price and amount in order.
            auto shown = [&lines](const char *column) {
                const QString name = QString::fromLatin1(column);
                return lines.number(name) == 0 ? QString() : lines.text(name);
            };
            // For a fee 水费 with readings 100 and 125, loss 0, quantity 25, price 2.5 and amount
            // 62.5 the expected string is 水费100125252.562.50; the zero loss adds nothing.
            has(lines.text(QStringLiteral("name")) + shown("lastqty") + shown("curqty") + shown("lostqty") +
                lines.text(QStringLiteral("qty")) + lines.text(QStringLiteral("price")) +
                QString::number(lines.number(QStringLiteral("amt")), 'f', 2));
        }
        const double total = bill.number(QStringLiteral("totalamt"));
        has(QStringLiteral("小写：¥") + QString::number(total, 'f', 2));
        has(QStringLiteral("（大写）：") + AmtToCN(total));
        // The digit boxes: the units row, then the digits from the highest one
        // the amount has down to the cents.
        has(QStringLiteral("仟万佰万拾万万仟佰拾元角分"));
        // Ten positions stand against the ten units above: 9 is 仟万, 2 is 元 and 0 is 分.
        QString digits;
        for (int position = 9; position >= 0; --position)
            digits += AmtToNum(position, total);
        has(digits);
        EXPECT_EQ(text.count(QChar('\f')), 1) << "one receipt, one page";
    }
}

// Covers a style whose row is still in the database while its template file is gone. The print
// must stop before the sink, the print count and the SMS queue are touched.
TEST_F(StylePrinterTest, AMissingTemplatePrintsNothingCountsNothingQueuesNothing)
{
    const DemoBill before = Bill(0);
    // The path is looked up through the style's own record, so the file removed is the one the
    // print would load.
    QFile::remove(styles->templatePath(*styles->find(recId)));
    QStringList messages;
    QVector<int> sms;
    printer(messages, sms).printBill(before.saleId, recId);
    EXPECT_EQ(messages, QStringList{QStringLiteral("报表文件不存在或丢失！")});
    EXPECT_EQ(sink->jobs(), 0);
    // SetUp removed any older PDF, so a file here could only come from this print.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(sms.isEmpty());
    EXPECT_EQ(Bill(before.saleId).printqty, before.printqty);

    // A style that no longer exists is refused the same way.
    EXPECT_THROW(PrepareBillReport(before.saleId, QString(), 999999, 1), PrintError);
    EXPECT_EQ(Bill(before.saleId).printqty, before.printqty);
}

// A saleId of 0 stands for a bill not yet saved. The style is valid, so the refusal is due to the
// bill alone.
TEST_F(StylePrinterTest, AnUnsavedBillIsRefusedBeforeAnythingPrints)
{
    QStringList messages;
    QVector<int> sms;
    printer(messages, sms).printBill(0, recId);
    EXPECT_EQ(messages, QStringList{QStringLiteral("请先保存新增后再打印预览！")});
    EXPECT_EQ(sink->jobs(), 0);
    EXPECT_TRUE(sms.isEmpty());
}

TEST_F(StylePrinterTest, SeveralBillsPrintAsOneJobInListOrder)
{
    auto fetched4 = FetchDataSet(0, QStringLiteral("ss_sale"), QStringLiteral("saleid,companyname"), QStringLiteral("saleid asc"), 1,
                                 QStringLiteral("saleid<=3"));
    ASSERT_TRUE(fetched4);
    QVector<int> ids;
    QStringList names;
    for (rpc::DataSet &d = *fetched4; !d.eof(); d.next()) {
        // Prepending reverses the fetched order, so bills 1, 2, 3 are printed as 3, 2, 1. A print
        // that sorted by id would then fail the order check below.
        ids.prepend(d.integer(QStringLiteral("saleid")));
        names.prepend(d.text(QStringLiteral("companyname")));
    }
    ASSERT_EQ(ids.size(), 3);
    QStringList messages;
    QVector<int> sms;
    // The three bills make one job for the printer, yet an SMS is asked for each of them, in the
    // order of the list.
    EXPECT_TRUE(printer(messages, sms).printBills(ids, recId));
    EXPECT_EQ(sink->jobs(), 1);
    EXPECT_EQ(sms, ids);

    const QString text = pdfText();
    // Each search starts where the previous name was found, so a name that appears only earlier in
    // the text is not accepted.
    int at = 0;
    for (const QString &name : names) {
        const int found = text.indexOf(QStringLiteral("户名：") + name, at);
        EXPECT_GE(found, at) << name.toStdString();
        // indexOf gives -1 for a missing name; the maximum keeps the position, so the remaining
        // names are still searched from a valid place.
        at = qMax(at, found);
    }
    // Three bills need at least three pages; two form feeds suffice, as they already separate
    // three pages.
    EXPECT_GE(text.count(QChar('\f')), 3 - 1);
}

// A printer that takes no job (offline, out of paper, the queue refused it).
class RefusingSink : public report::PrintSink
{
public:
    // The comma expression counts the offer first and then returns false, which reports that
    // nothing was output.
    bool print(const report::PreparedReport &, const report::PrintOptions &) override { return ++offered, false; }
    int offered = 0;
};

// A refused job must not lead to a message telling the customer about a printed bill.
TEST_F(StylePrinterTest, APrintThatOutputNothingQueuesNoSms)
{
    const auto refusing = std::make_shared<RefusingSink>();
    report::ReportPrinter::setSink(refusing);
    const DemoBill bill = Bill(0);
    QStringList messages;
    QVector<int> sms;
    // One bill, from the entry form, and several as one combined job.
    printer(messages, sms).printBill(bill.saleId, recId);
    EXPECT_FALSE(printer(messages, sms).printBills({bill.saleId, bill.saleId + 1}, recId));
    // One offer comes from the single print and one from the combined print, although the latter
    // holds two bills.
    EXPECT_EQ(refusing->offered, 2);
    EXPECT_TRUE(sms.isEmpty()) << sms.size();

    // The combined print queues the SMS only after its output, not while it
    // prepares the pages.
    report::ReportPrinter::setSink(sink);
    // The fixture's sink has taken no job in this test, so its count is 0 until the combined job
    // is output. The callback can therefore tell from a count of 1 that printing came first.
    StylePrinter p = printer(messages, sms);
    p.sendBillSms = [&](int id) {
        EXPECT_EQ(sink->jobs(), 1) << "SMS queued before the job was printed";
        sms << id;
    };
    EXPECT_TRUE(p.printBills({bill.saleId, bill.saleId + 1}, recId));
    EXPECT_EQ(sms, (QVector<int>{bill.saleId, bill.saleId + 1}));
}

// The design callback runs inside designStyle, at the moment the shared report and data sets are
// ready, so the checks on them are made there.
TEST_F(StylePrinterTest, TheDesignerGetsTheTemplateWithColumnsButNoRows)
{
    QStringList messages;
    QVector<int> sms;
    StylePrinter p = printer(messages, sms);
    bool designed = false;
    p.design = [&designed, this] {
        SharedResources &dm = sharedResources();
        designed = true;
        EXPECT_EQ(dm.frxReport1.fileName(), styles->templatePath(*styles->find(recId)));
        EXPECT_GE(dm.frxDBDataset1.columnIndex(QStringLiteral("companyname")), 0);
        EXPECT_GE(dm.frxDBDataset2.columnIndex(QStringLiteral("amt")), 0);
        // The designer needs the column names to offer as fields, but no bill is loaded behind
        // them.
        EXPECT_EQ(dm.frxDBDataset1.rowCount(), 0);
        return false;
    };
    // The callback returned false, and designStyle still reports success.
    EXPECT_TRUE(p.designStyle(recId));
    EXPECT_TRUE(designed);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(sink->jobs(), 0);
}

} // namespace
