#include "ReportTestSupport.h"

#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportTypes.h"
#include "platform/report/TableDataSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ui/DesignCanvas.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/PageView.h"
#include "platform/report/ui/PreviewWindow.h"

#include <QFile>
#include <QKeyEvent>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using report::test::dataPath;
using report::test::loadTemplate;

namespace {

PreparedReport bandsPrepared(TableDataSource &rows)
{
    static Report report = loadTemplate(QStringLiteral("bands.fr3"));
    ReportEngine engine(report);
    engine.setDataSource(QStringLiteral("Items"), &rows);
    return engine.prepare();
}

TEST(PreviewWindowTest, FindsTextAcrossPagesAndNavigates)
{
    TableDataSource rows({QStringLiteral("name"), QStringLiteral("amt")}, {});
    for (int i = 1; i <= 30; ++i)
        rows.appendRow({QStringLiteral("项目%1").arg(i), i});
    PreviewWindow window(bandsPrepared(rows));
    EXPECT_EQ(window.currentPage(), 0);
    EXPECT_TRUE(window.findNext(QStringLiteral("项目30")));
    EXPECT_EQ(window.currentPage(), 1);
    EXPECT_FALSE(window.findNext(QStringLiteral("项目30")));
    EXPECT_TRUE(window.findNext(QStringLiteral("第 1 页")));
    EXPECT_EQ(window.currentPage(), 0);
    window.showPage(99);
    EXPECT_EQ(window.currentPage(), 1);
}

// The preview keeps the layouts of the memos it painted; going back and forth
// between pages still shows each page as it prints.
TEST(PreviewWindowTest, PageViewShowsEachPageAsRenderedWhilePaging)
{
    TableDataSource rows({QStringLiteral("name"), QStringLiteral("amt")}, {});
    for (int i = 1; i <= 30; ++i)
        rows.appendRow({QStringLiteral("项目%1").arg(i), i});
    const PreparedReport out = bandsPrepared(rows);
    ASSERT_EQ(out.pageCount(), 2);
    PageView view;
    view.setReport(&out);
    view.setZoom(kTemplateDpi / view.logicalDpiX());   // one template pixel a screen pixel
    for (const int page : {1, 0, 1}) {
        view.setPage(page);
        const QImage expected = PageRenderer::renderImage(out, page).convertToFormat(QImage::Format_RGB32);
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The sheet's last column and row are partly grey on screen.
        const QRect sheet(QPoint(0, 0), expected.size() - QSize(1, 1));
        EXPECT_TRUE(shown.copy(sheet.translated(12, 12)) == expected.copy(sheet)) << "page " << page;
    }
}

TEST(PreviewWindowTest, OpensWithinTheScreenShowingTheWholePageWidth)
{
    // The designed 1000 x 760 where it fits with its frame, less where not;
    // centred in the room either way.
    struct PlaceCase {
        QRect available;
        QRect expected;
    };
    const QSize frame(20, 50);
    const PlaceCase cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(450, 115, 1000, 760)},
        {QRect(0, 0, 1366, 738), QRect(173, 0, 1000, 688)},
        {QRect(0, 30, 1024, 738), QRect(2, 30, 1000, 688)},
        {QRect(0, 0, 800, 600), QRect(0, 0, 780, 550)},
    };
    for (const PlaceCase &c : cases) {
        const QRect g = PreviewWindow::openingGeometry(c.available, frame);
        EXPECT_EQ(g, c.expected);
        EXPECT_TRUE(c.available.contains(QRect(g.topLeft(), g.size() + frame)));
    }

    // On the test screen (smaller than the window) the page would not fit
    // at 100 %: the preview opens at page width, nothing to scroll sideways.
    TableDataSource rows({QStringLiteral("name"), QStringLiteral("amt")}, {});
    rows.appendRow({QStringLiteral("项目"), 1});
    PreviewWindow window(bandsPrepared(rows));
    window.show();
    QCoreApplication::processEvents();
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.geometry())) << screen.width() << "x" << screen.height();
    auto *scroll = window.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    if (window.report().page(0).sizePx().width() * window.logicalDpiX() / kTemplateDpi > scroll->viewport()->width())
        EXPECT_LT(window.zoom(), 1.0);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

class DesignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("legacy.fr3")), dir.filePath(QStringLiteral("t.fr3"))));
        QFile::setPermissions(dir.filePath(QStringLiteral("t.fr3")), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(report.loadFile(dir.filePath(QStringLiteral("t.fr3"))));
    }
    QTemporaryDir dir;
    Report report;
};

TEST_F(DesignerTest, EditsGoIntoTheFileOnlyOnSave)
{
    TableDataSource data({QStringLiteral("custname")}, {{QStringLiteral("王小明")}});
    DesignerWindow designer(report, {{QStringLiteral("frxDBDataset1"), &data}});
    TemplateNode *band = designer.addBand(QStringLiteral("TfrxMasterData"));
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(designer.workingCopy().setProperty(band->attr(QStringLiteral("Name")), QStringLiteral("DataSetName"),
                                                   QStringLiteral("frxDBDataset1")));
    TemplateNode *memo = designer.insertObject(QStringLiteral("TfrxMemoView"));
    ASSERT_NE(memo, nullptr);
    designer.insertExpression(QStringLiteral("<frxDBDataset1.\"custname\">"));
    EXPECT_EQ(memo->attr(QStringLiteral("Text")), QStringLiteral("[<frxDBDataset1.\"custname\">]"));
    EXPECT_TRUE(designer.isModified());
    // The caller's report is untouched until the save.
    EXPECT_EQ(report.findObject(memo->attr(QStringLiteral("Name"))), nullptr);

    // Arrow keys move the selected object by a pixel, Shift widens it.
    auto *canvas = designer.findChild<DesignCanvas *>();
    ASSERT_NE(canvas, nullptr);
    canvas->select(memo);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(canvas, &right);
    QKeyEvent wider(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(canvas, &wider);
    EXPECT_EQ(memo->attr(QStringLiteral("Left")), QStringLiteral("1"));
    EXPECT_EQ(memo->attr(QStringLiteral("Width")), QStringLiteral("95,48825"));

    ASSERT_TRUE(designer.save());
    Report back;
    ASSERT_TRUE(back.loadFile(dir.filePath(QStringLiteral("t.fr3"))));
    const ReportObject *saved = back.findObject(memo->attr(QStringLiteral("Name")));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text, QStringLiteral("[<frxDBDataset1.\"custname\">]"));
    EXPECT_NE(back.root().firstChild(QStringLiteral("TfrxDialogPage")), nullptr);
    EXPECT_EQ(back.root().attr(QStringLiteral("ExtraRootThing")), QStringLiteral("keep me"));
    EXPECT_NE(report.findObject(memo->attr(QStringLiteral("Name"))), nullptr);

    // And the band prints the field.
    ReportEngine engine(back);
    engine.setDataSource(QStringLiteral("frxDBDataset1"), &data);
    const PreparedReport out = engine.prepare();
    EXPECT_TRUE(out.pageTexts(0).contains(QStringLiteral("王小明")));
}

TEST_F(DesignerTest, RemovingTheSelectionDropsItsElement)
{
    DesignerWindow designer(report);
    auto *canvas = designer.findChild<DesignCanvas *>();
    TemplateNode *memo = designer.workingCopy().root().findByName(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    canvas->select(memo);
    designer.removeSelection();
    EXPECT_EQ(designer.workingCopy().root().findByName(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(designer.workingCopy().findObject(QStringLiteral("Memo1")), nullptr);
}

} // namespace
