/*
 * Prepares sample templates with small in-memory tables and checks what comes out as pixels, text,
 * files and print jobs. Two fixtures carry most of the work: each loads its template, hands its
 * table to the engine and prepares the pages in SetUp, so a test body starts from finished pages
 * that belong to it alone. Pixel checks look up an item by name and use its rectangle as a
 * position in the rendered image. Text checks read the prepared items, or the PDF through outside
 * tools. The function registry and the print sink are shared by the whole process, so the tests
 * that touch them check before adding or put the default back.
 */
#include "ReportTestSupport.h"

#include "platform/report/FunctionRegistry.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PdfPrintSink.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExporter.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/RichText.h"
#include "platform/report/TableDataSource.h"

#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using report::test::dataPath;
using report::test::loadTemplate;

namespace {

// Holds one prepared page of objects.fr3 and its image for tests that look at single objects. The
// members are built in the order they are declared, and the engine takes the report in its
// initialiser, so the report must stay above it.
class ObjectsReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.setDataSource(QStringLiteral("Data"), &data);
        out = engine.prepare();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use page 0
        // and the image without checking again.
        ASSERT_EQ(out.pageCount(), 1);
        image = PageRenderer::renderImage(out, 0);
    }

    // Gives the first item of that name. A missing one throws with the name in the message, so the
    // test fails there and no reference to nothing is handed out.
    const PreparedItem &item(const QString &name) const
    {
        for (const auto &i : out.page(0).items)
            if (i.object->name == name)
                return i;
        throw std::runtime_error("no item " + name.toStdString());
    }
    // Share of pixels in the item's box darker than mid grey.
    double ink(const QString &name) const
    {
        // Rounding the rectangle outward can take it a pixel past the image, where pixel() has no
        // valid answer, so it is cut to the image first. A box wholly outside leaves no pixels and
        // the share becomes 0 / 0, which passes neither a lower nor an upper bound.
        const QRect r = item(name).rect.toAlignedRect().intersected(image.rect());
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++dark;
        return double(dark) / double(r.width() * r.height());
    }
    QRgb centre(const QString &name) const { return image.pixel(item(name).rect.center().toPoint()); }

    Report report = loadTemplate(QStringLiteral("objects.fr3"));
    // One record whose values stand in the order of the column names: paid is 1 and amt is 12.5,
    // the figures the check box, rich text and formatting tests look for.
    TableDataSource data{{QStringLiteral("ean"), QStringLiteral("code"), QStringLiteral("url"), QStringLiteral("paid"),
                          QStringLiteral("amt")},
                         {{QStringLiteral("690123456789"), QStringLiteral("ABC123"), QStringLiteral("https://example.com/bill/1"),
                           1, 12.5}}};
    ReportEngine engine{report};
    PreparedReport out;
    QImage image;
};

TEST_F(ObjectsReport, PicturesFromTheirStreams)
{
    // Read from the loaded template and not from the page: the picture is already decoded at its
    // own 4 x 4 size. The centre pixels then show that each format was also painted in its box.
    EXPECT_EQ(report.findObject(QStringLiteral("PicBmp"))->picture.size(), QSize(4, 4));
    EXPECT_EQ(QColor(centre(QStringLiteral("PicBmp"))), QColor(255, 0, 0));
    EXPECT_EQ(QColor(centre(QStringLiteral("PicPng"))), QColor(0, 0, 255));
}

TEST_F(ObjectsReport, BarcodesAreDrawn)
{
    // An EAN-13 code has thirteen digits and the last is a check digit. The item keeps the twelve
    // that the data gave.
    EXPECT_EQ(item(QStringLiteral("Ean13")).text, QStringLiteral("690123456789"));
    EXPECT_EQ(item(QStringLiteral("Code39")).text, QStringLiteral("ABC123"));
    for (const char *name : {"Ean13", "Code39", "Code128", "QR", "Ean8"}) {
        const double share = ink(QString::fromLatin1(name));
        // Bars and gaps share the box, so a sensible code is neither nearly blank nor nearly
        // solid. The two bounds catch a code that was not drawn and a box that was simply filled.
        EXPECT_GT(share, 0.15) << name;
        EXPECT_LT(share, 0.85) << name;
    }
}

TEST_F(ObjectsReport, CheckBoxesShapesLinesAndFrames)
{
    EXPECT_TRUE(item(QStringLiteral("Paid")).checked);
    EXPECT_FALSE(item(QStringLiteral("Unpaid")).checked);
    EXPECT_LT(qGray(centre(QStringLiteral("Paid"))), 128);         // the cross passes the centre
    EXPECT_EQ(QColor(centre(QStringLiteral("Unpaid"))), QColor(Qt::white));
    EXPECT_EQ(QColor(centre(QStringLiteral("Ellipse"))), QColor(0, 255, 0));
    const QRectF framed = item(QStringLiteral("Framed")).rect;
    // Halfway down the left edge the pixel belongs to the frame. Four pixels in from the corner is
    // past the line and still clear of the centred text, so the background fill shows there.
    EXPECT_LT(qGray(image.pixel(QPoint(int(framed.left()), int(framed.center().y())))), 100);
    EXPECT_EQ(QColor(image.pixel(QPoint(int(framed.left()) + 4, int(framed.top()) + 4))), QColor(240, 240, 240));
}

TEST_F(ObjectsReport, RichTextAndHtmlTags)
{
    const QString rich = RichText::plainText(item(QStringLiteral("Rich1")).rtf);
    // The amount comes from an expression inside the RTF, so the record's value has to be put in
    // without harming the markup around it. Paragraphs are joined by a line feed.
    EXPECT_EQ(rich, QStringLiteral("Rich 标题\nAmount: 12.5 end"));
    const auto paragraphs = RichText::parse(item(QStringLiteral("Rich1")).rtf);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].alignment, Qt::AlignHCenter);
    EXPECT_TRUE(paragraphs[0].runs[0].bold);
    EXPECT_EQ(paragraphs[0].runs[0].fontName, QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(paragraphs[0].runs[0].sizePt, 12);
    // The value must take on the format of the expression it replaced: the run holding 12.5 has to
    // be both italic and red. It stays false if no run holds the value.
    bool redItalic = false;
    for (const auto &r : paragraphs[1].runs)
        if (r.text.contains(QStringLiteral("12.5")))
            redItalic = r.italic && r.color == QColor(255, 0, 0);
    EXPECT_TRUE(redItalic);
    EXPECT_GT(ink(QStringLiteral("Rich1")), 0.01);

    // The tags are gone from the text but what they enclosed is kept, so raised and lowered digits
    // read as plain m3 and H2O. The red pixels counted below show that the tags still act when the
    // page is drawn.
    EXPECT_TRUE(out.pageTexts(0).contains(QStringLiteral("粗体 斜体 下划线 红字 m3 H2O")));
    const QRect html = item(QStringLiteral("Html")).rect.toAlignedRect();
    int red = 0;
    for (int y = html.top(); y <= html.bottom(); ++y)
        for (int x = html.left(); x <= html.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // A range and not pure red, because smoothing blends the edges of the letters with the
            // white paper.
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(item(QStringLiteral("Framed")).text, QStringLiteral("居中 12.50"));
}

TEST_F(ObjectsReport, RotatedMemoRunsDownItsBox)
{
    // A 24 x 80 box: rotated text fills it lengthwise.
    const QRect r = item(QStringLiteral("Rotated")).rect.toAlignedRect();
    // Starts with the two ends swapped. If no dark pixel is found, the difference stays negative
    // and the check fails, as it should for an empty box.
    int top = r.bottom(), bottom = r.top();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(bottom - top, 40);
}

// Renderings compared with stored images; LANLI_UPDATE_GOLDEN=1 rewrites them.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 || std::abs(qBlue(p) - qBlue(q)) > 64)
                ++differing;
        }
    return double(differing) / double(a.width() * a.height());
}

void expectGolden(const QImage &rendered, const QString &name)
{
    const QString path = dataPath(QStringLiteral("golden/") + name);
    // Being set is enough, so a value of 0 also rewrites the stored image. In this mode nothing is
    // compared, and the test passes once the file is written.
    if (qEnvironmentVariableIsSet("LANLI_UPDATE_GOLDEN")) {
        ASSERT_TRUE(rendered.save(path));
        return;
    }
    QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString()
                                  << "; run the test with LANLI_UPDATE_GOLDEN=1 to write it";
    // Both images are brought to one pixel format first, so that alpha or a palette in the stored
    // file does not count as a difference. Under one percent may differ: in an image of 400 x 300
    // that is at most 1199 pixels.
    EXPECT_LT(differingShare(rendered.convertToFormat(QImage::Format_RGB32), golden.convertToFormat(QImage::Format_RGB32)), 0.01)
        << name.toStdString();
}

TEST_F(ObjectsReport, MatchesGoldenRendering)
{
    expectGolden(image, QStringLiteral("objects.png"));
}

TEST(GoldenRendering, ReceiptSample)
{
    // Stand-ins for the client's amount functions, which this library does not link.
    auto &registry = FunctionRegistry::instance();
    // The registry lasts as long as the process, so a repeated run of this test finds the
    // functions there and must not add them twice.
    if (!registry.find(QStringLiteral("AmtToCN")))
        registry.add({QStringLiteral("AmtToCN"), {}, {}, {}, [](const QVariantList &a) {
                          return QVariant(QStringLiteral("大写") + QString::number(a.value(0).toDouble(), 'f', 2));
                      }});
    // Gives one digit of an amount for a printed digit box, counted from the right with the point
    // removed. For 123.45 the digits are 12345: position 0 gives 5, position 4 gives 1, and
    // position 5 is past the end and gives an empty string.
    if (!registry.find(QStringLiteral("AmtToNum")))
        registry.add({QStringLiteral("AmtToNum"), {}, {}, {}, [](const QVariantList &a) {
                          const QString s = QString::number(a.value(1).toDouble(), 'f', 2).remove(QLatin1Char('.'));
                          const int pos = a.value(0).toInt();
                          return QVariant(pos < s.size() ? QString(s.at(s.size() - 1 - pos)) : QString());
                      }});
    Report report = loadTemplate(QStringLiteral("receipt_sample.fr3"));
    // What bill printing does with the style's title.
    report.setObjectText(QStringLiteral("Title"), QStringLiteral("城东水厂水费收据"));
    report.setObjectVisible(QStringLiteral("Title"), true);
    TableDataSource master({QStringLiteral("custname"), QStringLiteral("custno"),
                            QStringLiteral("address"), QStringLiteral("billno"), QStringLiteral("billdate"),
                            QStringLiteral("operator"), QStringLiteral("totalamt"), QStringLiteral("paytype"),
                            QStringLiteral("memo")},
                           {{QStringLiteral("王小明"), QStringLiteral("010203"),
                             QStringLiteral("幸福路 8 号"), QStringLiteral("SF20240305001"), QDate(2024, 3, 5),
                             QStringLiteral("李收费"), 123.45, QStringLiteral("现金"), QString()}});
    // The three amounts, 70.00, 24.00 and 29.45, add up to the master record's 123.45, and each is
    // its quantity times its price, so the stored image shows a bill that adds up.
    TableDataSource detail({QStringLiteral("feename"), QStringLiteral("lastreading"), QStringLiteral("curreading"),
                            QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amt")},
                           {{QStringLiteral("居民生活用水"), 120, 140, 20, 3.5, 70.0},
                            {QStringLiteral("污水处理费"), 120, 140, 20, 1.2, 24.0},
                            {QStringLiteral("水资源费"), 120, 140, 20, 1.4725, 29.45}});
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("frxDBDataset1"), &master);
    engine.setDataSource(QStringLiteral("frxDBDataset2"), &detail);
    const PreparedReport out = engine.prepare();
    ASSERT_EQ(out.pageCount(), 1);
    const QStringList texts = out.pageTexts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("城东水厂水费收据"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("SF20240305001")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2024-03-05")));
    EXPECT_TRUE(texts.contains(QStringLiteral("123.45")));
    EXPECT_TRUE(texts.contains(QStringLiteral("污水处理费")));
    EXPECT_TRUE(texts.contains(QStringLiteral("29.45")));
    EXPECT_TRUE(texts.contains(QStringLiteral("大写123.45")));
    EXPECT_TRUE(texts.contains(QStringLiteral("第 1 页 共 1 页")));
    // Walks the boxes by number and not in the order they lie on the page, so the string does not
    // depend on the template's layout. Boxes beyond the amount's digits are empty and add nothing.
    QString digits;
    for (int i = 1; i <= 8; ++i)
        for (const auto &item : out.page(0).items)
            if (item.object->name == QStringLiteral("Digit%1").arg(i))
                digits += item.text;
    EXPECT_EQ(digits, QStringLiteral("12345"));
    expectGolden(PageRenderer::renderImage(out, 0), QStringLiteral("receipt.png"));
}

// The dash sends the text to standard output, from where it is read back. If the tool is missing
// or gives nothing within ten seconds the result is empty or cut short, so callers look for the
// tool first.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Two pages of a fee list for the export and print tests. The constructor fills the table once all
// members exist, and SetUp runs after it, so the engine sees all thirty rows when it prepares.
class Exports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.setDataSource(QStringLiteral("Items"), &rows);
        out = engine.prepare();
        ASSERT_EQ(out.pageCount(), 2);
    }
    Report report = loadTemplate(QStringLiteral("bands.fr3"));
    TableDataSource rows{{QStringLiteral("name"), QStringLiteral("amt")}, {}};
    ReportEngine engine{report};
    PreparedReport out;
    QTemporaryDir dir;

public:
    Exports()
    {
        // The last row is 1234.5 * 30 = 37035, which the PDF test looks for as 37,035.00 after
        // formatting.
        for (int i = 1; i <= 30; ++i)
            rows.appendRow({QStringLiteral("项目%1").arg(i), 1234.5 * i});
    }
};

TEST_F(Exports, PdfKeepsTextAndEmbedsTheFonts)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString path = dir.filePath(QStringLiteral("bills.pdf"));
    QFile(path).open(QIODevice::WriteOnly);   // an existing file is replaced without asking
    ReportExporter::exportTo(out, ExportFormat::Pdf, path);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("水费清单"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("项目30")));
    EXPECT_TRUE(text.contains(QStringLiteral("37,035.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("第 2 页 共 2 页")));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    fonts.waitForFinished(10000);
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QStringLiteral("WenQuanYi"))) << list.toStdString();
    // In the table pdffonts prints, the column after the encoding says whether the font is
    // embedded. A match therefore means a font with the Identity-H encoding is inside the file and
    // does not depend on the reader's system.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Identity-H\\s+yes")).match(list).hasMatch()) << list.toStdString();
}

TEST_F(Exports, OneImagePerPageInEveryFormat)
{
    struct Case { ExportFormat format; const char *ext; };
    for (const Case c : {Case{ExportFormat::Jpeg, "jpg"}, Case{ExportFormat::Bmp, "bmp"}, Case{ExportFormat::Png, "png"},
                         Case{ExportFormat::Gif, "gif"}}) {
        const QString path = dir.filePath(QStringLiteral("bill.") + QLatin1String(c.ext));
        const QStringList files = ReportExporter::exportTo(out, c.format, path);
        // The page number goes in front of the extension: bill.jpg becomes bill.1.jpg and
        // bill.2.jpg, and the export returns the paths it wrote in page order.
        ASSERT_EQ(files.size(), 2) << c.ext;
        EXPECT_TRUE(files[1].endsWith(QStringLiteral("bill.2.") + QLatin1String(c.ext)));
        const QImage back(files[0]);
        ASSERT_FALSE(back.isNull()) << c.ext;
        EXPECT_EQ(back.size(), PageRenderer::renderImage(out, 0).size()) << c.ext;
        EXPECT_EQ(ReportExporter::formatForPath(path), c.format);
        // The title's ink survives every encoding.
        int dark = 0;
        // The strip of the first page where the title prints. The check is loose, 50 pixels out of
        // 6250, because JPEG blurs edges and GIF cuts down the colours.
        for (int x = 150; x < 400; ++x)
            for (int y = 40; y < 65; ++y)
                if (qGray(back.pixel(x, y)) < 100)
                    ++dark;
        EXPECT_GT(dark, 50) << c.ext;
    }
}

// A JPEG takes the chosen quality and the page's resolution; a file that
// cannot be written, a full disk included, is an error of the export and
// never ends the program.
TEST_F(Exports, JpegQualityResolutionAndWriteFailures)
{
    ReportExporter::Options rough, fine;
    rough.jpegQuality = 10;
    rough.imageDpi = 150;
    fine.jpegQuality = 95;
    const QString roughPath = dir.filePath(QStringLiteral("rough.jpg"));
    const QString finePath = dir.filePath(QStringLiteral("fine.jpg"));
    ReportExporter::exportTo(out, ExportFormat::Jpeg, roughPath, rough);
    ReportExporter::exportTo(out, ExportFormat::Jpeg, finePath, fine);
    const QString roughPage = dir.filePath(QStringLiteral("rough.1.jpg"));
    const QString finePage = dir.filePath(QStringLiteral("fine.1.jpg"));
    // The rough image has about 2.4 times as many pixels, 150 against 96 to the inch in both
    // directions, so it can be the smaller file only if the quality setting took effect.
    EXPECT_LT(QFileInfo(roughPage).size(), QFileInfo(finePage).size());
    // Image files store dots per metre as a whole number; 150 to the inch is about 5906, which
    // times 0.0254 gives slightly over 150. Rounding takes off the remainder.
    EXPECT_EQ(qRound(QImage(roughPage).dotsPerMeterX() * 0.0254), 150);
    EXPECT_EQ(qRound(QImage(finePage).dotsPerMeterX() * 0.0254), 96);

    // Two different failures: the first path cannot be opened because its directory does not
    // exist, while /dev/full on Linux opens normally and then refuses each write as a full disk
    // would. The second is missed if just the opening is checked.
    for (const QString &path : {dir.filePath(QStringLiteral("missing/bill.jpg")), QStringLiteral("/dev/full")}) {
        const QImage page = PageRenderer::renderImage(out, 0);
        EXPECT_THROW(ReportExporter::writeJpeg(page, path, 90), ReportError) << path.toStdString();
    }
}

// A print or page setup dialog opens on the report's paper, A4 for the
// templates' default pages, whatever paper the printer or the desktop's
// locale would give.
TEST_F(Exports, DialogsOpenOnTheReportsPaper)
{
    struct Case {
        const char *name;
        double widthMm, heightMm;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
    };
    const std::vector<Case> cases{
        {"the default page", 210, 297, QPageSize::A4, QPageLayout::Portrait},
        {"a wide A5 page", 210, 148, QPageSize::A5, QPageLayout::Landscape},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the prepared pages directly. The fixture is built anew for each test, so the
        // altered sizes do not reach the others.
        for (int i = 0; i < out.pageCount(); ++i) {
            out.page(i).widthMm = c.widthMm;
            out.page(i).heightMm = c.heightMm;
        }
        QPrinter printer(QPrinter::HighResolution);
        // Starts from Letter so that A4 or A5 can come only from setUpPaper and not from the
        // printer's default. A page of 210 x 148 mm has to be recognised as A5 turned on its side,
        // not as a custom size.
        printer.setPageSize(QPageSize(QPageSize::Letter));
        ReportPrinter::setUpPaper(out, printer);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), c.paper);
        EXPECT_EQ(printer.pageLayout().orientation(), c.orientation);
    }
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // A report without pages has no size to go by and must still end on A4.
    ReportPrinter::setUpPaper(PreparedReport(), printer);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
}

TEST_F(Exports, PrintSinkTakesTheJob)
{
    // The test keeps its own share of the sink, so it can still ask it about the job after the
    // printer has let go of it.
    auto sink = std::make_shared<PdfPrintSink>(dir.filePath(QStringLiteral("printed.pdf")));
    ReportPrinter::setSink(sink);
    PrintOptions options;
    options.copies = 2;
    EXPECT_TRUE(ReportPrinter::print(out, options));
    // An empty report is turned down before it reaches the sink, which is why the count of jobs
    // below stays at 1.
    EXPECT_FALSE(ReportPrinter::print(PreparedReport()));
    // Put back before the remaining checks, as the sink is static state of ReportPrinter and later
    // prints would otherwise land in this test's file.
    ReportPrinter::setSink(nullptr);
    EXPECT_EQ(sink->jobs(), 1);
    EXPECT_EQ(sink->lastOptions().copies, 2);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        // The title prints once in each run of the two-page report, so two copies give two titles.
        EXPECT_EQ(pdfText(sink->path()).count(QStringLiteral("水费清单")), 2);
    }
}

} // namespace
