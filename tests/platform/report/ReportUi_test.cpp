/*
 * Drives the preview and designer windows through searches, paging, clicks and key presses, and
 * checks the state that results. Preview tests prepare pages with the engine and hand them to a
 * window or view; designer tests edit a working copy of a temporary template. Modal dialogs block
 * the code that opens them, so OnModal has to be armed before the action that opens one. ReadPanel
 * then copies the dialog's controls into a PanelPaper, which is compared after the dialog has
 * closed.
 */
#include "ReportTestSupport.h"

#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/ReportTypes.h"
#include "platform/report/TableDataSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ui/DesignCanvas.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/PageView.h"
#include "platform/report/ui/PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;
using report::test::dataPath;
using report::test::loadTemplate;

namespace {

// The template is loaded on the first call and shared by later ones, so a test must not change it;
// only the rows differ between calls.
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
    // Row 30 occurs once. Repeating the search goes on from that hit and fails instead of finding
    // it again, while the new text below is found although it lies on an earlier page.
    EXPECT_FALSE(window.findNext(QStringLiteral("项目30")));
    EXPECT_TRUE(window.findNext(QStringLiteral("第 1 页")));
    EXPECT_EQ(window.currentPage(), 0);
    // A page number past the end is brought back to the last page, index 1 here.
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
    // Page 1 is shown twice with page 0 in between, so its second painting can draw on kept
    // layouts and must still match.
    for (const int page : {1, 0, 1}) {
        view.setPage(page);
        // Both images are brought to the same pixel format, as QImage's comparison is about pixels
        // and not about how the view or the renderer stores them.
        const QImage expected = PageRenderer::renderImage(out, page).convertToFormat(QImage::Format_RGB32);
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The sheet's last column and row are partly grey on screen.
        const QRect sheet(QPoint(0, 0), expected.size() - QSize(1, 1));
        // The sheet starts 12 px in from the view's top left corner, so the grabbed image is read
        // at that offset.
        EXPECT_TRUE(shown.copy(sheet.translated(12, 12)) == expected.copy(sheet)) << "page " << page;
    }
}

// What a page setup panel shows, read from its controls.
struct PanelPaper {
    bool custom = false;
    QString size;
    // The margins start at -1, which differs from the margins expected in the test, so a panel
    // that was never read cannot pass for a correct one.
    double width = 0, height = 0, left = -1, top = -1, right = -1, bottom = -1;
    bool portrait = false;
};

// Finds the controls by the object names used inside Qt's page setup panel. The ASSERT macros work
// only in functions returning void, so missing controls are reported with EXPECT and the defaults
// are returned.
PanelPaper ReadPanel(const QWidget *dialog)
{
    PanelPaper p;
    auto spin = [dialog](const char *name) {
        auto *s = dialog->findChild<QDoubleSpinBox *>(QLatin1String(name));
        EXPECT_TRUE(s) << name;
        return s ? s->value() : -1;
    };
    auto *sizes = dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
    auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitCombo"));
    auto *portrait = dialog->findChild<QRadioButton *>(QStringLiteral("portrait"));
    EXPECT_TRUE(sizes && units && portrait);
    if (!sizes || !units || !portrait)
        return p;
    // The spin boxes show values in the selected unit, so their numbers mean millimetres only if
    // this holds.
    EXPECT_EQ(units->currentData().value<QPageLayout::Unit>(), QPageLayout::Millimeter);
    // A standard size carries its id as item data; the custom entry has none.
    p.custom = !sizes->currentData().isValid();
    p.size = sizes->currentText();
    p.width = spin("pageWidth");
    p.height = spin("pageHeight");
    p.left = spin("leftMargin");
    p.top = spin("topMargin");
    p.right = spin("rightMargin");
    p.bottom = spin("bottomMargin");
    p.portrait = portrait->isChecked();
    return p;
}

// Runs work on the first modal dialog of type T other than besides that
// opens, within generous bounds.
template <class T>
void OnModal(std::function<void(T *)> work, const QWidget *besides = nullptr)
{
    // A modal dialog runs its own event loop inside the call that opens it, and this timer keeps
    // firing there. It looks every 20 ms and gives up after 60000 ms. The callback holds copies of
    // work and the clock, so both outlive this function.
    auto *poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, started, work, besides] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget()); d && d != besides && d->isVisible()) {
            // Stop before calling work: it may open a further dialog, whose event loop would
            // otherwise let this timer fire again and run work a second time.
            poll->stop();
            poll->deleteLater();
            work(d);
        } else if (started->elapsed() > 60000) {
            // Closing whatever dialog is open lets the blocked caller return, so the test fails
            // with a message instead of hanging.
            poll->stop();
            poll->deleteLater();
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            ADD_FAILURE() << "no such dialog opened";
        }
    });
    poll->start();
}

QAction *ToolbarAction(const QWidget &window, const QString &text)
{
    for (QAction *a : window.findChild<QToolBar *>()->actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

// No data source is set, since only the page's size and margins matter to the caller.
PreparedReport DeliveredReceipt()
{
    Report receipt;
    receipt.loadFile(QStringLiteral(LANLI_DELIVERED_PRINT "/ss_sale1.fr3"));
    ReportEngine engine(receipt);
    return engine.prepare();
}

// The delivered receipt prints on a 241 x 93 mm form with margins of its
// own: the page setup dialog and the print dialog's printer properties open
// on that form, not on Letter, and an accepted page setup keeps it.
TEST(PreviewWindowTest, PaperDialogsOpenOnTheDeliveredReceiptsForm)
{
    PreparedReport prepared = DeliveredReceipt();
    ASSERT_GT(prepared.pageCount(), 0);
    ASSERT_DOUBLE_EQ(prepared.page(0).widthMm, 241);
    ASSERT_DOUBLE_EQ(prepared.page(0).heightMm, 93);
    const QPageLayout paper = ReportPrinter::paperLayout(prepared.page(0));
    EXPECT_EQ(paper.pageSize().id(), QPageSize::Custom);
    // The form is wider than it is high but still counts as portrait. QPageLayout swaps width and
    // height for landscape, which would turn 241 x 93 into 93 x 241.
    EXPECT_EQ(paper.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(paper.fullRect(QPageLayout::Millimeter).size(), QSizeF(241, 93));
    EXPECT_EQ(paper.margins(QPageLayout::Millimeter), QMarginsF(8, 5, 8, 4));

    PreviewWindow window(std::move(prepared));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto expectReceiptForm = [](const PanelPaper &p) {
        EXPECT_TRUE(p.custom) << p.size.toStdString();
        EXPECT_DOUBLE_EQ(p.width, 241);
        EXPECT_DOUBLE_EQ(p.height, 93);
        EXPECT_TRUE(p.portrait);
        EXPECT_DOUBLE_EQ(p.left, 8);
        EXPECT_DOUBLE_EQ(p.top, 5);
        EXPECT_DOUBLE_EQ(p.right, 8);
        EXPECT_DOUBLE_EQ(p.bottom, 4);
    };

    PanelPaper setup;
    // Armed before the action is triggered, because trigger() does not return until the dialog is
    // closed. setup is filled in meanwhile and can be read right afterwards.
    OnModal<QPageSetupDialog>([&](QPageSetupDialog *d) {
        setup = ReadPanel(d);
        QPushButton *ok = d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ToolbarAction(window, QStringLiteral("页面设置"))->trigger();
    {
        SCOPED_TRACE("页面设置");
        expectReceiptForm(setup);
    }
    // Accepting it changed nothing: the pages are still the form.
    EXPECT_DOUBLE_EQ(window.report().page(0).widthMm, 241);
    EXPECT_DOUBLE_EQ(window.report().page(0).heightMm, 93);
    EXPECT_FALSE(window.report().page(0).landscape);

    // The printer properties, opened twice: after a cancel it shows the form again.
    std::vector<PanelPaper> properties;
    // Two dialogs are nested here: this work runs inside the print dialog, and each click on its
    // button opens the properties dialog on top.
    OnModal<QPrintDialog>([&](QPrintDialog *print) {
        auto *button = print->findChild<QPushButton *>(QStringLiteral("properties"));
        ASSERT_TRUE(button);
        auto openProperties = [&properties, button, print](bool changeFirst) {
            // QPrintDialog is a QDialog as well, so without print as the exception the poll would
            // take the print dialog itself for the properties.
            OnModal<QDialog>(
                [&properties, changeFirst](QDialog *d) {
                    properties.push_back(ReadPanel(d));
                    if (changeFirst)
                        d->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"))->setValue(20);
                    d->reject();
                },
                print);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // The first round sets the left margin to 20 and cancels; the second must show 8 again, so
        // nothing typed before a cancel may stick.
        openProperties(true);
        openProperties(false);
        print->reject();
    });
    ToolbarAction(window, QStringLiteral("打印"))->trigger();
    // Checked before the loop, which would pass without comparing anything if no panel had been
    // read.
    ASSERT_EQ(properties.size(), 2u);
    for (const PanelPaper &p : properties) {
        SCOPED_TRACE("打印机属性");
        expectReceiptForm(p);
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
    // The frame adds 20 x 50 to the window. On 1920 x 1040 that leaves (1920 - 1020) / 2 = 450 on
    // the left and (1040 - 810) / 2 = 115 above. At 738 high only 738 - 50 = 688 remains for the
    // window, and at 800 x 600 both sides shrink, to 780 x 550.
    const PlaceCase cases[] = {
        {QRect(0, 0, 1920, 1040), QRect(450, 115, 1000, 760)},
        {QRect(0, 0, 1366, 738), QRect(173, 0, 1000, 688)},
        {QRect(0, 30, 1024, 738), QRect(2, 30, 1000, 688)},
        {QRect(0, 0, 800, 600), QRect(0, 0, 780, 550)},
    };
    for (const PlaceCase &c : cases) {
        const QRect g = PreviewWindow::openingGeometry(c.available, frame);
        EXPECT_EQ(g, c.expected);
        // The position is that of the frame's corner while the size leaves the frame out, so the
        // frame is added before checking that the whole window fits.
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
    // This is the page's width in screen pixels at 100 %. The zoom has to drop only if that
    // exceeds the viewport, so the check depends on the screen; the absence of sideways scrolling
    // does not.
    if (window.report().page(0).sizePx().width() * window.logicalDpiX() / kTemplateDpi > scroll->viewport()->width()) {
        EXPECT_LT(window.zoom(), 1.0);
    }
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
}

class DesignerTest : public ::testing::Test
{
protected:
    // Saving writes to the file the report was loaded from, so each test gets its own copy in a
    // temporary directory. QFile::copy carries permissions over, and a read-only source would give
    // a copy that cannot be saved.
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
    // The expression goes into the memo just inserted, replaces its text and gains the square
    // brackets that make the engine evaluate it.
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
    // Both keys were sent before this check: Left is 1 and not 2, so Shift changed the width
    // without moving the memo. The width is stored with a decimal comma.
    EXPECT_EQ(memo->attr(QStringLiteral("Left")), QStringLiteral("1"));
    EXPECT_EQ(memo->attr(QStringLiteral("Width")), QStringLiteral("95,48825"));

    ASSERT_TRUE(designer.save());
    Report back;
    ASSERT_TRUE(back.loadFile(dir.filePath(QStringLiteral("t.fr3"))));
    const ReportObject *saved = back.findObject(memo->attr(QStringLiteral("Name")));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text, QStringLiteral("[<frxDBDataset1.\"custname\">]"));
    // The dialog page and the extra root attribute are not part of the edit, but they have to
    // survive loading and saving.
    EXPECT_NE(back.root().firstChild(QStringLiteral("TfrxDialogPage")), nullptr);
    EXPECT_EQ(back.root().attr(QStringLiteral("ExtraRootThing")), QStringLiteral("keep me"));
    // The save also brings the edit into the caller's report, which had no such object before.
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
    // The element tree and the objects looked up by name are checked separately: an object left
    // behind after its element is gone would still be found by the second lookup.
    EXPECT_EQ(designer.workingCopy().root().findByName(QStringLiteral("Memo1")), nullptr);
    EXPECT_EQ(designer.workingCopy().findObject(QStringLiteral("Memo1")), nullptr);
}

} // namespace
