// Templates as operators bring them from the program this client replaces:
// each case is a small template written for the fault it shows, checked
// through the prepared pages, and saved by the designer without harm.
#include "ReportTestSupport.h"

#include "platform/report/FontMapper.h"
#include "platform/report/MemoLayout.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportLog.h"
#include "platform/report/TableDataSource.h"
#include "platform/report/TemplateReader.h"
#include "platform/report/ui/DesignCanvas.h"
#include "platform/report/ui/DesignerWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Collects pointers into the page's own item list, in the order the page holds them, so the page
// must outlive the result and keep its items unchanged. A name that was not printed gives an empty
// vector: callers assert the size before indexing, or use at(0), which throws instead of reading
// past the end.
std::vector<const PreparedItem *> itemsNamed(const PreparedPage &page, const QString &name)
{
    std::vector<const PreparedItem *> out;
    for (const auto &i : page.items)
        if (i.object->name == name)
            out.push_back(&i);
    return out;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. The round trip
// below counts on that and treats empty as failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Loads the template, saves it through the designer, loads and saves that
// again: the two saves must be the same bytes. Returns the first save.
QByteArray designerRoundTrip(const QByteArray &original)
{
    // The directory and the file in it go when this function returns, so the saved bytes are
    // handed back and not a path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.fr3"));
    // One pass: the bytes go to disk, a fresh Report loads them, and a designer window saves to
    // the same path. With a new Report for each pass, nothing can reach the second save except
    // through the file. Empty bytes stand for a pass that failed.
    auto saveThroughDesigner = [&](const QByteArray &data) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QByteArray();
        f.write(data);
        // Closing flushes the buffered bytes; without it the loader could open the same path and
        // find a short file.
        f.close();
        Report report;
        report.loadFile(path);
        DesignerWindow designer(report);
        if (!designer.save())
            return QByteArray();
        return readAll(path);
    };
    const QByteArray first = saveThroughDesigner(original);
    // Needed besides the comparison below: if both passes failed, both would be empty and equal,
    // and that check would pass. The original is not compared with the first save, since the
    // designer may write the same report in another form.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(saveThroughDesigner(first), first) << "the designer's save is not stable";
    return first;
}

// One-call run of the engine. A null data source leaves the engine without one, which suits
// templates that repeat by RowCount. The engine ends with this function, so tests read the
// returned pages while they keep the Report itself in scope.
PreparedReport prepare(const Report &report, const QString &alias = QString(), const DataSource *data = nullptr)
{
    ReportEngine engine(report);
    if (data)
        engine.setDataSource(alias, data);
    return engine.prepare();
}

// ---- Objects placed on the page outside any band ---------------------------

const QByteArray kPaymentSlip = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.3">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="60" PaperSize="256" LeftMargin="5" RightMargin="5" TopMargin="4" BottomMargin="4">
    <TfrxMemoView Name="SlipPayer" Left="10" Top="20" Width="200" Height="18" Text="缴款人：[Slip.&#34;payer&#34;]"/>
    <TfrxLineView Name="SlipRule" Left="0" Top="40" Width="340" Height="0" Frame.Typ="4"/>
  </TfrxReportPage>
</TfrxReport>
)";

// The slip has no band at all, so its objects must print without one to carry them. The left
// margin of 5 mm and the top margin of 4 mm are added to the object's own 10 and 20, while the
// width stays 200.
TEST(PageObjects, PrintAtTheirPlaceMeasuredFromTheMargins)
{
    Report report;
    report.loadData(kPaymentSlip);
    TableDataSource slip({QStringLiteral("payer")}, {{QStringLiteral("张三")}});
    const PreparedReport out = prepare(report, QStringLiteral("Slip"), &slip);
    ASSERT_EQ(out.pageCount(), 1);
    const auto payer = itemsNamed(out.page(0), QStringLiteral("SlipPayer"));
    ASSERT_EQ(payer.size(), 1u);
    EXPECT_NEAR(payer[0]->rect.left(), mmToPx(5) + 10, 1e-6);
    EXPECT_NEAR(payer[0]->rect.top(), mmToPx(4) + 20, 1e-6);
    EXPECT_NEAR(payer[0]->rect.width(), 200, 1e-6);
    // The field name is written with character references for its quotes. After XML decoding the
    // expression is Slip."payer", which finds its column through the alias given to prepare.
    EXPECT_EQ(out.text(*payer[0], 0), QStringLiteral("缴款人：张三"));
    EXPECT_EQ(itemsNamed(out.page(0), QStringLiteral("SlipRule")).size(), 1u);
    // Lookup by name must reach objects that hang directly on the page, not just those inside
    // bands.
    EXPECT_NE(report.findObject(QStringLiteral("SlipPayer")), nullptr);
    designerRoundTrip(kPaymentSlip);
}

// The stamp stands directly on the page while three rows flow down it. Two rows of 100 px fill
// most of the form's height and the third opens a second page, so the stamp has to appear once on
// each page, at the same place.
TEST(PageObjects, RepeatOnEveryPageBesideTheBands)
{
    const QByteArray form = R"(<TfrxReport>
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="60" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxMemoView Name="Stamp" Left="300" Top="0" Width="60" Height="18" Text="第 [Page#] 页"/>
    <TfrxMasterData Name="MasterData1" Top="20" Width="378" Height="100" RowCount="3">
      <TfrxMemoView Name="Row" Width="100" Height="18" Text="[Line#]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
    Report report;
    report.loadData(form);
    const PreparedReport out = prepare(report);
    ASSERT_EQ(out.pageCount(), 2);   // 60 mm hold two 100 px rows
    for (int p = 0; p < 2; ++p) {
        const auto stamp = itemsNamed(out.page(p), QStringLiteral("Stamp"));
        ASSERT_EQ(stamp.size(), 1u) << "page " << p;
        EXPECT_NEAR(stamp[0]->rect.top(), 0, 1e-6);
        // Pages are indexed from 0 but Page# counts from 1, so index 0 must read 第 1 页. The index
        // is passed to text() along with the item.
        EXPECT_EQ(out.text(*stamp[0], p), QStringLiteral("第 %1 页").arg(p + 1));
    }
    EXPECT_EQ(itemsNamed(out.page(0), QStringLiteral("Row")).size(), 2u);
    EXPECT_EQ(itemsNamed(out.page(1), QStringLiteral("Row")).size(), 1u);
    designerRoundTrip(form);
}

// ---- Designer settings after the closing root element ----------------------

TEST(TrailingDesignerText, IsKeptUnchangedForTheSave)
{
    // Begins with a line break and holds a bare < and &, which an XML reader going on past the
    // root element would reject. The CRLF pairs show whether line ends are altered on the way
    // through.
    const QByteArray trailing = "\r\n[Designer]\r\nLeft=120\r\nShowGrid=1 <not xml> & more\r\n";
    const QByteArray file = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.2.3">
  <TfrxReportPage Name="Page1" PaperWidth="80" PaperHeight="50">
    <TfrxReportTitle Name="ReportTitle1" Top="0" Width="300" Height="20">
      <TfrxMemoView Name="Memo1" Width="200" Height="18" Text="收据"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)" + trailing;
    Report report;
    ASSERT_NO_THROW(report.loadData(file));
    EXPECT_EQ(report.trailingText(), QString::fromUtf8(trailing));
    const PreparedReport out = prepare(report);
    ASSERT_EQ(out.pageCount(), 1);
    // Comparing the whole list, not looking for one entry, also shows that none of the trailing
    // text found its way onto the page.
    EXPECT_EQ(out.pageTexts(0), QStringList{QStringLiteral("收据")});
    const QByteArray saved = designerRoundTrip(file);
    // The closing tag and the trailing text are matched as one string, so a line break added
    // between them or a byte changed at the end would fail.
    EXPECT_TRUE(saved.endsWith("</TfrxReport>" + trailing));
    // A report element that never ends is still refused.
    EXPECT_THROW(report.loadData("<TfrxReport><TfrxReportPage Name=\"Page1\"/>"), ReportError);
}

// ---- Text that is not all valid UTF-8 ---------------------------------------

struct DecodingCase {
    const char *codec;          // the installation's code page
    QString printer;            // what the single-byte printer name reads as
};

// Runs the same mixed-encoding file once for each fallback code page. The parameter sets both the
// codec and how the one stray byte in the printer name must read.
class HonestDecoding : public ::testing::TestWithParam<DecodingCase>
{
protected:
    // The fallback codec is static state of TemplateReader and outlives a test. Resetting it here,
    // which happens after a failed assertion too, keeps one case's code page from deciding how
    // later tests read their files.
    void TearDown() override { TemplateReader::setFallbackCodec({}); }
};

TEST_P(HonestDecoding, RepairsOnlyTheInvalidBytes)
{
    // Set before the load, because the bytes are decoded while the template is read. It stays in
    // force for the designer's passes further down, which read the same raw bytes again.
    TemplateReader::setFallbackCodec(GetParam().codec);
    // Valid UTF-8 throughout, except the printer name (one Windows-1252 byte)
    // and a caption saved in GBK (自来水).
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<TfrxReport PrintOptions.Printer=\"Impressora Padr\xE3o\">\n"
        "  <TfrxReportPage Name=\"Page1\">\n"
        "    <TfrxMemoView Name=\"Title\" Width=\"300\" Height=\"18\" Text=\"CONFISS\xC3\x83O 收费\"/>\n"
        "    <TfrxMemoView Name=\"Caption\" Top=\"20\" Width=\"300\" Height=\"18\" Text=\"\xD7\xD4\xC0\xB4\xCB\xAE\"/>\n"
        "  </TfrxReportPage>\n"
        "</TfrxReport>\n";
    Report report;
    report.loadData(file);
    // The title is valid UTF-8 and has to stay as it is under either code page. Decoding the
    // entire file in the fallback as soon as one bad byte turns up would garble it.
    EXPECT_EQ(report.findObject(QStringLiteral("Title"))->text, QStringLiteral("CONFISSÃO 收费"));
    EXPECT_EQ(report.root().attr(QStringLiteral("PrintOptions.Printer")), GetParam().printer);
    // Compared under GB18030 alone; in Windows-1252 the same six bytes are Latin letters and
    // signs. The last two, CB AE, also form a valid UTF-8 sequence, so 水 comes out only if they
    // are decoded together with the invalid bytes before them, not left as they are.
    if (QByteArray(GetParam().codec) == "GB18030") {
        EXPECT_EQ(report.findObject(QStringLiteral("Caption"))->text, QStringLiteral("自来水"));
    }
    const QByteArray saved = designerRoundTrip(file);
    // Whatever code page repaired the text, the save is UTF-8 throughout, so a later load needs no
    // fallback. The title's bytes must come through unchanged.
    EXPECT_TRUE(TemplateReader::isValidUtf8(saved));
    EXPECT_TRUE(saved.contains("CONFISS\xC3\x83O 收费"));
}

// In Windows-1252 the byte E3 is ã. In GB18030 it is the first half of a pair and could swallow
// the o after it, so the expected text is one replacement character with the o still in place.
INSTANTIATE_TEST_SUITE_P(CodePages, HonestDecoding,
                         ::testing::Values(DecodingCase{"GB18030", QStringLiteral("Impressora Padr\uFFFDo")},
                                           DecodingCase{"WINDOWS-1252", QStringLiteral("Impressora Padrão")}));

// No fallback is set here: the encoding named in the XML declaration decides. CB AE B7 D1 must
// read as 水费 under GB2312, and BA as º under windows-1252.
TEST(HonestDecodingDeclared, AFileDeclaredInACodePageReadsInIt)
{
    const QByteArray gbk = "<?xml version=\"1.0\" encoding=\"GB2312\"?><TfrxReport><TfrxReportPage Name=\"P\">"
                           "<TfrxMemoView Name=\"M\" Text=\"\xCB\xAE\xB7\xD1\"/></TfrxReportPage></TfrxReport>";
    Report report;
    report.loadData(gbk);
    EXPECT_EQ(report.findObject(QStringLiteral("M"))->text, QStringLiteral("水费"));
    const QByteArray latin = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><TfrxReport><TfrxReportPage Name=\"P\">"
                             "<TfrxMemoView Name=\"M\" Text=\"Recibo n\xBA\"/></TfrxReportPage></TfrxReport>";
    // Loaded into the same Report on purpose. Both files name their memo M, so finding the Latin
    // text also shows that the second load replaced the first and did not add to it.
    report.loadData(latin);
    EXPECT_EQ(report.findObject(QStringLiteral("M"))->text, QStringLiteral("Recibo nº"));
    designerRoundTrip(latin);
}

// ---- Dot-matrix pages -------------------------------------------------------

// A receipt on 9.5 x 3.67 inch continuous forms: 95 characters a line.
const QByteArray kContinuousForm = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.4.6" DotMatrixReport="True">
  <TfrxDMPPage Name="Page1" PaperWidth="241,3" PaperHeight="93,2" PaperSize="256" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxReportTitle Name="ReportTitle1" Top="0" Width="912" Height="32">
      <TfrxDMPMemoView Name="Head" Left="96" Top="0" Width="384" Height="16" FontStyle="1" Text="自来水收费收据"/>
      <TfrxDMPLineView Name="Rule" Left="0" Top="24" Width="912" Height="0"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Top="48" Width="912" Height="16" DataSet="Bill" DataSetName="Bill" RowCount="0">
      <TfrxDMPMemoView Name="Item" Width="192" Height="16" Text="[Bill.&#34;item&#34;]"/>
      <TfrxDMPMemoView Name="Amount" Left="192" Width="96" Height="16" HAlign="haRight" FontStyle="[fsx12cpi,fsxUnderline]" Text="[Bill.&#34;amt&#34;]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="ReportSummary1" Top="80" Width="912" Height="48">
      <TfrxDMPMemoView Name="Note" Width="912" Height="48" FontStyle="96" Text="一行&#13;&#10;二行&#13;&#10;三行"/>
    </TfrxReportSummary>
  </TfrxDMPPage>
</TfrxReport>
)";

// Follows one receipt through load, prepare, layout and the designer's save. The character grid
// comes from the form: 912 px at 96 to the inch is 9.5 inches, and 95 characters across that make
// 10 to the inch, the pitch for which the font stretch is 100.
TEST(DotMatrixPages, PrintInCharacterCellsOnTheFormTheyName)
{
    Report report;
    report.loadData(kContinuousForm);
    ASSERT_EQ(report.pages().size(), 1u);
    EXPECT_TRUE(report.pages()[0].dotMatrix);
    TableDataSource bill({QStringLiteral("item"), QStringLiteral("amt")},
                         {{QStringLiteral("基本水费"), QStringLiteral("42.00")}, {QStringLiteral("污水处理费"), QStringLiteral("9.60")}});
    const PreparedReport out = prepare(report, QStringLiteral("Bill"), &bill);
    ASSERT_EQ(out.pageCount(), 1);
    const PreparedPage &page = out.page(0);
    // The template writes 241,3 and 93,2 with a decimal comma. A reader that knows just the point
    // would stop at 241 or fail to read a number.
    EXPECT_DOUBLE_EQ(page.widthMm, 241.3);
    EXPECT_DOUBLE_EQ(page.heightMm, 93.2);

    const auto head = itemsNamed(page, QStringLiteral("Head"));
    ASSERT_EQ(head.size(), 1u);
    // With zero margins the rectangle equals the template's numbers. The zero gap checked below
    // matters for the same reason: any inner padding would push the text off its character cell.
    EXPECT_EQ(head[0]->rect, QRectF(96, 0, 384, 16));
    EXPECT_EQ(out.text(*head[0], 0), QStringLiteral("自来水收费收据"));
    EXPECT_EQ(head[0]->object->font.style, FontBold);
    EXPECT_EQ(head[0]->object->font.stretch, 100);
    EXPECT_DOUBLE_EQ(head[0]->object->gapX, 0);
    EXPECT_EQ(itemsNamed(page, QStringLiteral("Rule")).at(0)->object->type, ObjectType::Line);

    const auto items = itemsNamed(page, QStringLiteral("Item"));
    // The band says RowCount 0 but names a data set, so the two records decide how many rows
    // print.
    ASSERT_EQ(items.size(), 2u);
    // Rows follow the 32 px title, a line each.
    EXPECT_DOUBLE_EQ(items[0]->rect.top(), 32);
    // The band's designed Top of 48 plays no part: the first row lands at 32, right under the
    // title, and the second one line pitch below it.
    EXPECT_DOUBLE_EQ(items[1]->rect.top(), 32 + kDotMatrixLinePitch);
    EXPECT_EQ(out.text(*items[1], 0), QStringLiteral("污水处理费"));
    const auto amount = itemsNamed(page, QStringLiteral("Amount")).at(0)->object;
    // This style is written as a bracketed list of names, where the other memos give a number, and
    // both forms have to end in the same font fields. Twelve characters an inch against the normal
    // ten is 10 / 12 = 0.833, so the stretch is 83.
    EXPECT_EQ(amount->font.style, FontUnderline);
    EXPECT_EQ(amount->font.stretch, 83);   // 12 characters an inch

    // Condensed and wide together; lines one sixth of an inch apart whatever the face.
    const auto note = itemsNamed(page, QStringLiteral("Note")).at(0);
    EXPECT_EQ(note->object->font.stretch, 117);
    // Laid out at the printed width. The breaks in the text are written as character references
    // because XML turns plain line breaks in an attribute into spaces, and the three lines would
    // then run together.
    const MemoLayout layout(*note->object, out.text(*note, 0), note->object->font, note->rect.width());
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 3 * kDotMatrixLinePitch);

    // The designer's save keeps the one dot-matrix page and adds no other.
    const QByteArray saved = designerRoundTrip(kContinuousForm);
    // The pattern starts with the opening bracket, so the closing tag, which has a slash there, is
    // not counted.
    EXPECT_EQ(saved.count("<TfrxDMPPage"), 1);
    EXPECT_FALSE(saved.contains("<TfrxReportPage"));
}

// ---- Metric-compatible fonts ------------------------------------------------

TEST(FontMapping, WindowsFontsGetTheirMetricTwinsAndAChineseFallback)
{
    // The family that a Chinese face maps to. It must be a single entry, since it needs no second
    // font behind it, and no Liberation face, as those lack Chinese glyphs.
    const QString chinese = FontMapper::families(QStringLiteral("宋体")).constFirst();
    const struct { const char *windows; const char *debian; } table[] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"}, {"Calibri", "Carlito"},
    };
    for (const auto &row : table) {
        const QStringList families = FontMapper::families(QString::fromLatin1(row.windows));
        // Two entries in a fixed order: the metric twin first, so Latin text keeps its widths,
        // then a face for the characters the twin does not have. With the order turned round, the
        // Chinese font would set the Latin letters too.
        ASSERT_EQ(families.size(), 2) << row.windows;
        EXPECT_EQ(families.at(0), QString::fromLatin1(row.debian));
        EXPECT_FALSE(families.at(1).isEmpty());
    }
    EXPECT_EQ(FontMapper::families(QStringLiteral("宋体")).size(), 1);
    EXPECT_FALSE(chinese.startsWith(QLatin1String("Liberation")));
}

TEST(FontMapping, ArialTextTakesArialsWidth)
{
    // Arial's advance widths in its 2048 units: digits 1139, space 569, hyphen 682.
    const QString text = QStringLiteral("100234 - 2024-03-05");
    // The text has 14 digits, 2 spaces and 3 hyphens: 15946 + 1138 + 2046 = 19130 units. At 13 px
    // to the em that is 19130 * 13 / 2048, about 121.4 px.
    const double arialWidth = (14 * 1139 + 2 * 569 + 3 * 682) * 13.0 / 2048;
    ReportObject memo;
    memo.wordWrap = false;
    memo.font.name = QStringLiteral("Arial");
    memo.font.height = -13;
    // Wrapping is off and 400 px is far more than the text needs, so the content width is the
    // text's natural width plus the two side gaps, which the next line takes off.
    const MemoLayout layout(memo, text, memo.font, 400);
    EXPECT_NEAR(layout.contentWidth() - 2 * memo.gapX, arialWidth, 0.5);

    // A memo as wide as its author made it for that text keeps it on one line.
    const QByteArray form = R"(<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="80" PaperHeight="40">
  <TfrxReportTitle Name="T" Top="0" Width="300" Height="40" Stretched="True">
    <TfrxMemoView Name="Date" Width="127" Height="18" StretchMode="smActualHeight" Font.Name="Arial" Font.Height="-13" ParentFont="False" Text="100234 - 2024-03-05"/>
    <TfrxMemoView Name="Cjk" Top="20" Width="126" Height="18" Font.Name="Arial" ParentFont="False" Text="水费水费"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
    Report report;
    report.loadData(form);
    const PreparedReport out = prepare(report);
    const auto date = itemsNamed(out.page(0), QStringLiteral("Date")).at(0);
    // The memo takes the height of its content, designed at 18. One line of 13 px text comes out
    // lower than that, while a second line would push it above, so the height tells whether the
    // text wrapped.
    EXPECT_LT(date->rect.height(), 18) << "the text wrapped";
    // Chinese text in a Latin font still prints, from the fallback font.
    const QImage image = PageRenderer::renderImage(out, 0);
    // Item rectangles serve directly as pixel positions in the image rendered with default
    // settings. The bottom and right of a QRect are its last row and column, hence the inclusive
    // loops.
    const QRect box = itemsNamed(out.page(0), QStringLiteral("Cjk")).at(0)->rect.toAlignedRect();
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 40);
    designerRoundTrip(form);
}

// ---- Object kinds the engine does not draw ----------------------------------

const QByteArray kSalesSheet = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="月度汇总">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="80" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxChartView Name="Chart1" Left="10" Top="150" Width="200" Height="100" PropData="0A0B">
      <TfrxSeriesItem DataType="dtDBData"/>
    </TfrxChartView>
    <TfrxReportTitle Name="ReportTitle1" Top="0" Width="378" Height="120">
      <TfrxMemoView Name="Heading" Width="200" Height="18" Text="汇总"/>
      <TfrxDBCrossView Name="Cross1" Top="20" Width="300" Height="90" CellFields.Text="amt"/>
      <TfrxOLEView Name="Ole1" Left="310" Top="20" Width="60" Height="60"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>
)";

TEST(UndrawnObjects, AreLoggedOncePerTemplateAndShownAsPlaceholders)
{
    // The log is shared by all reports in the process, so lines left by earlier tests must go
    // before this one counts its own.
    ReportLog::clear();
    Report report;
    report.loadData(kSalesSheet);
    // A second Report from the same bytes. The log may hold one line for the template and not one
    // for each load, as a template is loaded again and again in use.
    Report again;
    again.loadData(kSalesSheet);
    QStringList lines;
    for (const QString &m : ReportLog::messages())
        if (m.contains(QStringLiteral("不会打印")))
            lines << m;
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    for (const char *part : {"月度汇总", "Chart1（TfrxChartView）", "Cross1（TfrxDBCrossView）", "Ole1（TfrxOLEView）"})
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(part))) << part;

    const PreparedReport out = prepare(report);
    ASSERT_EQ(out.pageCount(), 1);
    // One item in all: the chart on the page and the two objects in the title band give no
    // prepared item, and they do not stop the heading beside them from printing.
    ASSERT_EQ(out.page(0).items.size(), 1u);
    EXPECT_EQ(out.page(0).items[0].object->name, QStringLiteral("Heading"));

    // The designer draws each as a hatched box with its name.
    DesignCanvas canvas(&report);
    canvas.refresh();
    const QImage shot = canvas.grab().toImage();
    int marked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Counts pixels in an orange-brown range. Black text, white paper, grey lines and pure
            // red all fall outside it, so the count comes from the placeholder marks.
            marked += c.red() > 150 && c.green() > 40 && c.green() < 120 && c.blue() < 60;
        }
    EXPECT_GT(marked, 100);
    const QByteArray saved = designerRoundTrip(kSalesSheet);
    // Attributes that the engine makes no use of still have to come through load and save, or
    // opening a template in the designer would strip its charts and cross tables.
    EXPECT_TRUE(saved.contains("PropData=\"0A0B\""));
    EXPECT_TRUE(saved.contains("CellFields.Text=\"amt\""));
}

// ---- Date functions, indexing and the engine's state -------------------------

TEST(ExpressionsOfReceipts, DatesIndexingAndPageStateEvaluate)
{
    const QByteArray list = R"(<TfrxReport ReportOptions.Name="到期清单">
  <Variables><item Name="Prefix" Value="'SF'"/></Variables>
  <TfrxReportPage Name="Page1" PaperWidth="80" PaperHeight="40" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxPageFooter Name="PageFooter1" Top="120" Width="300" Height="18">
      <TfrxMemoView Name="Folio" Width="300" Height="18" Text="[IIF(&#60;Page#&#62; = &#60;TotalPages#&#62;, '末页', IntToStr(Engine.PageNo) + '/' + IntToStr(Engine.TotalPages))]"/>
    </TfrxPageFooter>
    <TfrxMasterData Name="MasterData1" Top="20" Width="300" Height="60" RowCount="3">
      <TfrxMemoView Name="Due" Width="300" Height="18" Text="[FormatDateTime('yyyy-mm-dd', IncMonth(EncodeDate(2024, 1, 31), &#60;Line#&#62;))] [Variables['Prefix'][2]]"/>
      <TfrxMemoView Name="Odd" Top="20" Width="300" Height="18" Text="[ScriptOnlyFunction(1)]"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="ReportSummary1" Top="90" Width="300" Height="18">
      <TfrxMemoView Name="Odd2" Width="300" Height="18" Text="[ScriptOnlyFunction(1)]"/>
    </TfrxReportSummary>
  </TfrxReportPage>
</TfrxReport>)";
    ReportLog::clear();
    Report report;
    report.loadData(list);
    const PreparedReport out = prepare(report);
    // The page is about 151 px high and the footer takes 18, which leaves room for two rows of 60.
    // The third row and the summary go to a second page.
    ASSERT_EQ(out.pageCount(), 2);
    QStringList due;
    for (int p = 0; p < out.pageCount(); ++p)
        for (const PreparedItem *i : itemsNamed(out.page(p), QStringLiteral("Due")))
            due << out.text(*i, p);
    // IncMonth keeps to the end of a shorter month: January 31 plus 1, 2 and 3 months gives
    // February 29, March 31 and April 30. Line# runs on across the page break, and indexing a
    // string counts from 1, so the second character of SF is F.
    EXPECT_EQ(due, QStringList({QStringLiteral("2024-02-29 F"), QStringLiteral("2024-03-31 F"), QStringLiteral("2024-04-30 F")}));
    // On page 1 of 2 the condition is false and the engine's own counters make 1/2; on the last
    // page it is true. The total has to be the final page count, though the first footer stands
    // before the second page exists.
    EXPECT_EQ(out.text(*itemsNamed(out.page(0), QStringLiteral("Folio")).at(0), 0), QStringLiteral("1/2"));
    EXPECT_EQ(out.text(*itemsNamed(out.page(1), QStringLiteral("Folio")).at(0), 1), QStringLiteral("末页"));

    // What stays unsupported is one line for the template, with the expression.
    QStringList lines;
    for (const QString &m : ReportLog::messages())
        if (m.contains(QStringLiteral("ScriptOnlyFunction")))
            lines << m;
    // The unknown function stands in two memos, one of them repeated on three rows, so it comes up
    // four times in the run and must still leave a single line.
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("到期清单")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("ScriptOnlyFunction(1)")));
    designerRoundTrip(list);
}

} // namespace
