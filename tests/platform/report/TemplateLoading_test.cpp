/*
 * Checks that report templates turn into pages, bands, objects, datasets and variables, and that
 * what the engine does not model is still there after saving. Most tests load a fixture with
 * loadTemplate and read the resulting model; two pass XML straight to loadData, which needs no
 * file. The save test writes an edited report and reads it into a second one, so its checks cover
 * the writer and the reader together. ReportLog is static and shared by the tests, so the one that
 * counts messages clears it first.
 */
#include "ReportTestSupport.h"

#include "platform/report/Attributes.h"
#include "platform/report/Report.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportLog.h"
#include "platform/report/TemplateReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using report::test::dataPath;
using report::test::loadTemplate;

TEST(TemplateLoading, CommaDecimalsOldMemoTextAndDefaults)
{
    const Report r = loadTemplate(QStringLiteral("legacy.fr3"));
    // The sizes are asserted, not just expected, because the following lines index into the lists
    // and a wrong count has to end the test there.
    ASSERT_EQ(r.pages().size(), 1u);
    const ReportPage &page = r.pages()[0];
    EXPECT_DOUBLE_EQ(page.paperWidth, 80);
    EXPECT_DOUBLE_EQ(page.leftMargin, 5);
    EXPECT_FALSE(page.landscape);
    ASSERT_EQ(page.bands.size(), 1u);
    const Band &title = page.bands[0];
    EXPECT_EQ(title.type, BandType::ReportTitle);
    // With comma decimals, a parser that stopped at the comma would give 18 here, far outside the
    // tolerance of 1e-6.
    EXPECT_NEAR(title.top, 18.89765, 1e-6);
    EXPECT_NEAR(title.width, 264.5671, 1e-6);
    EXPECT_TRUE(title.stretched);
    // The chart is kept with its place, as a kind the engine does not print.
    ASSERT_EQ(title.objects.size(), 2u);
    EXPECT_EQ(title.objects[1].type, ObjectType::Unsupported);
    EXPECT_EQ(title.objects[1].name, QStringLiteral("Chart1"));
    const ReportObject &memo = title.objects[0];
    // The lines of a memo come out joined by a bare line feed, whichever way the template stores
    // them.
    EXPECT_EQ(memo.text, QStringLiteral("第一行\n第二行"));
    EXPECT_NEAR(memo.rect.left(), 3.77953, 1e-6);
    EXPECT_NEAR(memo.rect.width(), 120.5, 1e-6);
    // Defaults for what the file leaves out.
    EXPECT_EQ(memo.hAlign, HAlign::Left);
    EXPECT_EQ(memo.vAlign, VAlign::Top);
    EXPECT_TRUE(memo.wordWrap);
    EXPECT_EQ(memo.font.name, QStringLiteral("Arial"));
    EXPECT_EQ(memo.font.height, -13);
    // AttributeValueForms shows that attr::color turns this value into an invalid QColor, so a
    // memo without a colour stays distinct from a black one.
    EXPECT_EQ(memo.color, kColorNone);
    EXPECT_DOUBLE_EQ(memo.gapX, 2);
    EXPECT_DOUBLE_EQ(memo.gapY, 1);
    EXPECT_EQ(memo.frame.sides, 0);
    // The report remembers the decimal style it was read with; formatNumber needs it to write 7.5
    // back as "7,5".
    EXPECT_TRUE(r.commaDecimal());
}

TEST(TemplateLoading, ScriptIsReportedOnceAndNotRun)
{
    // Other tests load the same template, and in one process their warning could already be in the
    // log. Clearing makes the count start from zero.
    ReportLog::clear();
    Report a = loadTemplate(QStringLiteral("legacy.fr3"));
    Report b = loadTemplate(QStringLiteral("legacy.fr3"));
    EXPECT_TRUE(a.hasScript());
    int warnings = 0;
    // Messages without the word for script are skipped, so unrelated load messages cannot disturb
    // the count.
    for (const QString &m : ReportLog::messages())
        if (m.contains(QStringLiteral("脚本")))
            ++warnings;
    // Two reports were loaded from one template, yet the warning appears once, not once for each
    // report.
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(loadTemplate(QStringLiteral("groups.fr3")).hasScript());
}

TEST(TemplateLoading, GbkTextBehindUtf8Declaration)
{
    // The bytes are GBK although the XML declaration says UTF-8, so decoding by the declaration
    // alone would garble this text.
    const Report r = loadTemplate(QStringLiteral("gbk.fr3"));
    ASSERT_EQ(r.pages().size(), 1u);
    EXPECT_EQ(r.pages()[0].bands[0].objects[0].text, QStringLiteral("自来水公司收费收据"));
}

TEST(TemplateLoading, MissingFileLeavesEmptyReportAndBadXmlThrows)
{
    Report r = loadTemplate(QStringLiteral("groups.fr3"));
    EXPECT_FALSE(r.isEmpty());
    // A missing file is reported by the return value, while unusable content raises ReportError.
    // In the first case the earlier content is dropped too, so a caller cannot go on printing the
    // old report by mistake.
    EXPECT_FALSE(r.loadFile(dataPath(QStringLiteral("no-such-file.fr3"))));
    EXPECT_TRUE(r.isEmpty());
    // The page is still open when the root's end tag arrives, so this is not well-formed XML. The
    // next input is well-formed but has the wrong root element.
    EXPECT_THROW(r.loadData("<TfrxReport><TfrxReportPage></TfrxReport>"), ReportError);
    EXPECT_THROW(r.loadData("<?xml version=\"1.0\"?><Other/>"), ReportError);
}

TEST(TemplateLoading, SavingKeepsUnknownElementsAndAttributes)
{
    Report r = loadTemplate(QStringLiteral("legacy.fr3"));
    ASSERT_TRUE(r.setObjectText(QStringLiteral("Memo1"), QStringLiteral("改过")));
    // setProperty takes text, so the number goes through formatNumber first to get the report's
    // own decimal separator.
    ASSERT_TRUE(r.setProperty(QStringLiteral("Memo1"), QStringLiteral("Left"), r.formatNumber(7.5)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.fr3"));
    r.saveFile(path);

    Report back;
    ASSERT_TRUE(back.loadFile(path));
    const TemplateNode &root = back.root();
    EXPECT_EQ(root.attr(QStringLiteral("ExtraRootThing")), QStringLiteral("keep me"));
    EXPECT_EQ(root.attr(QStringLiteral("IniFile")), QStringLiteral("\\Software\\Fast Reports"));
    // An XML parser turns raw line breaks inside an attribute value into spaces. Finding \r\n here
    // shows that they were written as character references.
    EXPECT_TRUE(root.attr(QStringLiteral("ScriptText.Text")).contains(QStringLiteral("Memo1.Color := clRed;\r\nend;")));
    ASSERT_NE(root.firstChild(QStringLiteral("TfrxDialogPage")), nullptr);
    EXPECT_EQ(root.firstChild(QStringLiteral("TfrxDialogPage"))->children().at(0)->attr(QStringLiteral("Caption")),
              QStringLiteral("确定"));
    TemplateNode *chart = back.root().findByName(QStringLiteral("Chart1"));
    ASSERT_NE(chart, nullptr);
    // The chart was loaded as Unsupported, yet its raw attributes and child nodes must reach the
    // saved file unchanged.
    EXPECT_EQ(chart->attr(QStringLiteral("PropData")), QStringLiteral("0A1B2C"));
    EXPECT_EQ(chart->children().at(0)->attr(QStringLiteral("DataType")), QStringLiteral("dtDBData"));
    TemplateNode *memo = back.root().findByName(QStringLiteral("Memo1"));
    EXPECT_EQ(memo->attr(QStringLiteral("OnBeforePrint")), QStringLiteral("Memo1OnBeforePrint"));
    EXPECT_EQ(memo->attr(QStringLiteral("Wysiwyg")), QStringLiteral("True"));
    // Edits are written in the file's own decimal style.
    EXPECT_EQ(memo->attr(QStringLiteral("Left")), QStringLiteral("7,5"));
    EXPECT_EQ(back.findObject(QStringLiteral("Memo1"))->text, QStringLiteral("改过"));
    EXPECT_EQ(back.pages()[0].node->attr(QStringLiteral("HGuides.Text")), QStringLiteral("10\r\n20"));
}

TEST(TemplateLoading, DatasetsAndVariablesOfBothGenerations)
{
    Report modern;
    // A variable item whose name starts with a space and has no value is a heading: it gives the
    // category, without the space, to the items after it. Two items therefore make one variable.
    modern.loadData(R"(<TfrxReport>
        <Datasets><item DataSet="CltPrint1" DataSetName="frxDBDataset1"/><item DataSet="CltPrint2" DataSetName="frxDBDataset2"/></Datasets>
        <Variables><item Name=" 收据"/><item Name="Operator" Value="'张三'"/></Variables>
        <TfrxReportPage Name="Page1"/></TfrxReport>)");
    ASSERT_EQ(modern.datasets().size(), 2u);
    EXPECT_EQ(modern.datasets()[1].alias, QStringLiteral("frxDBDataset2"));
    ASSERT_EQ(modern.variables().size(), 1u);
    EXPECT_EQ(modern.variables()[0].name, QStringLiteral("Operator"));
    EXPECT_EQ(modern.variables()[0].category, QStringLiteral("收据"));
    // The quotes belong to the expression and are kept; without them the name would no longer be a
    // string literal.
    EXPECT_EQ(modern.variables()[0].expression, QStringLiteral("'张三'"));

    // The older generation keeps the same lists in a component stream.
    auto item = [](const QByteArray &text) {
        QByteArray b;
        b += char(1); b += char(0x0C);
        const quint32 n = quint32(text.size());
        b += char(n & 0xFF); b += char((n >> 8) & 0xFF); b += char((n >> 16) & 0xFF); b += char(n >> 24);
        b += text; b += char(0);
        return b;
    };
    QByteArray stream;
    // Each property name follows a byte holding its length, 8 for "Datasets" and 9 for
    // "Variables". A renamed property needs a new count, or the reader loses its place in the
    // stream.
    stream += char(8); stream += "Datasets"; stream += char(1);
    stream += item(" DataSet=\"ReportData.CustomersDS\" DataSetName=\"Customers\"");
    stream += char(0);
    stream += char(9); stream += "Variables"; stream += char(1);
    stream += item(" Name=\" Group\""); stream += item(" Name=\"Rate\" Value=\"1.5\"");
    stream += char(0);
    // An ordinary property after the lists must not add an entry to either of them.
    stream += char(4); stream += "Left"; stream += char(3); stream += char(0x10); stream += char(0);
    Report legacy;
    // The stream holds control and zero bytes that XML cannot carry, so it travels as hex digits.
    legacy.loadData("<TfrxReport PropData=\"" + stream.toHex() + "\"><TfrxReportPage Name=\"Page1\"/></TfrxReport>");
    ASSERT_EQ(legacy.datasets().size(), 1u);
    EXPECT_EQ(legacy.datasets()[0].alias, QStringLiteral("Customers"));
    EXPECT_EQ(legacy.datasets()[0].dataSet, QStringLiteral("ReportData.CustomersDS"));
    ASSERT_EQ(legacy.variables().size(), 1u);
    EXPECT_EQ(legacy.variables()[0].name, QStringLiteral("Rate"));
    EXPECT_EQ(legacy.variables()[0].category, QStringLiteral("Group"));
}

TEST(TemplateLoading, AttributeValueForms)
{
    EXPECT_DOUBLE_EQ(attr::number(QStringLiteral("18,89765")), 18.89765);
    EXPECT_DOUBLE_EQ(attr::number(QStringLiteral("18.89765")), 18.89765);
    // The second argument is the result for text that is not a number.
    EXPECT_DOUBLE_EQ(attr::number(QStringLiteral("bad"), 3), 3);
    // The lowest byte is red and the third is blue: 255 is pure red, and 16711680, which is
    // 0xFF0000, is pure blue.
    EXPECT_EQ(attr::color(255), QColor(255, 0, 0));
    EXPECT_EQ(attr::color(16711680), QColor(0, 0, 255));
    EXPECT_FALSE(attr::color(kColorNone).isValid());
    EXPECT_EQ(attr::color(-16777211), QColor(Qt::white));   // clWindow
    // Delphi counts days from 1899-12-30 and keeps the time as a fraction of a day, so .5 is noon.
    EXPECT_EQ(attr::fromDelphiDateTime(37871.5).toString(QStringLiteral("yyyy-MM-dd hh:mm")), QStringLiteral("2003-09-07 12:00"));
    TemplateNode frameNode;
    // A set is written as names in brackets, and each name adds its bit to sides.
    frameNode.setAttr(QStringLiteral("Frame.Typ"), QStringLiteral("[ftLeft,ftBottom]"));
    EXPECT_EQ(attr::frame(frameNode).sides, FrameLeft | FrameBottom);
}
