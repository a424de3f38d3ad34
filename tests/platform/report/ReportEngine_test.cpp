/*
 * Runs report templates through the layout engine and checks the prepared pages, from page breaks
 * and grouping to expressions and the saved format. A test loads a template from a file or inline
 * XML, gives the engine named data sources by address, calls prepare() and then looks items up by
 * object name to compare their rectangles or texts. The sources must still exist when prepare()
 * runs. The message log is reached through static calls and outlives a single test, so tests that
 * count messages clear it first.
 */
#include "ReportTestSupport.h"

#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportLog.h"
#include "platform/report/TableDataSource.h"

#include <gtest/gtest.h>

using namespace report;
using report::test::loadTemplate;

namespace {

// Returns the nth item, counted from zero, that the named object printed on one page, or null when
// there are fewer. The pointer leads into the report's own items, so keep the report in a variable
// while using it.
const PreparedItem *findItem(const PreparedReport &r, int page, const QString &name, int nth = 0)
{
    // nth goes down only when the name matches, because && skips its right side otherwise. With
    // nth = 1 the first match sees 1 and is passed over, the second sees 0 and is returned.
    for (const auto &item : r.page(page).items)
        if (item.object->name == name && nth-- == 0)
            return &item;
    return nullptr;
}

// Texts come in page order, then item order within a page. For an object that prints once per
// page, an index into the list is therefore also a page index.
QStringList textsOf(const PreparedReport &r, const QString &name)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const auto &item : r.page(p).items)
            if (item.object->name == name)
                out.append(r.text(item, p));
    return out;
}

// Amounts are multiples of 1234.5, so the first row already needs both a thousands separator and a
// padded second decimal.
TableDataSource items(int n)
{
    TableDataSource t({QStringLiteral("name"), QStringLiteral("amt")}, {});
    for (int i = 1; i <= n; ++i)
        t.appendRow({QStringLiteral("项目%1").arg(i), 1234.5 * i});
    return t;
}

// GoogleTest builds a new fixture for each test, so a copy count set on report in one test does
// not reach the next.
class BandsReport : public ::testing::Test
{
protected:
    Report report = loadTemplate(QStringLiteral("bands.fr3"));
    TableDataSource rows = items(30);
    PreparedReport prepare()
    {
        ReportEngine engine(report);
        engine.setDataSource(QStringLiteral("Items"), &rows);
        return engine.prepare();
    }
};

TEST_F(BandsReport, BreaksPagesWhenBandsNoLongerFit)
{
    const PreparedReport out = prepare();
    // A5 with 10 mm margins and a 20 px page footer: 16 rows of 40 px fit under
    // the 30 px title, 16 under the 20 px continuation header.
    ASSERT_EQ(out.pageCount(), 2);
    const double top = mmToPx(10);
    const PreparedItem *title = findItem(out, 0, QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->rect.top(), top, 0.01);
    const PreparedItem *first = findItem(out, 0, QStringLiteral("RowName"));
    EXPECT_NEAR(first->rect.top(), top + 30, 0.01);
    // The left margin is 10 mm too, so top doubles as the left edge and the memo starts 40 px in
    // from it.
    EXPECT_NEAR(first->rect.left(), top + 40, 0.01);
    EXPECT_EQ(textsOf(out, QStringLiteral("RowName")).size(), 30);
    // nth counts from zero: 15 is the sixteenth and last row on this page, 16 would be a
    // seventeenth and must be missing.
    EXPECT_EQ(out.text(*findItem(out, 0, QStringLiteral("RowNo"), 15), 0), QStringLiteral("16"));
    EXPECT_EQ(findItem(out, 0, QStringLiteral("RowNo"), 16), nullptr);
    // The continuation page starts with its header, the first page does not.
    EXPECT_EQ(findItem(out, 0, QStringLiteral("HeaderMemo")), nullptr);
    const PreparedItem *header = findItem(out, 1, QStringLiteral("HeaderMemo"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(out.text(*header, 1), QStringLiteral("续页 2"));
    EXPECT_NEAR(findItem(out, 1, QStringLiteral("RowName"))->rect.top(), top + 20, 0.01);
    EXPECT_EQ(out.text(*findItem(out, 1, QStringLiteral("RowNo")), 1), QStringLiteral("17"));
    // Display format and the page footer at the bottom of each page.
    EXPECT_EQ(out.text(*findItem(out, 0, QStringLiteral("RowAmt")), 0), QStringLiteral("1,234.50"));
    const PreparedItem *footer = findItem(out, 1, QStringLiteral("PageNo"));
    // A5 is 210 mm high, so above a 10 mm margin the footer ends at 200 mm, although the fourteen
    // rows here leave the page partly empty.
    EXPECT_NEAR(footer->rect.bottom(), mmToPx(210 - 10), 0.01);
    EXPECT_EQ(textsOf(out, QStringLiteral("PageNo")),
              QStringList({QStringLiteral("第 1 页 共 2 页 / 1 of 2"), QStringLiteral("第 2 页 共 2 页 / 2 of 2")}));
}

TEST_F(BandsReport, CopiesAndAppendedRunsNumberPagesAcrossTheWhole)
{
    report.setPageCopies(2);
    PreparedReport combined = prepare();
    EXPECT_EQ(combined.pageCount(), 4);
    // Back to one copy, or the three-row run below would add two pages instead of one.
    report.setPageCopies(1);
    ReportEngine engine(report);
    TableDataSource three = items(3);
    engine.setDataSource(QStringLiteral("Items"), &three);
    engine.prepare(combined, true);
    ASSERT_EQ(combined.pageCount(), 5);
    // [Page]/[TotalPages] count one run, [Page#]/[TotalPages#] the whole set.
    EXPECT_EQ(textsOf(combined, QStringLiteral("PageNo")).last(), QStringLiteral("第 5 页 共 5 页 / 1 of 1"));
    // Index 2 is the first page of the second copy. Both copies count as one run of four pages,
    // while the total of the set has grown to five with the appended page.
    EXPECT_EQ(textsOf(combined, QStringLiteral("PageNo")).at(2), QStringLiteral("第 3 页 共 5 页 / 3 of 4"));
}

TEST_F(BandsReport, WithoutDataTheDataBandPrintsNothing)
{
    // The fixture's prepare() is not used here because it would register the rows that this test
    // leaves out.
    ReportEngine engine(report);
    const PreparedReport out = engine.prepare();
    ASSERT_EQ(out.pageCount(), 1);
    EXPECT_TRUE(textsOf(out, QStringLiteral("RowName")).isEmpty());
    EXPECT_EQ(textsOf(out, QStringLiteral("Title")), QStringList{QStringLiteral("水费清单")});
}

TEST(ReportEngineGroups, GroupsAggregatesAndHighlight)
{
    Report report = loadTemplate(QStringLiteral("groups.fr3"));
    // Rows arrive ordered by kind, and a change of kind closes one group and opens the next.
    // Subtotals start afresh per group: A gives 10 + 60 = 70, C gives 100 + 20 = 120. The closing
    // lines cover all five rows: 195 in total, 195 / 5 = 39.00 on average.
    TableDataSource rows({QStringLiteral("kind"), QStringLiteral("name"), QStringLiteral("amt")},
                         {{QStringLiteral("A"), QStringLiteral("x1"), 10}, {QStringLiteral("A"), QStringLiteral("x2"), 60},
                          {QStringLiteral("B"), QStringLiteral("y1"), 5}, {QStringLiteral("C"), QStringLiteral("z1"), 100},
                          {QStringLiteral("C"), QStringLiteral("z2"), 20}});
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("items"), &rows);
    const PreparedReport out = engine.prepare();
    ASSERT_EQ(out.pageCount(), 1);
    EXPECT_EQ(out.pageTexts(0), QStringList({
        QStringLiteral("费用明细"),
        QStringLiteral("类别：A"), QStringLiteral("x1 10"), QStringLiteral("x2 60"), QStringLiteral("小计 70 共 2 项"),
        QStringLiteral("类别：B"), QStringLiteral("y1 5"), QStringLiteral("小计 5 共 1 项"),
        QStringLiteral("类别：C"), QStringLiteral("z1 100"), QStringLiteral("z2 20"), QStringLiteral("小计 120 共 2 项"),
        QStringLiteral("最大 100 最小 5 平均 39.00"),
        QStringLiteral("合计 195")}));
    // Bands follow each other down the page.
    double y = 0;
    // An item may not start higher than the previous one ended, within 0.01. The check relies on
    // this template having no two items side by side.
    for (const auto &item : out.page(0).items) {
        EXPECT_GE(item.rect.top(), y - 0.01) << item.object->name.toStdString();
        y = item.rect.bottom();
    }
    // Both items come from the same memo, yet the row with 60 has a different font colour from the
    // row with 10. The highlight must therefore belong to the printed item and not spread to other
    // rows.
    EXPECT_EQ(findItem(out, 0, QStringLiteral("Row"), 1)->object->font.color, 255);
    EXPECT_EQ(findItem(out, 0, QStringLiteral("Row"), 0)->object->font.color, 0);
}

TEST(ReportEngineStretch, StretchedMemoPushesNeighboursAndBandDown)
{
    Report report = loadTemplate(QStringLiteral("stretch.fr3"));
    // The short note fits its box and serves as the control, the long one has to wrap. nth = 1
    // below picks the items of the long row.
    TableDataSource notes({QStringLiteral("text")},
                          {{QStringLiteral("短")}, {QStringLiteral("这是一段很长的备注文字，需要在一百像素宽的框里折成好几行才能放下")}});
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("Notes"), &notes);
    const PreparedReport out = engine.prepare();
    const PreparedItem *note = findItem(out, 0, QStringLiteral("Note"), 1);
    const PreparedItem *below = findItem(out, 0, QStringLiteral("Below"), 1);
    const PreparedItem *fixed = findItem(out, 0, QStringLiteral("Fixed"), 1);
    const PreparedItem *child = findItem(out, 0, QStringLiteral("ChildMemo"), 1);
    ASSERT_TRUE(note && below && fixed && child);
    EXPECT_GT(note->rect.height(), 50);
    EXPECT_NEAR(below->rect.top(), note->rect.bottom(), 0.5);
    // Fixed keeps its 20 px offset from the top of the note, so a growing note moves Below but not
    // every neighbour.
    EXPECT_NEAR(fixed->rect.top(), note->rect.top() + 20, 0.01);
    // The child band follows its band, which grew to hold the shifted memo.
    EXPECT_NEAR(child->rect.top(), below->rect.bottom(), 0.5);
    EXPECT_EQ(out.text(*child, 0), QStringLiteral("child 2"));
    const PreparedItem *firstBelow = findItem(out, 0, QStringLiteral("Below"), 0);
    EXPECT_NEAR(firstBelow->rect.top(), 20, 0.01);   // no shift when the memo did not grow
}

TEST(ReportEngineExpressions, FailingExpressionPrintsEmptyAndIsLoggedOnce)
{
    Report report;
    // RowCount makes the band print three times without a data source. In Bad, the first bracket
    // uses an unknown name and the second is an incomplete expression; both print as nothing and
    // the letters around them stay.
    report.loadData(R"(<TfrxReport><TfrxReportPage Name="Page1">
        <TfrxMasterData Name="MasterData1" Top="10" Width="700" Height="20" RowCount="3">
          <TfrxMemoView Name="Bad" Width="300" Height="20" Text="a[NoSuchThing + 1]b[1 +]c"/>
          <TfrxMemoView Name="Good" Left="300" Width="300" Height="20" Text="[Line#]/[Rate * 2]/[Who]"/>
        </TfrxMasterData></TfrxReportPage>
        <Variables><item Name="Rate" Value="1.25"/></Variables></TfrxReport>)");
    ReportLog::clear();
    ReportEngine engine(report);
    // Set as who but written Who in the template: variable names match whatever their case.
    engine.setVariable(QStringLiteral("who"), QStringLiteral("收费员"));
    const PreparedReport out = engine.prepare();
    EXPECT_EQ(textsOf(out, QStringLiteral("Bad")), QStringList(3, QStringLiteral("abc")));
    EXPECT_EQ(textsOf(out, QStringLiteral("Good")),
              QStringList({QStringLiteral("1/2.5/收费员"), QStringLiteral("2/2.5/收费员"), QStringLiteral("3/2.5/收费员")}));
    int mentions = 0;
    for (const QString &m : ReportLog::messages())
        if (m.contains(QStringLiteral("NoSuchThing")))
            ++mentions;
    EXPECT_EQ(mentions, 1);
}

// A receipt is prepared by a fresh engine for each bill while the parsed
// memo texts are kept between runs: each run still prints its own bill, a
// text that does not parse is logged for every template that carries it, and
// a memo whose expressions are switched off afterwards prints its brackets.
TEST(ReportEngineExpressions, ParsedTextsOutliveTheEngineButFollowEachTemplate)
{
    const QByteArray xml = R"(<TfrxReport><TfrxReportPage Name="Page1">
        <TfrxMasterData Name="MasterData1" Top="10" Width="700" Height="20" DataSetName="m">
          <TfrxMemoView Name="Code" Width="300" Height="20" Text="No.[m.&#34;code&#34;]"/>
          <TfrxMemoView Name="Bad" Left="300" Width="300" Height="20" Text="x[2 *]y"/>
        </TfrxMasterData></TfrxReportPage></TfrxReport>)";
    // The two reports hold the same XML and differ only in file name, which is what tells their
    // log messages apart.
    Report first, second;
    first.loadData(xml);
    first.setFileName(QStringLiteral("first.fr3"));
    second.loadData(xml);
    second.setFileName(QStringLiteral("second.fr3"));
    // Only strings leave the lambda. Table, engine and pages are new for each bill, so a value
    // wrongly kept from an earlier one would show up in the returned text.
    const auto printCode = [](const Report &report, int bill) {
        TableDataSource m({QStringLiteral("code")}, {{QStringLiteral("SF%1").arg(bill)}});
        ReportEngine engine(report);
        engine.setDataSource(QStringLiteral("m"), &m);
        const PreparedReport out = engine.prepare();
        EXPECT_EQ(textsOf(out, QStringLiteral("Bad")), QStringList{QStringLiteral("xy")}) << bill;
        return textsOf(out, QStringLiteral("Code"));
    };
    ReportLog::clear();
    // Bills 1 and 2 print from first, bill 3 from second. Bill 2 shows that a repeated run logs
    // nothing new, bill 3 that the same bad text in another template is logged again.
    for (int bill = 1; bill <= 3; ++bill)
        EXPECT_EQ(printCode(bill < 3 ? first : second, bill), QStringList{QStringLiteral("No.SF%1").arg(bill)});
    QStringList logged;
    for (const QString &m : ReportLog::messages())
        if (m.contains(QStringLiteral("2 *")))
            logged.append(m.contains(QStringLiteral("first.fr3")) ? QStringLiteral("first") : QStringLiteral("second"));
    EXPECT_EQ(logged, QStringList({QStringLiteral("first"), QStringLiteral("second")}));

    // The text of Code stays the same and only its evaluation is switched off, so what was kept
    // from parsing it in the earlier runs must no longer be applied.
    ASSERT_TRUE(first.setProperty(QStringLiteral("Code"), QStringLiteral("AllowExpressions"), QStringLiteral("False")));
    EXPECT_EQ(printCode(first, 4), QStringList{QStringLiteral("No.[m.\"code\"]")});
}

TEST(ReportEngineExpressions, FilterAndMasterDetail)
{
    Report report;
    report.loadData(R"(<TfrxReport><TfrxReportPage Name="Page1">
        <TfrxMasterData Name="MasterData1" Top="10" Width="700" Height="20" DataSetName="m" Filter="&#60;m.&#34;keep&#34;&#62; = 1">
          <TfrxMemoView Name="M" Width="300" Height="20" Text="[m.&#34;id&#34;]"/>
        </TfrxMasterData>
        <TfrxDetailData Name="DetailData1" Top="40" Width="700" Height="20" DataSetName="d">
          <TfrxMemoView Name="D" Width="300" Height="20" Text="[m.&#34;id&#34;]-[d.&#34;x&#34;]"/>
        </TfrxDetailData>
        <TfrxFooter Name="Footer1" Top="70" Width="700" Height="20">
          <TfrxMemoView Name="F" Width="300" Height="20" Text="[COUNT(DetailData1)]"/>
        </TfrxFooter></TfrxReportPage></TfrxReport>)");
    TableDataSource m({QStringLiteral("id"), QStringLiteral("keep")}, {{1, 1}, {2, 0}, {3, 1}});
    TableDataSource d({QStringLiteral("x")}, {{QStringLiteral("a")}, {QStringLiteral("b")}});
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("m"), &m);
    engine.setDataSource(QStringLiteral("d"), &d);
    // Master row 2 has keep = 0 and drops out with its details. The detail rows start over for
    // both remaining masters and so does the count, giving 2 and 2 rather than 2 and 4. The lone
    // "2" entries below are these counts, not the filtered row.
    const PreparedReport out = engine.prepare();
    // The footer sits right below the detail band, so it is the detail's.
    EXPECT_EQ(out.pageTexts(0), QStringList({QStringLiteral("1"), QStringLiteral("1-a"), QStringLiteral("1-b"), QStringLiteral("2"),
                                             QStringLiteral("3"), QStringLiteral("3-a"), QStringLiteral("3-b"), QStringLiteral("2")}));
}

TEST(PreparedReportFile, SavesAndLoadsOurOwnFormat)
{
    Report report = loadTemplate(QStringLiteral("bands.fr3"));
    // Twenty rows break into 16 and 4, so the comparison below covers more than one page.
    TableDataSource rows = items(20);
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("Items"), &rows);
    const PreparedReport out = engine.prepare();
    const QByteArray data = out.toData();
    EXPECT_LT(data.size(), 20000);   // compressed
    PreparedReport back;
    back.loadData(data);
    ASSERT_EQ(back.pageCount(), out.pageCount());
    for (int p = 0; p < out.pageCount(); ++p) {
        EXPECT_EQ(back.pageTexts(p), out.pageTexts(p));
        ASSERT_EQ(back.page(p).items.size(), out.page(p).items.size());
        EXPECT_EQ(back.page(p).items[3].rect, out.page(p).items[3].rect);
        EXPECT_EQ(back.page(p).items[0].object->font, out.page(p).items[0].object->font);
    }
    EXPECT_ANY_THROW(back.loadData("garbage"));
}

} // namespace
