#include "../../platform/excel/XlsxFile.h"
#include "../ImportSession.h"
#include "core/ui/ApplicationSetup.h"
#include "import/ui/BillImportWizard.h"
#include "import/ui/CustomerImportWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpontaneKeyEvent>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {

// An import saves row by row over loopback; a loaded machine may take far
// longer than the few seconds a quiet one needs.
constexpr int kImportCeilingMs = 120000;

// A control of the wizard by its object name.
template <class T>
T *Child(const QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        throw std::logic_error(std::string("no control ") + name);
    return c;
}

// The wizard's controls the tests work with, looked up by their names.
struct WizardControls {
    explicit WizardControls(const QWidget &w)
        : layoutBox(Child<QComboBox>(w, "layoutBox")), sheetBox(Child<QComboBox>(w, "sheetBox")),
          fileEdit(Child<QLineEdit>(w, "fileEdit")), pictureStep(Child<QFrame>(w, "pictureStep")),
          workbookStep(Child<QFrame>(w, "workbookStep")), mappingStep(Child<QFrame>(w, "mappingStep")),
          resultStep(Child<QFrame>(w, "resultStep")), mappingGrid(Child<QTableWidget>(w, "mappingGrid")),
          successList(Child<QTreeWidget>(w, "successList")), errorList(Child<QTreeWidget>(w, "errorList")),
          backButton(Child<QPushButton>(w, "backButton")), nextButton(Child<QPushButton>(w, "nextButton")),
          exitButton(Child<QPushButton>(w, "exitButton")), cancelButton(Child<QPushButton>(w, "cancelButton")),
          progressBar(Child<QProgressBar>(w, "progressBar"))
    {
    }
    QComboBox *layoutBox, *sheetBox;
    QLineEdit *fileEdit;
    QFrame *pictureStep, *workbookStep, *mappingStep, *resultStep;
    QTableWidget *mappingGrid;
    QTreeWidget *successList, *errorList;
    QPushButton *backButton, *nextButton, *exitButton, *cancelButton;
    QProgressBar *progressBar;
};

QStringList Items(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

class ImportWizardTest : public ImportSuite
{
protected:
    void SetUp() override
    {
        ImportSuite::SetUp();
        customers = session->path(QStringLiteral("customers.xls"));
        xlstest::XlsFile::write(customers,
                                {{QStringLiteral("说明"), {{T("x")}}},
                                 {QStringLiteral("客户"),
                                  {{T("客户户号"), T("户名"), T("地址"), T("户名")},
                                   {T("WIZ01"), T("甲"), T("路1"), T("重复")},
                                   {T("WIZ02"), T("乙"), T("路2"), T("")},
                                   {T(""), T("丙"), T(""), T("")}}}});
    }

    void Wire(ExcelImportWizard &w)
    {
        w.prompts.info = [this](const QString &t) { messages << t; };
        w.chooseFile = [this] { return chosen; };
        w.openFile = [this](const QString &p) {
            opened << p;
            return true;
        };
    }

    // Browses to the customers workbook and goes on with its sheet 客户.
    void NextWithCustomersSheet(ExcelImportWizard &w, const WizardControls &ui)
    {
        chosen = customers;
        w.browseWorkbook();
        ui.sheetBox->setCurrentText(QStringLiteral("客户"));
        w.goNext();
    }

    QString customers;
    QString chosen;
    QStringList messages, opened;
};

TEST_F(ImportWizardTest, CustomerWizardWalksTheStepsAndImportsTheSheet)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("数据导入"));
    ASSERT_EQ(ui.layoutBox->count(), 1);
    EXPECT_EQ(ui.layoutBox->currentText(), QStringLiteral("客户资料"));
    EXPECT_FALSE(ui.workbookStep->isHidden());
    EXPECT_FALSE(ui.pictureStep->isHidden());
    EXPECT_TRUE(ui.mappingStep->isHidden());
    EXPECT_FALSE(ui.backButton->isEnabled());
    EXPECT_TRUE(ui.progressBar->isHidden());

    // The checks of step 1, in their order.
    w.goNext();
    ui.fileEdit->setText(session->path(QStringLiteral("none.xls")));
    w.goNext();
    chosen = customers;
    w.browseWorkbook();
    EXPECT_EQ(ui.sheetBox->count(), 2);
    EXPECT_EQ(ui.sheetBox->currentText(), QString());
    w.goNext();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("请选择您要导入的文件！"), QStringLiteral("您要导入的文件不存在，请重新选择！"),
                                     QStringLiteral("请选择您要导入的工作表！")}));
    EXPECT_TRUE(ui.mappingStep->isHidden());
    messages.clear();

    // Step 2: the layout's keys, mapped by the column names; equal headings map the first.
    ui.sheetBox->setCurrentText(QStringLiteral("客户"));
    w.goNext();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_TRUE(ui.workbookStep->isHidden());
    EXPECT_TRUE(ui.backButton->isEnabled());
    ImportMapping m = w.mapping();
    ASSERT_EQ(m.size(), size_t(33));
    EXPECT_EQ(m[0], std::make_pair(QStringLiteral("*客户户号"), QStringLiteral("客户户号")));
    EXPECT_EQ(m[1], std::make_pair(QStringLiteral("*户名"), QStringLiteral("户名")));
    EXPECT_EQ(m[6], std::make_pair(QStringLiteral("地址"), QStringLiteral("地址")));
    auto *pick = qobject_cast<QComboBox *>(ui.mappingGrid->cellWidget(3, 1));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->count(), 5);   // the empty entry and the four columns
    EXPECT_FALSE(pick->isEditable());

    // Delete clears a row; a required row left empty keeps the wizard in step 2.
    ui.mappingGrid->setCurrentCell(1, 1);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(ui.mappingGrid, &del);
    EXPECT_EQ(w.mapping()[1].second, QString());
    w.goNext();
    EXPECT_EQ(messages, QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});
    EXPECT_TRUE(ui.resultStep->isHidden());
    w.setMapping(1, QStringLiteral("户名"));
    w.setMapping(6, QString());   // 地址 not sent

    // Step 3: the import runs once the handler has returned.
    w.goNext();
    EXPECT_FALSE(ui.resultStep->isHidden());
    EXPECT_FALSE(ui.progressBar->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progressBar->isHidden(); }, kImportCeilingMs));
    EXPECT_EQ(Items(ui.successList), (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)")}));
    EXPECT_EQ(Items(ui.errorList), QStringList{QStringLiteral("导入失败！行(4)客户户号不能为空！")});
    EXPECT_TRUE(ui.backButton->isEnabled());
    EXPECT_TRUE(ui.exitButton->isEnabled());
    EXPECT_FALSE(ui.nextButton->isEnabled());
    const rpc::DataSet c = Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode='WIZ01'"), QStringLiteral("companyid asc"));
    ASSERT_EQ(c.recordCount(), 1);
    EXPECT_EQ(c.text(QStringLiteral("name")), QStringLiteral("甲"));
    EXPECT_EQ(c.text(QStringLiteral("adr")), QString());

    // The result files: each line ends CR CR LF, in the ANSI code page; then opened.
    w.exportSuccesses();
    ASSERT_EQ(opened, QStringList{session->path(QStringLiteral("InDataSuccess.txt"))});
    QFile f(opened.last());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringDecoder gbk("GB18030");
    EXPECT_EQ(QString(gbk.decode(f.readAll())), QStringLiteral("导入成功！行(2)\r\r\n导入成功！行(3)\r\r\n"));
    w.exportErrors();
    EXPECT_EQ(opened.last(), session->path(QStringLiteral("InDataError.txt")));

    // Back to step 2 with the mapping kept; forward imports the sheet again.
    w.goBack();
    EXPECT_FALSE(ui.mappingStep->isHidden());
    EXPECT_TRUE(ui.nextButton->isEnabled());
    EXPECT_EQ(w.mapping()[6].second, QString());
    EXPECT_EQ(w.mapping()[1].second, QStringLiteral("户名"));
    w.goNext();
    EXPECT_TRUE(Items(ui.successList).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progressBar->isHidden(); }, kImportCeilingMs));
    EXPECT_EQ(Items(ui.successList).size(), 2);
    EXPECT_EQ(Items(ui.errorList).size(), 1);

    // Esc does not close; 退出 does.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
    w.exitWizard();
    EXPECT_FALSE(w.isVisible());
}

// An operator scrolling the mapping with the wheel over its boxes scrolls the
// grid; no row's column changes until its box is clicked into.
TEST_F(ImportWizardTest, TheWheelOverTheMappingScrollsTheGridAndChangesNoColumn)
{
    ChangeDropDownsOnlyWhenFocused(*qApp);
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    NextWithCustomersSheet(w, ui);
    ASSERT_FALSE(ui.mappingStep->isHidden());
    const ImportMapping before = w.mapping();
    ASSERT_EQ(before[1].second, QStringLiteral("户名"));
    auto *name = qobject_cast<QComboBox *>(ui.mappingGrid->cellWidget(1, 1));
    ASSERT_TRUE(name);
    const QPointF at = QRectF(name->rect()).center();
    QWheelEvent wheel(at, name->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(name, &wheel);   // as the window system delivers it: spontaneous, passed up when ignored
    EXPECT_EQ(w.mapping(), before);
    EXPECT_GT(ui.mappingGrid->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(name->hasFocus());
}

// Clicking into the mapping, a file column's box or a system field, never
// scrolls the grid sideways: every system field keeps its first character,
// the * of the required ones included.
TEST_F(ImportWizardTest, ClicksInTheMappingKeepTheSystemFieldsInView)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    NextWithCustomersSheet(w, ui);
    ASSERT_FALSE(ui.mappingStep->isHidden());
    QTableWidget *grid = ui.mappingGrid;
    ASSERT_GT(grid->rowCount(), 20);
    struct Click {
        int row, column;
    };
    for (const Click c : {Click{0, 1}, Click{1, 1}, Click{6, 1}, Click{2, 0}, Click{12, 1}, Click{grid->rowCount() - 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        grid->scrollToItem(grid->item(c.row, 0));
        QWidget *target = c.column == 1 ? grid->cellWidget(c.row, 1) : grid->viewport();
        ASSERT_TRUE(target);
        const QPoint at = c.column == 1 ? target->rect().center() : grid->visualRect(grid->model()->index(c.row, 0)).center();
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        if (auto *pick = qobject_cast<QComboBox *>(target); pick && pick->view()->isVisible()) {
            pick->hidePopup();
            QApplication::processEvents();
        }
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grid->visualRect(grid->model()->index(c.row, 0)).left(), 0);
        EXPECT_EQ(grid->columnViewportPosition(0), 0);
        // The box fills its cell and ends inside the grid.
        const QRect cell = grid->visualRect(grid->model()->index(c.row, 1));
        EXPECT_LE(cell.right(), grid->viewport()->width());
    }
}

TEST_F(ImportWizardTest, AWorkbookThatFailsIsNeverReadThroughTheSheetsOfTheOneBefore)
{
    BillImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Bills);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("导入收据"));
    EXPECT_EQ(ui.layoutBox->currentText(), QStringLiteral("水费收据资料1"));

    chosen = customers;
    w.browseWorkbook();
    ASSERT_EQ(ui.sheetBox->count(), 2);
    const QString bad = session->path(QStringLiteral("bad.xls"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    chosen = bad;
    w.browseWorkbook();
    EXPECT_EQ(messages, QStringList{QStringLiteral("您要导入的文件错误，请重新选择！")});
    EXPECT_EQ(ui.sheetBox->count(), 2);

    // The file box shows the workbook that failed: 下一步 reads that one,
    // not the sheets still listed from the one before, and stays in step 1.
    messages.clear();
    ui.sheetBox->setCurrentIndex(1);
    w.goNext();
    EXPECT_EQ(messages, QStringList{QStringLiteral("您要导入的文件错误，请重新选择！")});
    EXPECT_FALSE(ui.workbookStep->isHidden());
    EXPECT_TRUE(ui.mappingStep->isHidden());

    // Browsing back to the good workbook reads its sheet; the bill layout's
    // required keys are not all there, so step 2 does not start the import.
    messages.clear();
    chosen = customers;
    w.browseWorkbook();
    ui.sheetBox->setCurrentText(QStringLiteral("客户"));
    w.goNext();
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_EQ(w.mapping()[5], std::make_pair(QStringLiteral("*客户户号"), QStringLiteral("客户户号")));
    w.goNext();
    EXPECT_EQ(messages, QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});

    // 上一步 from step 2 leads to step 1; the sample links open the layout's workbooks.
    w.goBack();
    EXPECT_FALSE(ui.workbookStep->isHidden());
    EXPECT_FALSE(ui.backButton->isEnabled());
    opened.clear();
    w.openFirstSample();
    w.openSecondSample();
    EXPECT_EQ(opened, (QStringList{session->path(QStringLiteral("Template/水费收据资料导入模板1-1.xls")),
                                   session->path(QStringLiteral("Template/水费收据资料导入模板1-2.xls"))}));
    // Nothing to export: no file, nothing opened.
    opened.clear();
    w.exportSuccesses();
    EXPECT_TRUE(opened.isEmpty());

    // A path typed over the browsed one is the workbook read: one that is
    // no workbook is refused, whatever was browsed before.
    messages.clear();
    ui.fileEdit->setText(bad);
    w.goNext();
    EXPECT_EQ(messages, QStringList{QStringLiteral("您要导入的文件错误，请重新选择！")});
    EXPECT_FALSE(ui.workbookStep->isHidden());
    EXPECT_EQ(w.workbookPath(), customers);
}

TEST_F(ImportWizardTest, TheWorkbookReadIsTheOneTheFileBoxShows)
{
    // Two workbooks with a sheet of one name: B is an .xlsx saved as .xls.
    const QString a = session->path(QStringLiteral("cust_A.xls"));
    xlstest::XlsFile::write(a, {{QStringLiteral("客户"), {{T("客户户号"), T("户名")}, {T("FILEA1"), T("甲")}}}});
    const QString b = session->path(QStringLiteral("cust_B.xls"));
    xlstest::XlsxFile::write(b, {{QStringLiteral("其他"), {{T("x")}}},
                                 {QStringLiteral("客户"), {{T("客户户号"), T("户名")}, {T("FILEB1"), T("乙")}, {T("FILEB2"), T("丙")}}}});
    const QString c = session->path(QStringLiteral("cust_C.xlsx"));
    xlstest::XlsxFile::write(c, {{QStringLiteral("名单"), {{T("客户户号"), T("户名")}, {T("FILEC1"), T("丁")}}}});

    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    chosen = a;
    w.browseWorkbook();
    ui.sheetBox->setCurrentText(QStringLiteral("客户"));

    // B typed over A: B is opened, its sheets listed, its 客户 read.
    ui.fileEdit->setText(b);
    w.goNext();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_EQ(w.workbookPath(), b);
    EXPECT_EQ(ui.sheetBox->count(), 2);
    ASSERT_EQ(w.openSheet()->recordCount(), 2);
    w.goNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progressBar->isHidden(); }, kImportCeilingMs));
    EXPECT_EQ(Items(ui.successList), (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)")}));
    EXPECT_EQ(Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode like 'FILE%'"), QStringLiteral("tablecode asc")).recordCount(), 2);
    EXPECT_EQ(Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode='FILEB2'"), QStringLiteral("tablecode asc")).recordCount(), 1);

    // C has no sheet of the chosen name: its sheets are listed and one must be chosen.
    w.goBack();
    w.goBack();
    ui.fileEdit->setText(c);
    w.goNext();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请选择您要导入的工作表！")});
    EXPECT_EQ(ui.sheetBox->count(), 1);
    EXPECT_EQ(ui.sheetBox->itemText(0), QStringLiteral("名单"));
    ui.sheetBox->setCurrentIndex(0);
    w.goNext();
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_EQ(w.openSheet()->rows.at(0).at(0), QStringLiteral("FILEC1"));
}

TEST_F(ImportWizardTest, APasswordIsNamedAndAWorkbookSavedAgainIsReadAfresh)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    auto *browse = Child<QToolButton>(w, "browseButton");

    // A workbook under a password: the operator is told so.
    const QString locked = session->path(QStringLiteral("locked.xlsx"));
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xlstest::XlsFile::compoundFile(QByteArray(5000, 'x'), QStringLiteral("EncryptedPackage")));
    f.close();
    chosen = locked;
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("您要导入的文件错误，请重新选择！\n")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("密码"))) << messages[0].toStdString();

    // The sheet is read from the workbook opened for its list; saved again
    // after that (corrected after an import), it is opened afresh.
    messages.clear();
    chosen = customers;
    QTest::mouseClick(browse, Qt::LeftButton);
    ui.sheetBox->setCurrentText(QStringLiteral("客户"));
    QTest::mouseClick(ui.nextButton, Qt::LeftButton);
    ASSERT_FALSE(ui.mappingStep->isHidden()) << messages.join("|").toStdString();
    EXPECT_EQ(w.openSheet()->rows.at(0).at(0), QStringLiteral("WIZ01"));
    QTest::mouseClick(ui.backButton, Qt::LeftButton);
    xlstest::XlsFile::write(customers, {{QStringLiteral("说明"), {{T("x")}}},
                                        {QStringLiteral("客户"), {{T("客户户号"), T("户名")}, {T("WIZ09"), T("改")}}}});
    {
        QFile saved(customers);
        ASSERT_TRUE(saved.open(QIODevice::ReadWrite));
        saved.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    QTest::mouseClick(ui.nextButton, Qt::LeftButton);
    ASSERT_FALSE(ui.mappingStep->isHidden()) << messages.join("|").toStdString();
    EXPECT_EQ(w.openSheet()->rows.at(0).at(0), QStringLiteral("WIZ09"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

} // namespace

namespace {

TEST_F(ImportWizardTest, EachWizardOffersOnlyItsOwnLayout)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Bills);
    w.show();
    EXPECT_EQ(ui.layoutBox->count(), 0);
    w.openFirstSample();
    EXPECT_TRUE(opened.isEmpty());
    NextWithCustomersSheet(w, ui);
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_EQ(ui.mappingGrid->rowCount(), 0);

    CustomerImportWizard c(nullptr);
    Wire(c);
    c.setImportKind(ImportKind::Customers);
    c.show();
    c.openFirstSample();
    c.openSecondSample();
    EXPECT_EQ(opened, QStringList{session->path(QStringLiteral("Template/客户资料导入模板.xls"))});
}

} // namespace

namespace {

TEST(ImportWizardLookTest, NoTitleBarButtonsAndTheLeftPanelShowsAPicture)
{
    CustomerImportWizard w(nullptr);
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    const auto *panel = w.findChild<QFrame *>(QStringLiteral("pictureStep"));
    ASSERT_TRUE(panel);
    const QLabel *picture = panel->findChild<QLabel *>();
    ASSERT_TRUE(picture);
    const QImage image = picture->pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    // A picture, not an empty panel or one plain block of colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

TEST(ImportWizardCloseTest, ACloseRequestIsDroppedWhileExitIsDisabled)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    ui.exitButton->setEnabled(false);   // as while an import runs
    w.close();
    EXPECT_TRUE(w.isVisible());
    w.exitWizard();
    EXPECT_TRUE(w.isVisible());
    ui.exitButton->setEnabled(true);
    w.close();
    EXPECT_FALSE(w.isVisible());
}

} // namespace

namespace {

TEST_F(ImportWizardTest, CancelIsTakenBetweenRowsAndTheRunSaysWhereItStopped)
{
    CustomerImportWizard w(nullptr);
    const WizardControls ui(w);
    Wire(w);
    w.setImportKind(ImportKind::Customers);
    w.show();
    NextWithCustomersSheet(w, ui);
    ASSERT_FALSE(ui.mappingStep->isHidden());
    EXPECT_TRUE(ui.cancelButton->isHidden());

    // 取消 is pressed once the import runs: the press reaches the window
    // between two rows, while the run counts as a long call.
    bool busyWhenPressed = false, visibleWhenPressed = false;
    w.goNext();
    QTimer::singleShot(0, &w, [&] {
        busyWhenPressed = BusyGuard::active();
        visibleWhenPressed = ui.cancelButton->isVisible() && ui.cancelButton->isEnabled();
        ui.cancelButton->click();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.progressBar->isHidden(); }, kImportCeilingMs));
    EXPECT_TRUE(busyWhenPressed);
    EXPECT_TRUE(visibleWhenPressed);
    EXPECT_TRUE(Items(ui.successList).isEmpty());
    EXPECT_EQ(Items(ui.errorList), QStringList{QStringLiteral("导入已取消！已导入0个客户，第2行起未导入！")});
    EXPECT_TRUE(ui.cancelButton->isHidden());
    EXPECT_FALSE(BusyGuard::active());
    EXPECT_TRUE(ui.backButton->isEnabled());
    EXPECT_TRUE(ui.exitButton->isEnabled());
}

} // namespace
