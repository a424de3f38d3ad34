/*
 * Checks which installed fonts a template's font names are mapped to, and that text printed to PDF
 * with them can be read back unchanged. The first test looks at the mapper's choices alone. The
 * second draws sample lines with each candidate font and compares the mapper's verdict with what
 * pdftotext extracts. The third sends a whole receipt through loading, preparing and printing,
 * then compares the extracted lines. What can be checked depends on the machine, so the tests
 * branch or skip on missing fonts and on a missing pdftotext.
 */
#include "ReportTestSupport.h"

#include "platform/report/FontMapper.h"
#include "platform/report/PdfPrintSink.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/TableDataSource.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace report;

namespace {

bool haveFamily(const QString &family)
{
    return QFontDatabase::hasFamily(family);
}

bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Runs pdftotext with "-" as its output file, which sends the text to standard output. With layout
// set, the tool keeps the page's physical arrangement, so items side by side stay on one line.
QString pdfText(const QString &path, bool layout = false)
{
    QProcess p;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << path << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    // Non-fatal because ASSERT_TRUE cannot be used in a function that returns a value. After a
    // timeout the caller gets whatever was read so far, and its own comparison is likely to fail
    // too.
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of a PDF's text, each with its runs of blanks made one space.
QStringList pdfLines(const QString &path)
{
    QStringList lines;
    for (QString line : pdfText(path, true).split(QLatin1Char('\n'))) {
        // simplified() also removes the form feed that pdftotext writes after a page, so that
        // leftover becomes an empty line and is dropped. Leading blanks from centred text go the
        // same way.
        line = line.simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// The families the mapper is expected to prefer for Chinese text, the second one for fixed-width
// template fonts.
const QString kProject = QStringLiteral("WenQuanYi Micro Hei");
const QString kProjectMono = QStringLiteral("WenQuanYi Micro Hei Mono");

// Whatever Chinese fonts the machine has, a template's font comes out as the
// program's own where it is installed, and never as a font whose PDF text
// would differ from the print while one that keeps it is there.
TEST(FontMapper, TemplateFontsTakeTheProgramsFontsFirst)
{
    struct Case {
        const char *name;
        const char *latin;   // the metric-compatible font, or nullptr
        bool mono;
    };
    const std::vector<Case> cases{
        {"宋体", nullptr, false},
        {"黑体", nullptr, false},
        {"楷体_GB2312", nullptr, false},
        {"仿宋_GB2312", nullptr, false},
        {"微软雅黑", nullptr, false},
        {"Tahoma", nullptr, false},
        {"Noto Serif CJK SC", nullptr, false},
        {"Noto Sans CJK SC", nullptr, false},
        {"Arial", "Liberation Sans", false},
        {"Times New Roman", "Liberation Serif", false},
        {"Calibri", "Carlito", false},
        {"Courier New", "Liberation Mono", true},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        // The mapper's answer is a list in order of preference: a Latin font first where a
        // compatible one is installed, and the Chinese font last. Arial, for example, gives
        // Liberation Sans followed by the Chinese font.
        const QStringList families = FontMapper::families(name);
        ASSERT_FALSE(families.isEmpty());
        for (const QString &f : families)
            EXPECT_TRUE(haveFamily(f)) << f.toStdString() << " is not installed";
        QString chinese = families.constLast();
        if (c.latin && haveFamily(QString::fromLatin1(c.latin))) {
            EXPECT_EQ(families.constFirst(), QString::fromLatin1(c.latin));
            // Fatal, and exact: one Latin and one Chinese family, with nothing between them to
            // take over characters.
            ASSERT_EQ(families.size(), 2);
        }
        const QString own = c.mono ? kProjectMono : kProject;
        // The expectation steps down with what is installed: the fixed-width family for Courier
        // New, else the proportional one. With neither present no particular family is demanded,
        // only that the chosen one is installed.
        if (haveFamily(own)) {
            EXPECT_EQ(chinese, own);
        } else if (haveFamily(kProject)) {
            EXPECT_EQ(chinese, kProject);
        }
        // A font that loses text in the PDF is accepted only when the preferred family is absent.
        EXPECT_TRUE(FontMapper::keepsTextInPdf(chinese) || !haveFamily(kProject)) << chinese.toStdString();
        // The QFont must carry the same list in the same order, since Qt falls back through the
        // families in that order for missing characters.
        EXPECT_EQ(FontMapper::font(FontSpec{name}).families(), families);
    }
}

// The mapper's judgement of a font is the PDF writer's: text drawn in each
// Chinese font Debian ships reads back from the PDF exactly when the mapper
// says it does. (Noto CJK gives 水 the glyph of the radical ⽔ and draws the
// digits after Latin letters with glyphs no character maps to.)
TEST(FontMapper, ItsJudgementOfAFontIsThePdfWritersOwn)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The samples target the known trouble spots: digits following Latin letters (KH0104), and
    // characters such as 水, 日, 月, 金, 人, 用 and 大, which have look-alikes among the Unicode
    // radicals. Mixed punctuation and an amount complete them.
    const QStringList lines{QStringLiteral("户号：KH0104 单据编号：SF202612150001"),
                            QStringLiteral("水费 日期 月份 金额 人民币 用户 大写 王小明"),
                            QStringLiteral("ABC 0104 合计：¥1,234.56元")};
    QTemporaryDir dir;
    // Counts the families actually tested, so a machine with none of them reports a skip instead
    // of an empty pass.
    int judged = 0;
    for (const char *name : {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono", "WenQuanYi Zen Hei", "AR PL UMing CN",
                             "AR PL UKai CN", "Droid Sans Fallback", "Noto Sans CJK SC", "Noto Serif CJK SC",
                             "Noto Sans Mono CJK SC"}) {
        const QString family = QString::fromLatin1(name);
        if (!haveFamily(family))
            continue;
        SCOPED_TRACE(name);
        ++judged;
        const QString path = dir.filePath(family + QStringLiteral(".pdf"));
        {
            // The block ends the painter and then the writer before the file is read; until then
            // the PDF is incomplete. The painter is declared second so that it is destroyed first.
            QPdfWriter writer(path);
            writer.setResolution(600);
            QPainter painter(&writer);
            // Drawing units become 1/96 inch on a 600 dpi device: the 14 pixel font covers 14 *
            // 600 / 96 = 87.5 dots.
            painter.scale(600 / 96.0, 600 / 96.0);
            QFont font(family);
            font.setPixelSize(14);
            // The family alone: another font's glyphs would hide its faults.
            font.setStyleStrategy(QFont::NoFontMerging);
            double y = 20;
            for (const QString &text : lines) {
                QTextLayout layout(text, font);
                layout.beginLayout();
                // Far wider than any sample, so each text stays on a single line and the extracted
                // order matches the drawn order.
                layout.createLine().setLineWidth(10000);
                layout.endLayout();
                layout.draw(&painter, QPointF(10, y));
                y += 40;
            }
        }
        // What the family draws of the lines: a font without Latin letters
        // (Droid Sans Fallback) leaves them out of print and text alike.
        QFont font(family);
        font.setPixelSize(14);
        // QRawFont stands for one physical font without fallback, so supportsCharacter() answers
        // for this family alone, in keeping with the merging switched off above.
        const QRawFont raw = QRawFont::fromFont(font);
        QString drawn;
        for (const QChar c : lines.join(QString()))
            if (!c.isSpace() && raw.supportsCharacter(c))
                drawn += c;
        // Blanks are left out on both sides because pdftotext decides spacing itself. The rest
        // must match exactly: a single 水 read back as the radical ⽔ makes readsBack false.
        const bool readsBack = QString(pdfText(path)).remove(QRegularExpression(QStringLiteral("\\s"))) == drawn;
        // Works in both directions: the mapper fails for approving a font that loses text and
        // equally for rejecting one that keeps it.
        EXPECT_EQ(FontMapper::keepsTextInPdf(family), readsBack) << pdfText(path).toStdString();
    }
    if (!judged)
        GTEST_SKIP() << "no Chinese font installed";
    // A family that is not installed must not be reported as keeping text, or a missing font could
    // be taken for a usable one.
    EXPECT_FALSE(FontMapper::keepsTextInPdf(QStringLiteral("No Such Font Family")));
}

// A receipt whose memos name every kind of template font, printed: the PDF's
// text holds each field as it was printed, character for character.
const char kReceipt[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.4.6">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10" Font.Name="宋体" Font.Height="-13">
    <TfrxMasterData Name="MasterData1" Top="0" Width="718" Height="320" DataSetName="Bill">
      <TfrxMemoView Name="Title" Top="0" Width="700" Height="30" Font.Name="黑体" Font.Height="-21" Font.Style="1" ParentFont="False" HAlign="haCenter" Text="[Bill.&#34;title&#34;]"/>
      <TfrxMemoView Name="CustNo" Top="40" Width="700" Height="20" Text="户号：[Bill.&#34;custno&#34;]"/>
      <TfrxMemoView Name="BillNo" Top="65" Width="700" Height="20" Font.Name="Arial" Font.Height="-13" ParentFont="False" Text="单据编号：[Bill.&#34;billno&#34;]"/>
      <TfrxMemoView Name="Cust" Top="90" Width="700" Height="20" Font.Name="楷体_GB2312" Font.Height="-13" ParentFont="False" Text="户名：[Bill.&#34;custname&#34;]"/>
      <TfrxMemoView Name="Adr" Top="115" Width="700" Height="20" Font.Name="仿宋_GB2312" Font.Height="-13" ParentFont="False" Text="地址：[Bill.&#34;adr&#34;]"/>
      <TfrxMemoView Name="Fee" Top="140" Width="700" Height="20" Font.Name="Noto Serif CJK SC" Font.Height="-13" ParentFont="False" Text="[Bill.&#34;fee&#34;]"/>
      <TfrxMemoView Name="Amount" Top="165" Width="700" Height="20" Font.Name="Times New Roman" Font.Height="-13" ParentFont="False" Text="小写：¥[Bill.&#34;total&#34;]"/>
      <TfrxMemoView Name="Capital" Top="190" Width="700" Height="20" Font.Name="Noto Sans CJK SC" Font.Height="-13" ParentFont="False" Text="（大写）：[Bill.&#34;capital&#34;]"/>
      <TfrxMemoView Name="Meter" Top="215" Width="700" Height="20" Font.Name="Courier New" Font.Height="-13" ParentFont="False" Text="表号 [Bill.&#34;meter&#34;]"/>
      <TfrxMemoView Name="Date" Top="240" Width="700" Height="20" Font.Name="Calibri" Font.Height="-13" ParentFont="False" Text="开单日期：[Bill.&#34;billdate&#34;] 收款人：[Bill.&#34;payee&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// The memos stand 25 units or more apart and do not overlap, so each should come out as one line
// of the extracted text. Between them they use a Chinese, a Latin or an inherited page font.
TEST(PrintedReceipt, PdfTextHoldsEveryFieldExactly)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Report report;
    report.loadData(QByteArray(kReceipt));
    TableDataSource bill({QStringLiteral("title"), QStringLiteral("custno"), QStringLiteral("billno"),
                          QStringLiteral("custname"), QStringLiteral("adr"), QStringLiteral("fee"), QStringLiteral("total"),
                          QStringLiteral("capital"), QStringLiteral("meter"), QStringLiteral("billdate"),
                          QStringLiteral("payee")},
                         {{QStringLiteral("城东水厂水费收据"), QStringLiteral("KH0104"), QStringLiteral("SF202612150001"),
                           QStringLiteral("王小明"), QStringLiteral("幸福路8号2单元"),
                           QStringLiteral("居民生活用水 日月金人用大 120 140 20 3.50 70.00"), QStringLiteral("1,234.56"),
                           QStringLiteral("壹仟贰佰叁拾肆元伍角陆分"), QStringLiteral("WM2026-0104"),
                           QStringLiteral("2026-12-15"), QStringLiteral("李收费")}});
    ReportEngine engine(report);
    // The name must equal the band's DataSetName for the fields to resolve. The engine is given
    // the address of bill, so bill has to stay alive until prepare() is done.
    engine.setDataSource(QStringLiteral("Bill"), &bill);
    const PreparedReport out = engine.prepare();
    // One data row and one band that fits the page give one page. Stopping here keeps a layout
    // fault from showing up as a confusing text difference.
    ASSERT_EQ(out.pageCount(), 1);

    QTemporaryDir dir;
    // The test keeps its own shared pointer because it still needs path() after the printer has
    // let go of the sink.
    auto sink = std::make_shared<PdfPrintSink>(dir.filePath(QStringLiteral("receipt.pdf")));
    ReportPrinter::setSink(sink);
    const bool printed = ReportPrinter::print(out);
    // The sink is static state of ReportPrinter. It is reset before the assertion, which would
    // otherwise leave the function on failure with this sink still set for later tests.
    ReportPrinter::setSink(nullptr);
    ASSERT_TRUE(printed);
    const QStringList expected{QStringLiteral("城东水厂水费收据"),
                               QStringLiteral("户号：KH0104"),
                               QStringLiteral("单据编号：SF202612150001"),
                               QStringLiteral("户名：王小明"),
                               QStringLiteral("地址：幸福路8号2单元"),
                               QStringLiteral("居民生活用水 日月金人用大 120 140 20 3.50 70.00"),
                               QStringLiteral("小写：¥1,234.56"),
                               QStringLiteral("（大写）：壹仟贰佰叁拾肆元伍角陆分"),
                               QStringLiteral("表号 WM2026-0104"),
                               QStringLiteral("开单日期：2026-12-15 收款人：李收费")};
    // The whole list is compared, so a missing, extra, split or reordered line fails as surely as
    // a changed character. The expected lines follow the memos from top to bottom.
    EXPECT_EQ(pdfLines(sink->path()), expected);
}

} // namespace
