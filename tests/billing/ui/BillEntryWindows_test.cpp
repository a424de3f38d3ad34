// The entry windows offscreen against the stand-in: typing a bill, saving
// it, and modifying it again in 修改单据.

#include "../../core/OperatorSession.h"
#include "admin/SmsQueue.h"
#include "admin/SmsTemplates.h"
#include "billing/ui/ModifyBillDialog.h"
#include "billing/ui/BillEntryWindow.h"
#include "billing/ui/BillEntryForm.h"
#include "billing/ui/BillHeaderPanel.h"
#include "billing/ui/CustomerPopup.h"
#include "billing/ui/FeeGrid.h"
#include "core/DataFetch.h"
#include "core/Rights.h"
#include "core/SharedResources.h"
#include "platform/report/PdfPrintSink.h"
#include "platform/report/ReportPrinter.h"
#include "platform/system/AppPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleOption>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the bill entry window and the 修改单据 dialog offscreen with simulated keys and clicks, then
// checks the widgets, the stored rows and the printed PDF. The fixture logs an operator in and
// fixes the session settings the expected figures depend on; quiet() turns the form's boxes into
// entries in messages. A test opens a window, calls quiet() on its form, shows it, acts on it, and
// reads the result back with Read or PdfText. Session() and the report sink are shared by the
// whole process, so a test that changes them affects the code under test at once.
class BillEntryWindows : public ::testing::Test
{
protected:
    // The settings are written after login, so they win over anything login puts into the session.
    // The formula and the two decimals give the amounts expected later: usage 10 at price 9 must
    // show as 90.00.
    void SetUp() override
    {
        op.login(1);
        SessionState &s = Session();
        s.DefaultFormula = QStringLiteral("实用*单价");
        s.AmountDecimals = 2;
        s.EditMinus = false;
        s.DefaultPrint = false;
        s.OperatorDepartment = QStringLiteral("营业厅");
        s.PrintPreview = false;
        s.SmsSendType = SmsSendMode::Off;
        createSharedResources(op.home.path());
    }
    // The sink is static in ReportPrinter and the SMS mode lives in the global session, so both
    // are put back here; otherwise the next test would print into this one's PDF or queue
    // messages.
    void TearDown() override
    {
        report::ReportPrinter::setSink(nullptr);
        Session().SmsSendType = SmsSendMode::Off;
        destroySharedResources();
    }

    // Call it before show(): a failed load is reported while the dialog is being shown, and only a
    // replaced info callback brings that text into messages. Both questions are answered yes, so a
    // save goes on without an operator. The callbacks hold the fixture, which outlives the windows
    // because those are locals of the test body.
    void quiet(BillEntryForm *f)
    {
        f->info = [this](const QString &t) { messages << t; };
        f->confirm = [](const QString &) { return true; };
        f->okCancel = [](const QString &) { return true; };
    }

    // Sends one key event per character, so the form reacts to each keystroke as it would for an
    // operator. Text already in the editor stays; select it first to replace it.
    static void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }
    static void enter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }

    // Its home directory holds the shared resources, and in the print test also the report
    // templates and the PDF.
    OperatorSession op;
    // Collects the texts from all forms of a test in order. Nothing empties it between steps, so a
    // test that expects silence after a message must clear it first.
    QStringList messages;
};

// Rows come back in ascending id order, that is oldest first; the tests rely on this when they
// take row 1 as the second SMS or compare bill lines row by row. A table other than ss_sale and
// oa_sms is sorted by saledetailid, so it must have that column.
rpc::DataSet Read(const QString &table, const QString &where)
{
    const QString order = table == "ss_sale" ? "saleid asc" : table == "oa_sms" ? "smsid asc" : "saledetailid asc";
    auto fetched = FetchDataSet(0, table, QStringLiteral("*"), order, 1, where);
    EXPECT_TRUE(fetched);
    return *fetched;
}

// The text of a printed PDF, whitespace removed.
QString PdfText(const QString &pdf)
{
    QProcess p;
    // Needs the pdftotext tool on the path; the dash makes it write the text to standard output,
    // where it is read after at most 20 seconds.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    // Layout can put blanks or line breaks between a caption and its value. With them gone, a
    // search for caption plus value works, provided the expected text has no whitespace itself.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

TEST_F(BillEntryWindows, TypeSaveAndModifyABill)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    int previewed = 0;
    // Replaces printing in this test: the callback only records which bill it was given, so
    // previewed stays 0 unless the save really asks for a preview.
    f->printPreview = [&](int saleId, int) { previewed = saleId; };
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(f->header().fields().billNumber->text(), "系统默认编号");
    EXPECT_EQ(f->header().fields().issuer->text(), "admin");
    EXPECT_EQ(f->header().fields().chargeType->currentText(), "现金");
    EXPECT_EQ(f->labelOf(f->header().fields().customerNo)->text(), "客户户号：");
    EXPECT_FALSE(window.m_billImportButton->isEnabled());

    // Customer by number: the list follows the typing, Enter applies it.
    f->focusCustomer();
    // The full number leaves one row in the list, so Enter has a single customer to apply.
    typeInto(f->header().fields().customerNo->lineEdit(), "KH0012");
    ASSERT_TRUE(f->customerPopup().list()->isVisible());
    ASSERT_EQ(f->customerPopup().list()->rowCount(), 1);
    enter(f->header().fields().customerNo->lineEdit());
    EXPECT_FALSE(f->customerPopup().list()->isVisible());
    EXPECT_EQ(f->header().fields().customerNo->currentText(), "KH0012");
    EXPECT_FALSE(f->header().fields().customerName->text().isEmpty());
    // The previous reading comes from the customer's data and must not be empty, because this
    // month's reading is worked out from it below. The sheet is addressed by column name and row,
    // the grid by column number and then row.
    const QString reading = f->sheet().at("上月计数", 1);
    ASSERT_FALSE(reading.isEmpty());
    EXPECT_EQ(f->grid()->shownText(1, 1), reading);

    // Enter walks the header into the grid; 业务部门 is enabled for the administrator.
    ASSERT_EQ(QApplication::focusWidget(), f->header().fields().customerName);
    // The focus widget is fetched anew each time because Enter moves it. Ten steps reach the grid
    // only with 收款人 and 业务部门 both on the path; an operator who may change neither would arrive two
    // steps earlier.
    for (int i = 0; i < 10; ++i)
        enter(QApplication::focusWidget());
    EXPECT_EQ(f->currentCell().row, 1);
    EXPECT_EQ(f->currentCell().col, 1);

    // Type this month's reading into 本月计数 of row 1.
    enter(QApplication::focusWidget());
    ASSERT_EQ(f->currentCell().col, 2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    static_cast<QLineEdit *>(editor)->selectAll();
    // Ten above the previous reading, so 实用 must become 10 whatever reading the customer has: 350
    // would give 360, and 360 - 350 = 10.
    const QString cur = QString::number(reading.toDouble() + 10);
    typeInto(editor, cur);
    EXPECT_EQ(f->sheet().at("实用", 1), "10");
    const QString amount1 = f->sheet().at("金额", 1);
    EXPECT_FALSE(amount1.isEmpty());
    EXPECT_EQ(f->grid()->shownText(4, 1), "10");
    EXPECT_FALSE(f->totals().inWords->text().isEmpty());

    f->commands().printAfterSave->setChecked(true);
    f->commands().save->click();
    // A validation or server message would land in messages, so a failed save stops the test here
    // and shows its text.
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_GT(f->saleId(), 0);
    // The button goes off after the save, so a second click cannot store the bill again.
    EXPECT_FALSE(f->commands().save->isEnabled());
    // The placeholder 系统默认编号 is replaced by a real number only once the bill is saved.
    EXPECT_TRUE(f->header().fields().billNumber->text().startsWith("SF"));
    EXPECT_EQ(previewed, f->saleId());
    const int saleId = f->saleId();
    const rpc::DataSet master = Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId));
    EXPECT_EQ(master.text("companyno"), "KH0012");
    EXPECT_EQ(master.text("totalamt"), f->totals().total->text());

    // 修改单据: the bill comes back; a changed price is saved in place.
    ModifyBillDialog edit;
    // The bill id is set before show(), which is when the dialog loads the bill.
    edit.setSaleId(saleId);
    quiet(edit.form());
    edit.show();
    QApplication::processEvents();
    BillEntryForm *e = edit.form();
    EXPECT_EQ(e->header().fields().title->text(), "修改单据");
    EXPECT_EQ(e->commands().save->text(), "保存修改(&S)");
    EXPECT_TRUE(e->billLoaded());
    EXPECT_EQ(e->header().fields().customerNo->currentText(), "KH0012");
    // The caret stands behind the number, nothing selected: the first key
    // typed adds to the number instead of replacing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    QLineEdit *number = e->header().fields().customerNo->lineEdit();
    // Either widget is accepted, since the focus may be held by the combo box or by the line edit
    // inside it.
    EXPECT_TRUE(QApplication::focusWidget() == number ||
                QApplication::focusWidget() == e->header().fields().customerNo);
    EXPECT_FALSE(number->hasSelectedText()) << number->selectedText().toStdString();
    // KH0012 has six characters, so position 6 is right behind the last one.
    EXPECT_EQ(number->cursorPosition(), 6);
    EXPECT_EQ(e->header().fields().billNumber->text(), f->header().fields().billNumber->text());
    EXPECT_EQ(e->sheet().at("本月计数", 1), cur);
    EXPECT_EQ(e->totals().total->text(), f->totals().total->text());

    // focusCell takes the column first and then the row: column 5, row 1.
    e->focusCell(5, 1);   // 单价
    QWidget *priceEditor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(priceEditor));
    static_cast<QLineEdit *>(priceEditor)->selectAll();
    typeInto(priceEditor, "9");
    // The usage of 10 saved before times the new price 9 gives 90, shown with the session's two
    // decimals.
    EXPECT_EQ(e->sheet().at("金额", 1), "90.00");
    e->commands().save->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(edit.saved());
    // A successful save closes the dialog by itself; a refused one leaves it open, as the test
    // with two dialogs shows.
    EXPECT_FALSE(edit.isVisible());
    const rpc::DataSet changed = Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId));
    EXPECT_EQ(changed.number("amt1"), 90);
    // The line named 水费1 is the one in grid row 1, whose price was typed above.
    EXPECT_EQ(Read("ss_saledetail", QStringLiteral("saleid=%1 and defaultname='水费1'").arg(saleId)).number("price"), 9);
}

TEST_F(BillEntryWindows, AMissingBillIsReportedAndCannotBeSaved)
{
    ModifyBillDialog edit;
    // An id with no bill behind it. The load failure must give exactly one message, and the save
    // attempt below exactly one more.
    edit.setSaleId(987654);
    quiet(edit.form());
    edit.show();
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("加载单据失败！"));
    // With a customer number entered the form is no longer empty, and the save must still be
    // refused.
    edit.form()->header().fields().customerNo->setEditText("KH0001");
    edit.form()->commands().save->click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains("不能保存"));
    EXPECT_FALSE(edit.saved());
}

// Two 修改单据 windows on one pending bill: the first saves; the second,
// whose lines are no longer the bill's, shows the server's refusal once and
// stays open with the operator's entries, the bill as the first left it.
TEST_F(BillEntryWindows, ASecondModificationOfTheSameBillIsRefusedOnce)
{
    // Takes the pending bill with the highest id, so the data must hold at least one bill with
    // billstate 0.
    auto pending = FetchDataSet(0, "ss_sale", "saleid", "saleid desc", 1, "billstate=0");
    ASSERT_TRUE(pending && pending->recordCount() > 0);
    const int saleId = int(pending->number("saleid"));
    ModifyBillDialog first, second;
    // Both dialogs load before either saves. If the second were opened after the first save, it
    // would hold the new lines and there would be no conflict to refuse.
    for (ModifyBillDialog *d : {&first, &second}) {
        d->setSaleId(saleId);
        quiet(d->form());
        d->show();
        QApplication::processEvents();
        ASSERT_TRUE(d->form()->billLoaded());
    }
    // An ASSERT inside a lambda leaves only the lambda, not the test, so after a failure here the
    // test body still runs on.
    auto changePrice = [this](ModifyBillDialog &d, const QString &price) {
        // The operator works in this window now.
        d.activateWindow();
        // With two dialogs open, focusWidget() gives this dialog's editor only when this dialog is
        // the active window.
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        BillEntryForm *f = d.form();
        f->focusCell(5, 1);   // 单价
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        editor->selectAll();
        typeInto(editor, price);
    };
    changePrice(first, "7");
    first.form()->commands().save->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_TRUE(first.saved());
    // Taken between the two saves, as the state the refused save must leave untouched.
    const rpc::DataSet linesAfterFirst = Read("ss_saledetail", QStringLiteral("saleid=%1").arg(saleId));

    changePrice(second, "8");
    second.form()->commands().save->click();
    EXPECT_EQ(messages, QStringList{"单据已被其他操作员修改，本次修改未保存！请关闭窗口后重新打开此单据。"});
    EXPECT_FALSE(second.saved());
    EXPECT_TRUE(second.isVisible());
    const rpc::DataSet lines = Read("ss_saledetail", QStringLiteral("saleid=%1").arg(saleId));
    ASSERT_EQ(lines.recordCount(), linesAfterFirst.recordCount());
    // Equal ids row by row show that the second save neither added nor replaced a line. The rows
    // pair up because Read sorts both sets by saledetailid.
    for (int row = 0; row < lines.recordCount(); ++row)
        EXPECT_EQ(lines.value(row, lines.indexOf("saledetailid")), linesAfterFirst.value(row, linesAfterFirst.indexOf("saledetailid")));
    // 7 is the first dialog's price; 8 would mean that the refused save had been written.
    EXPECT_EQ(Read("ss_saledetail", QStringLiteral("saleid=%1 and defaultname='水费1'").arg(saleId)).number("price"), 7);
}

TEST_F(BillEntryWindows, HandOverCommandsAndChecks)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();

    // 转入开单 through the command channel.
    Session().NewBillCustomerCode = "KH0020";
    // The action is found by its caption. If none matches, nothing is triggered and the check on
    // the customer number fails.
    for (QAction *a : window.m_handOverMenu->actions())
        if (a->text() == "转入开单")
            a->trigger();
    EXPECT_EQ(f->header().fields().customerNo->currentText(), "KH0020");
    EXPECT_EQ(QApplication::focusWidget(), f->header().fields().customerName);

    // A non-number in 单价 stops the save at that cell; in the 金额 of that row,
    // which no longer computes, it keeps the total.
    f->focusCell(5, 3);
    typeInto(QApplication::focusWidget(), "x");
    // Typing the bad price raises no message; only the save checks it, and it then puts the
    // current cell back on column 5 of row 3.
    EXPECT_EQ(messages.size(), 0);
    f->commands().save->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "第3行，单价应为数字！");
    EXPECT_EQ(f->currentCell().row, 3);
    EXPECT_EQ(f->currentCell().col, 5);
    // Remembered before the bad amount is typed, to show that text which cannot be read as a
    // number does not change the sum.
    const QString total = f->totals().total->text();
    f->focusCell(6, 3);
    typeInto(QApplication::focusWidget(), "y");
    EXPECT_EQ(f->totals().total->text(), total);
    EXPECT_EQ(messages.last(), "'y' is not a valid floating point value");

    // The hint under the grid runs 录入费用配置 once per click.
    int configRuns = 0;
    f->openFeeConfig = [&] { ++configRuns; };
    QTest::mouseClick(f->totals().feeConfigHint, Qt::LeftButton);
    EXPECT_EQ(configRuns, 1);

    // 新单 clears; 复制单据 copies a demo bill's header and lines.
    f->commands().newBill->click();
    EXPECT_EQ(f->header().fields().customerNo->currentText(), "");
    // The expected customer is read from bill 1 itself, so the check does not depend on which
    // customer the demo data gives it.
    auto fetched2 = FetchDataSet(0, "ss_sale", "saleid,companyno", "saleid asc", 1, "saleid=1");
    ASSERT_TRUE(fetched2);
    const QString code = fetched2->text("companyno");
    // copyBill() takes no argument; the source bill is passed through the session and must be set
    // first.
    Session().CopySaleId = 1;
    window.copyBill();
    EXPECT_EQ(f->header().fields().customerNo->currentText(), code);
    // The copy counts as a new bill: it shows the placeholder, not the number of the bill it came
    // from.
    EXPECT_EQ(f->header().fields().billNumber->text(), "系统默认编号");
    EXPECT_FALSE(f->sheet().at("金额", 1).isEmpty());
    // (850 - 388) / 4 is 115.5, cut to 115 by integer division.
    EXPECT_EQ(BillEntryForm::fieldWidthFor(850), 115);
}

// Enter leaves out 收款人 and 业务部门 for an operator who may not change
// them, and goes through them for one who may; the rights are read when a
// bill starts.
TEST_F(BillEntryWindows, EnterSkipsTheFieldsTheOperatorMayNotChange)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();
    const BillHeaderFields &h = f->header().fields();
    struct Case {
        // Only a marker for the trace and the choice below, not a right: "both" is exchanged for
        // the two joined rights, and an empty text means none.
        const char *rights;
        QComboBox *from, *to;
    };
    const QString both = Right::ChangePayee + "," + Right::ChangeDepartment;
    const Case cases[]{{"both", h.accountant, h.payee},
                       {"both", h.chargeType, h.department},
                       {"", h.accountant, h.chargeType},
                       {"", h.chargeType, h.remark}};
    // The fixture logs in an administrator, for whom 业务部门 is enabled anyway, so the role is
    // changed to let the rights decide.
    Session().OperatorRole = QStringLiteral("收款人");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rights);
        Session().OperatorRights = QString::fromLatin1(c.rights) == "both" ? both : QString();
        // Must follow the change of rights, since a form already open keeps the ones it read when
        // its bill started.
        f->commands().newBill->click();
        c.from->setFocus();
        enter(c.from->lineEdit());
        EXPECT_EQ(QApplication::focusWidget(), c.to);
    }
}

// Every Enter of the walk from 开单日期 into the grid leaves a focus the
// operator can see: the window shows keyboard focus from the first Enter on,
// and the read-only 开单人, which has no caret, shows its name selected.
TEST_F(BillEntryWindows, EveryEnterOfTheWalkLeavesAVisibleFocus)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const BillHeaderFields &h = f->header().fields();
    h.billDate->setFocus();
    QStringList unseen, walked;
    // Stops when the focus is on the grid or on an editor inside it. The limit of 20 turns a walk
    // that circles in the header into a failed check instead of an endless loop.
    for (int i = 0; i < 20 && !f->grid()->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != f->grid(); ++i) {
        enter(QApplication::focusWidget());
        QWidget *at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        // The focus may sit on an editor inside a combo or date box, which has no label of its
        // own; then the parent's label is used, and failing that the class name.
        const QString name = f->labelOf(at) ? f->labelOf(at)->text()
                           : f->labelOf(at->parentWidget()) ? f->labelOf(at->parentWidget())->text()
                                                            : QString::fromLatin1(at->metaObject()->className());
        walked << name;
        QStyleOption o;
        // initFrom copies the widget's state as a style would see it when painting; the keyboard
        // focus flag in it comes from the window, not from the widget alone.
        o.initFrom(at);
        const auto *line = qobject_cast<QLineEdit *>(at);
        // A read-only line passes only if it has text and all of it is selected; an empty one
        // would show nothing and counts as unseen.
        const bool shown = at->isVisible() && o.state.testFlag(QStyle::State_HasFocus) &&
                           o.state.testFlag(QStyle::State_KeyboardFocusChange) &&
                           (!line || !line->isReadOnly() || (!line->text().isEmpty() && line->selectedText() == line->text()));
        if (!shown)
            unseen << name;
    }
    // Proves that the walk went through the read-only field; without it the rule for such fields
    // might never have been tried.
    EXPECT_TRUE(walked.contains(QStringLiteral("开单人："))) << walked.join('|').toStdString();
    QWidget *last = QApplication::focusWidget();
    EXPECT_TRUE(last == f->grid() || f->grid()->isAncestorOf(last)) << walked.join('|').toStdString();
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join('|').toStdString();
}

TEST_F(BillEntryWindows, SimpleModeHidesSixFeeRowsAndDefaultModeRestoresThem)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();
    f->header().fields().simpleMode->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(f->grid()->feeRowHidden(1));
    // Of the eight fee rows only 1 and 7 stay, which makes six hidden.
    for (int r : {2, 3, 4, 5, 6, 8})
        EXPECT_TRUE(f->grid()->feeRowHidden(r)) << r;
    EXPECT_FALSE(f->grid()->feeRowHidden(7));
    f->header().fields().defaultMode->click();
    for (int r = 1; r <= 8; ++r)
        EXPECT_FALSE(f->grid()->feeRowHidden(r)) << r;

    // Under this role the same button is refused with one message, although the administrator
    // could use it above.
    Session().OperatorRole = "收款人";
    f->header().fields().simpleMode->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("操作被阻止！"));
}

// The windows print through the chosen print style and queue the bill SMS
// themselves: a new bill saved with 保存单据后直接打印预览 ticked comes out
// of the printer with its SMS after the save, 打印预览 prints it again with
// the SMS after printing, a style without its template is refused in the
// frame's box, and 修改单据 saves without printing or another SMS.
TEST_F(BillEntryWindows, ASavedBillPrintsItsReceiptAndQueuesItsSms)
{
    // Copies the report templates into the test's own home, so that one can be deleted there later
    // without touching the installation.
    sys::CopyMissingInstallFiles(sys::InstallDir(), op.home.path());
    const QString pdf = op.home.filePath(QStringLiteral("receipt.pdf"));
    // The test keeps its own share of the sink, so it can count the print jobs after handing it to
    // the printer.
    const auto sink = std::make_shared<report::PdfPrintSink>(pdf);
    report::ReportPrinter::setSink(sink);
    SessionState &s = Session();
    s.SmsSendType = SmsSendMode::AfterSave;
    s.SmsDefaultTemplate = SmsTemplateBill2;
    // The list is positional: only the second entry has text, and SmsTemplateBill2 selects it. The
    // names in angle brackets are filled from the bill, and the signature is added at the end.
    s.SmsTemplates = {QString(), QStringLiteral("<户名>：本次水费<总金额>元，单号<单据编号>。"), QString(), QString(), QString(), QString()};
    s.SmsSignature = QStringLiteral("【演示水务】");

    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(f->commands().printStyle->currentText(), "标准收据");

    f->focusCustomer();
    typeInto(f->header().fields().customerNo->lineEdit(), "KH0012");
    enter(f->header().fields().customerNo->lineEdit());
    ASSERT_EQ(f->header().fields().customerNo->currentText(), "KH0012");
    const QString customer = f->header().fields().customerName->text();
    ASSERT_FALSE(customer.isEmpty());
    f->focusCell(2, 1);   // 本月计数
    QWidget *editor = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QLineEdit *>(editor));
    static_cast<QLineEdit *>(editor)->selectAll();
    typeInto(editor, QString::number(f->sheet().at("上月计数", 1).toDouble() + 12));
    f->commands().printAfterSave->setChecked(true);
    f->commands().save->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    const int saleId = f->saleId();
    ASSERT_GT(saleId, 0);

    ASSERT_EQ(sink->jobs(), 1);
    const rpc::DataSet bill = Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId));
    // The receipt shows two decimals whatever form the stored number has, while the SMS is
    // compared below with the stored text as it is.
    const QString total = QString::number(bill.number("totalamt"), 'f', 2);
    QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("户名：" + customer)) << text.toStdString();
    EXPECT_TRUE(text.contains("单据编号：" + f->header().fields().billNumber->text())) << text.toStdString();
    EXPECT_TRUE(text.contains("小写：¥" + total)) << text.toStdString();
    EXPECT_EQ(Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId)).integer("printqty"), 1);
    rpc::DataSet sms = Read("oa_sms", QStringLiteral("referid=%1").arg(saleId));
    ASSERT_EQ(sms.recordCount(), 1);
    EXPECT_EQ(sms.integer("sourcetype"), int(SmsSource::AfterBillSave));
    EXPECT_EQ(sms.text("content"), customer + "：本次水费" + bill.text("totalamt") + "元，单号" +
                                       f->header().fields().billNumber->text() + "。【演示水务】");

    // 打印预览 with the SMS after printing.
    s.SmsSendType = SmsSendMode::AfterPrint;
    // With the old file deleted, the text found afterwards can only come from the second print
    // job.
    QFile::remove(pdf);
    f->commands().preview->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(sink->jobs(), 2);
    EXPECT_TRUE(PdfText(pdf).contains("户名：" + customer));
    EXPECT_EQ(Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId)).integer("printqty"), 2);
    sms = Read("oa_sms", QStringLiteral("referid=%1").arg(saleId));
    ASSERT_EQ(sms.recordCount(), 2);
    // Row 1 is the newer SMS because Read sorts by smsid.
    EXPECT_EQ(sms.value(1, "sourcetype").toInt(), int(SmsSource::AfterBillPrint));

    // A style whose template is gone: the frame's box says so, and nothing
    // is printed, counted or queued.
    ASSERT_TRUE(QFile::remove(op.home.filePath("Print/ss_sale1.fr3")));
    f->commands().preview->click();
    EXPECT_EQ(messages, QStringList{"报表文件不存在或丢失！"});
    EXPECT_EQ(sink->jobs(), 2);
    EXPECT_EQ(Read("ss_sale", QStringLiteral("saleid=%1").arg(saleId)).integer("printqty"), 2);
    EXPECT_EQ(Read("oa_sms", QStringLiteral("referid=%1").arg(saleId)).recordCount(), 2);
    // Emptied so that the check for silence after the modification does not trip over the expected
    // refusal.
    messages.clear();

    // 修改单据 neither prints nor queues.
    s.SmsSendType = SmsSendMode::AfterSave;
    ModifyBillDialog edit;
    edit.setSaleId(saleId);
    quiet(edit.form());
    edit.show();
    QApplication::processEvents();
    edit.form()->commands().save->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(edit.saved());
    EXPECT_EQ(sink->jobs(), 2);
    EXPECT_EQ(Read("oa_sms", QStringLiteral("referid=%1").arg(saleId)).recordCount(), 2);
}

// The fields follow the header panel's width: W = (width - 388) / 4, the
// columns at 72 and then W + 102 apart, each label ending two pixels before
// its field (one pixel after the labels are renamed by a new bill); 取消 of
// 修改单据 takes the place of 打印预览.
TEST_F(BillEntryWindows, FieldsFollowTheHeaderPanelsWidth)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();

    struct Field {
        QWidget *field;
        int column;   // 0..3
        QLabel *label = nullptr;
    };
    const BillHeaderFields &h = f->header().fields();
    // The order matters: entries 3 to 13, from customerNo to remark, are the ones whose labels a
    // new bill renames, and the loop after 新单 picks them by index.
    std::vector<Field> fields{{h.billDate, 1},       {h.billNumber, 2},      {h.issuer, 3},
                              {h.customerNo, 0},     {h.customerName, 1},    {h.contact, 2},
                              {h.phone, 3},          {h.address, 0},         {h.supervisor, 1},
                              {h.accountant, 2},     {h.payee, 3},           {h.chargeType, 0},
                              {h.department, 1},     {h.remark, 2},          {f->totals().total, 0},
                              {f->totals().inWords, 1}, {f->commands().printStyle, 0}};
    for (Field &x : fields) {
        x.label = f->labelOf(x.field);
        ASSERT_TRUE(x.label);
    }
    auto check = [&](int width) {
        SCOPED_TRACE(width);
        window.resize(width, 600);
        QApplication::processEvents();
        ASSERT_EQ(f->headerPanel()->width(), width);
        // Integer division as in the form: 850 gives 115, 1000 gives 153 and 1004 gives 154.
        const int w = (width - 388) / 4;
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field &x = fields[i];
            SCOPED_TRACE(x.label->text().toStdString());
            EXPECT_EQ(x.field->x(), 72 + x.column * (w + 102));
            EXPECT_EQ(x.field->width(), w);
            // x() + width() is the first pixel behind the label, so the gap to the field is
            // exactly two pixels.
            EXPECT_EQ(x.label->x() + x.label->width(), x.field->x() - 2);
            // One pixel of tolerance, because the centres of widgets with odd and even heights
            // cannot coincide.
            EXPECT_NEAR(x.label->geometry().center().y(), x.field->geometry().center().y(), 1);
        }
        EXPECT_EQ(f->commands().refresh->x(), 72 + w + 1);
        // At width 850 this is 72 + 2 * 217 - 62 = 444, so the hint starts 62 pixels left of
        // column 2.
        EXPECT_EQ(f->totals().feeConfigHint->x(), 72 + 2 * (w + 102) - 62);
    };
    check(850);
    EXPECT_EQ(f->header().fields().customerNo->x(), 72);
    // With w = 115 the columns are 217 apart: 72, 289, 506, 723. The literal figures catch a
    // mistake that the formula in check would share.
    EXPECT_EQ(f->header().fields().customerName->x(), 289);
    EXPECT_EQ(f->header().fields().contact->x(), 506);
    EXPECT_EQ(f->header().fields().phone->x(), 723);
    check(1000);

    // 新单 renames the header labels and aligns them one pixel before their fields.
    f->commands().newBill->click();
    for (size_t i = 3; i < 14; ++i)
        EXPECT_EQ(fields[i].label->x() + fields[i].label->width(), fields[i].field->x() - 1)
            << fields[i].label->text().toStdString();
    // Another width makes the form lay itself out again, which brings the renamed labels back to
    // the two-pixel gap.
    check(1004);

    // Measured while the window is 1004 wide; the dialog below is brought to the same width so
    // that the two bars can be compared.
    const QRect preview = f->commands().preview->geometry();
    EXPECT_LE(preview.right(), f->bottomBar()->width() - 10);
    ModifyBillDialog edit;
    edit.setSaleId(1);
    quiet(edit.form());
    edit.show();
    // The normal state is set before resizing, so that a maximized dialog would not keep the
    // screen's width.
    edit.setWindowState(Qt::WindowNoState);
    edit.resize(1004, 600);
    QApplication::processEvents();
    ASSERT_EQ(edit.form()->bottomBar()->width(), 1004);
    EXPECT_EQ(edit.form()->commands().cancel->geometry().right(), preview.right());
    EXPECT_LT(edit.form()->commands().save->geometry().right(), edit.form()->commands().cancel->x());
}

// The customer list paints the rows of an even record number on the info
// background and the current row in aqua, following Up and Down.
TEST_F(BillEntryWindows, TheCustomerListPaintsItsRows)
{
    BillEntryWindow window;
    BillEntryForm *f = window.form();
    quiet(f);
    window.show();
    QApplication::processEvents();
    f->focusCustomer();
    typeInto(f->header().fields().customerNo->lineEdit(), "KH00");
    QTableWidget *list = f->customerPopup().list();
    ASSERT_TRUE(list->isVisible());
    // The colours of four rows are sampled below, so the prefix must match at least four
    // customers.
    ASSERT_GE(list->rowCount(), 4);
    QApplication::processEvents();

    auto colours = [list] {
        const QImage image = list->grab().toImage();
        std::vector<QColor> out;
        for (int row = 0; row < 4; ++row) {
            // visualItemRect is relative to the viewport while the picture shows the whole list
            // with frame and headers, hence the mapping. The point near the right edge is meant to
            // hit background rather than text.
            const QRect cell = list->visualItemRect(list->item(row, 2));
            out.push_back(image.pixelColor(
                list->viewport()->mapTo(list, QPoint(cell.right() - 3, cell.center().y()))));
        }
        return out;
    };
    const QColor aqua(0, 255, 255);
    const QColor info = list->palette().color(QPalette::ToolTipBase);
    const QColor base = list->palette().color(QPalette::Base);
    // If the theme gave both backgrounds one colour, the stripes could not be told apart and the
    // checks below would mean little.
    ASSERT_NE(info, base);
    // Row 0 is record 1, so records 2 and 4 are rows 1 and 3. The current row is painted aqua over
    // its stripe.
    EXPECT_EQ(colours(), (std::vector<QColor>{aqua, info, base, info}));
    // The keys go to the number field, which keeps the focus while the list follows. Two steps
    // move the current row from 0 to 2, and row 0 falls back to the base colour.
    QTest::keyClick(f->header().fields().customerNo->lineEdit(), Qt::Key_Down);
    QTest::keyClick(f->header().fields().customerNo->lineEdit(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(colours(), (std::vector<QColor>{base, info, aqua, info}));
}
