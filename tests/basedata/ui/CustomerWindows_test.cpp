// 客户目录, its editor 客户资料, 选择客户 and 未交费客户查询 against the
// stand-in server with the demo account set: 400 customers KH0001..KH0400
// over the category tree 居民用户 (城区居民 (老城区, 新城区), 乡镇居民),
// 非居民用户 (商业用户, 工业用户) and 特种用户.

#include "BaseDataWindowTest.h"
#include "basedata/BaseDataWrites.h"
#include "basedata/CustomerRequests.h"
#include "basedata/ui/CategoryPickerPopup.h"
#include "basedata/ui/CustomerDialog.h"
#include "basedata/ui/CustomerListWindow.h"
#include "basedata/ui/CustomerPickerDialog.h"
#include "basedata/ui/CustomerRows.h"
#include "basedata/ui/NullableDateEdit.h"
#include "basedata/ui/UnpaidConditionsDialog.h"
#include "core/Rights.h"
#include "core/SharedResources.h"
#include "core/ui/ApplicationSetup.h"
#include "core/ui/CategoryTreeView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// One customer on the server, by number: column -> text.
QMap<QString, QString> ServerCustomer(const QString &tablecode)
{
    QMap<QString, QString> out;
    // Doubling the apostrophes keeps a number that contains one inside its SQL literal.
    const auto fetched = FetchDataSet(0, "v_aa_company a", "*", "companyid asc", 1,
                                      "tablecode='" + QString(tablecode).replace("'", "''") + "'");
    EXPECT_TRUE(fetched) << fetched.message().toStdString();
    // A failed read and an unknown number both give an empty map; only the expectation above tells
    // them apart, by failing the test.
    if (!fetched)
        return out;
    const rpc::DataSet &d = *fetched;
    if (d.recordCount() == 0)
        return out;
    // A fixed set of columns, so that two snapshots of a customer can be compared as whole maps
    // before and after a save.
    for (const char *c : {"companyid", "name", "namecode", "linkman", "companytypeid", "by_companytype", "remark",
                             "s_price1", "phone", "nextdate", "chargetype", "cycledays", "levelcode"})
        out.insert(c, d.text(c));
    return out;
}

// Counts the rows the condition really fetches. A failed read gives -1, which no correct count can
// equal.
int ServerCount(const QString &where)
{
    const auto fetched = FetchDataSet(0, "v_aa_company a", "companyid", "companyid asc", 1, where);
    EXPECT_TRUE(fetched) << fetched.message().toStdString();
    return fetched ? fetched->recordCount() : -1;
}

// Whether the customer has bills: the server keeps such a customer.
bool HasBills(const QString &tablecode)
{
    const auto fetched = FetchDataSet(0, "ss_sale", "saleid", "saleid asc", 1,
                                      "companyno='" + QString(tablecode).replace("'", "''") + "'");
    EXPECT_TRUE(fetched) << fetched.message().toStdString();
    // A failed read counts as having bills, so a customer of unknown state is never chosen for
    // deletion.
    return !fetched || fetched->recordCount() > 0;
}

// Fixture of the list and editor tests. Its helpers take positions in the shown order, and row()
// turns such a position into the row the list's own methods expect. The values they return are
// read at the moment of the call, so a number has to be noted before a command removes or moves
// its row.
class CustomerListTest : public BaseDataListTest<CustomerListWindow, CustomerDialog>
{
protected:
    void SetUp() override
    {
        // Session() is shared by the tests, so the values the window depends on are set anew
        // before each one.
        Session().MainClientWidth = Session().MainClientHeight = 0;
        Session().PageSize = 100;   // as the demo account set pages
        // The delivered column rows of the lists.
        createSharedResources(op.home.path());
    }
    void TearDown() override
    {
        // The window is destroyed before the shared resources, which were created ahead of it.
        window.reset();
        destroySharedResources();
    }
    ServerListView *list() const override { return window->m_list; }
    int row(int i) const { return list()->rowAt(i); }
    // The text of a configured column of the row at position i.
    QString cellOf(int i, const QString &colname) const
    {
        // Finds the column by name, because the order comes from the configured column rows. An
        // unknown column gives a marker text that names it in the failed comparison.
        const auto &columns = window->m_list->m_columns;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].colname == colname)
                return cell(i, int(c));
        return "<no column " + colname + ">";
    }
    QString code(int i) const { return CustomerRowKey(*list(), row(i), CustomerKey::Tablecode); }
    // Gives nullptr for a name that is not in the tree; the tests assert on it before using the
    // node.
    QTreeWidgetItem *category(const QString &name) const
    {
        const auto found = window->m_categoryTree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void tick(int i) { list()->setChecked(row(i), true); }
    // The position of the first row from from on whose customer has no bills.
    int billLess(int from) const
    {
        // Asks the server once per row until one fits. ADD_FAILURE marks the test as failed
        // without leaving the method, so a position still has to be returned.
        for (int i = from; i < shownRows(); ++i)
            if (!HasBills(code(i)))
                return i;
        ADD_FAILURE() << "no customer without bills";
        return from;
    }
};

// Checks what the list shows against conditions put directly to the server, first by keyword, then
// with a category added, then with the condition for unpaid customers.
TEST_F(CustomerListTest, SearchesByModeAndCategoryAndPages)
{
    open();
    // Equal to the PageSize set in SetUp, so the 400 customers fill more than one page.
    const int pageSize = 100;
    ASSERT_EQ(shownRows(), std::min(pageSize, 400));
    // The 34 characters are the three key columns with their commas: 10 + 10 + 14.
    EXPECT_EQ(window->m_list->m_fields.left(34), "companyid,tablecode,companytypeid,");
    EXPECT_EQ(code(0), "KH0001");
    EXPECT_EQ(cellOf(0, "tablecode"), "KH0001");
    EXPECT_GT(CustomerRowId(*window->m_list, row(0), CustomerKey::CompanyId), 0);
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();

    // 下一页 shows the next customers.
    window->m_list->showNextPage();
    // Padded to four digits, 100 + 1 gives KH0101.
    EXPECT_EQ(code(0), QString("KH%1").arg(pageSize + 1, 4, 10, QChar('0')));

    // The condition in where is written out by hand, so the expected count does not come from the
    // window's own SQL.
    struct Case {
        CustomerSearchMode mode;
        QString keyword;
        QString where;   // the same customers asked of the server
    };
    const Case cases[] = {
        {CustomerSearchMode::ByCode, "KH012", "tablecode like '%KH012%'"},
        {CustomerSearchMode::ByName, "王", "name like '%王%' or namecode like '%王%'"},
        {CustomerSearchMode::ByAddress, "人民路", "adr like '%人民路%'"},
        {CustomerSearchMode::Fuzzy, "13", "tablecode like '%13%' or name like '%13%' or linkman like '%13%' or "
                                          "phone like '%13%' or adr like '%13%'"},
        {CustomerSearchMode::ByCode, "KH'0", "1=0"},
    };
    // The last keyword, KH'0, is there for its apostrophe: the condition 1=0 expects no rows, and
    // the check after the loop expects no error message either.
    for (const Case &c : cases) {
        window->m_fieldBox->setCurrentIndex(int(c.mode));
        window->m_keywordEdit->setText(c.keyword);
        window->search();
        EXPECT_EQ(shownRows(), std::min(pageSize, ServerCount(c.where))) << c.keyword.toStdString();
        // The list stood on page 2 when the loop began, so the first search has to bring it back
        // to the start.
        EXPECT_EQ(window->m_list->currentPage(), 1);
    }
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();

    // A category click lists its customers and those below it; a search
    // then keeps the category.
    QTreeWidgetItem *town = category("城区居民");
    ASSERT_TRUE(town);
    window->m_categoryTree->setCurrentItem(town);
    window->selectCategory(town);
    // Level codes extend the code of their parent, so the prefix 0101 takes in the category itself
    // and everything below it.
    const int inTown = ServerCount("levelcode like '0101%'");
    ASSERT_GT(inTown, 0);
    EXPECT_EQ(shownRows(), std::min(pageSize, inTown));
    window->m_fieldBox->setCurrentIndex(int(CustomerSearchMode::ByCode));
    window->m_keywordEdit->setText("KH02");
    window->search();
    // No cap at the page size here: both conditions together are expected to fit on one page.
    EXPECT_EQ(shownRows(), ServerCount("levelcode like '0101%' and tablecode like '%KH02%'"));

    // 显示全部 with a keyword searches nothing; choosing it lists the category.
    window->m_fieldBox->setCurrentIndex(int(CustomerSearchMode::ShowAll));
    EXPECT_EQ(shownRows(), std::min(pageSize, inTown));
    // Empties the rows by hand, so that a search that loaded anything would show.
    window->m_list->model()->clear();
    window->search();
    EXPECT_EQ(shownRows(), 0);

    // 未交费客户查询 keeps the category, the page and the paging mode.
    window->askUnpaid = [] { return QString(" newdate is null"); };
    window->queryUnpaid();
    // The fragment is kept with its leading blank and the category is added with and. The earlier
    // keyword KH02 is no longer part of the condition.
    EXPECT_EQ(window->m_list->m_where, " newdate is null and a.levelcode like '0101%'");
    EXPECT_EQ(shownRows(), std::min(pageSize, ServerCount("newdate is null and levelcode like '0101%'")));
    // An empty text is what a cancelled dialog returns, so the previous condition must stay in
    // force.
    window->askUnpaid = [] { return QString(); };
    window->queryUnpaid();
    EXPECT_EQ(window->m_list->m_where, " newdate is null and a.levelcode like '0101%'");
}

TEST_F(CustomerListTest, DeletesTheTickedCustomers)
{
    open();
    // Starting at 1 keeps the first row out of the deletion, where it serves as the customer that
    // must survive. Starting again at a + 1 keeps the two positions apart.
    const int a = billLess(1), b = billLess(a + 1);
    tick(a);
    tick(b);
    // The numbers are noted before deleting, because the positions show other customers
    // afterwards. The variable names do not state positions; those come from billLess().
    const QString second = code(a), fourth = code(b), first = code(0);
    answer = false;
    window->deleteCustomers();
    EXPECT_EQ(questions, QStringList{"是否确定删除？"});
    EXPECT_FALSE(ServerCustomer(second).isEmpty());
    answer = true;
    window->deleteCustomers();
    EXPECT_TRUE(ServerCustomer(second).isEmpty());
    EXPECT_TRUE(ServerCustomer(fourth).isEmpty());
    EXPECT_FALSE(ServerCustomer(first).isEmpty());
    EXPECT_EQ(code(0), first);
    // Rows further down have moved up, so position a now shows another customer.
    EXPECT_NE(code(a), second);
    EXPECT_EQ(window->m_list->checkedCount(), 0);
    EXPECT_TRUE(selected(0));
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();

    // A customer with bills stays, and the failed records say why.
    ASSERT_TRUE(HasBills(first));
    QString failures;
    // Catches the text about the failed records instead of having it shown.
    window->showFailures = [&](const QString &lines) { failures = lines; };
    tick(0);
    window->deleteCustomers();
    // One line for each failed record: the customer number, a colon and then the reason.
    EXPECT_EQ(failures, first + "：该客户【" + first + "】已有单据，不能删除！\r\n");
    EXPECT_FALSE(ServerCustomer(first).isEmpty());
    EXPECT_EQ(code(0), first);

    // The payee 张明 may browse, add and modify customers but not delete them.
    window.reset();
    open(2);
    // The refusal is worth testing only while this operator really lacks the right.
    ASSERT_FALSE(HasRight(Right::CustomersDelete));
    const QString kept = code(0);
    questions.clear();
    window->deleteCustomers();
    // The right is checked before the question, so questions has to stay empty.
    EXPECT_EQ(infos, QStringList{RightRefusalText("客户目录", "删除")});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(ServerCustomer(kept).isEmpty());
}

TEST_F(CustomerListTest, MovesTheTickedCustomersToACategory)
{
    open();
    // The ticks leave out the row between them. That one must keep its category, which shows that
    // the command goes by ticks and not by a range.
    tick(0);
    tick(2);
    const QString a = code(0), b = code(2), untouched = code(1);
    const QString before = ServerCustomer(untouched).value("companytypeid");
    QTreeWidgetItem *special = category("特种用户");
    ASSERT_TRUE(special);
    const int specialId = CategoryNodeOf(special).id;
    // Takes the place of the picker. It returns an id, -1 for 全部, or an empty optional when the
    // operator cancels.
    window->pickCategory = [&] { return std::optional<int>(specialId); };
    window->moveToCategory();
    EXPECT_EQ(infos, QStringList{"修改成功！"});
    EXPECT_EQ(ServerCustomer(a).value("by_companytype"), "特种用户");
    EXPECT_EQ(ServerCustomer(b).value("companytypeid"), QString::number(specialId));
    EXPECT_EQ(ServerCustomer(untouched).value("companytypeid"), before);
    // The rows show the customers as now stored.
    EXPECT_EQ(cellOf(0, "by_companytype"), "特种用户");
    // The id kept with the row has to change along with the text, since later commands read it
    // from there.
    EXPECT_EQ(CustomerRowId(*window->m_list, row(2), CustomerKey::CompanyTypeId), specialId);

    // 全部 clears the category; a cancelled pick changes nothing.
    window->pickCategory = [] { return std::optional<int>(-1); };
    window->moveToCategory();
    // The -1 of 全部 is not what a reader gets back: the stored column reads as empty and the row's
    // id as 0.
    EXPECT_EQ(ServerCustomer(a).value("companytypeid"), "");
    EXPECT_EQ(cellOf(0, "by_companytype"), "");
    EXPECT_EQ(CustomerRowId(*window->m_list, row(0), CustomerKey::CompanyTypeId), 0);
    window->pickCategory = [] { return std::optional<int>(); };
    infos.clear();
    window->moveToCategory();
    EXPECT_TRUE(infos.isEmpty());
}

TEST_F(CustomerListTest, ListsNothingWithoutItsColumns)
{
    create(1);
    // The configuration cannot be read: the server is not there.
    auto proxy = std::move(Session().Proxy);
    // The proxy is away only while the window is being shown, which is when the columns are read.
    // It is back for the commands below, so they do nothing for want of columns and not for want
    // of a server.
    window->show();
    Session().Proxy = std::move(proxy);
    EXPECT_FALSE(window->m_list->hasColumns());
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].startsWith("读取表格列配置【客户目录查询主表】失败")) << infos[0].toStdString();
    EXPECT_EQ(shownRows(), 0);
    // Commands on the empty list do nothing, and no load brings rows.
    infos.clear();
    window->editCustomer();
    window->deleteCustomers();
    window->moveToCategory();
    window->sendReminderSms();
    // Reports false instead of bringing rows the list has no columns for.
    EXPECT_FALSE(window->loadCustomers());
    window->search();
    EXPECT_EQ(shownRows(), 0);
    EXPECT_EQ(editorRuns, 0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
}

// Esc with the field list open closes the list alone; the next Esc closes
// the window.
TEST_F(CustomerListTest, EscClosesAnOpenDropDownFirst)
{
    open();
    window->activateWindow();
    // Keys are sent to focusWidget(), which is null while no window of the program is active, so
    // the test has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Typed so that it can be checked later: an Esc meant for the drop-down must not clear the
    // keyword.
    QTest::keyClicks(window->m_keywordEdit, "KH00");
    QTest::mouseClick(window->m_fieldBox, Qt::LeftButton);
    // Without an open drop-down the first Esc would close the window and the test would prove
    // nothing about the order.
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->m_keywordEdit->text(), "KH00");
    // Puts the focus on a plain child of the window, from where the second Esc has to reach the
    // window itself.
    window->m_keywordEdit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CustomerListTest, BatchSmsGetsTheCustomersInListOrder)
{
    open();
    // Ticked backwards on purpose. The ids are expected as row 0, then row 2, so the order of the
    // list counts and not that of the ticks.
    tick(2);
    tick(0);
    window->sendReminderSms();
    EXPECT_EQ(infos, QStringList{"此功能在当前版本中尚未提供！"});
    std::vector<qint64> sent;
    // Until this function is set, the command only shows a message. Once set, it receives the
    // company ids of the ticked rows.
    window->sendBatchSms = [&](const std::vector<qint64> &ids) { sent = ids; };
    window->sendReminderSms();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], CustomerRowId(*window->m_list, row(0), CustomerKey::CompanyId));
    EXPECT_EQ(sent[1], CustomerRowId(*window->m_list, row(2), CustomerKey::CompanyId));
}

// ---- 客户资料 ----

TEST_F(CustomerListTest, EditorAddsCustomersNumberedByTheServer)
{
    open();
    QTreeWidgetItem *shops = category("商业用户");
    ASSERT_TRUE(shops);
    // The new customer starts in the category that is current in the tree.
    window->m_categoryTree->setCurrentItem(shops);
    const int before = shownRows();
    QString numbered;
    script = [&](CustomerDialog &e) {
        EXPECT_EQ(e.windowTitle(), "客户资料");
        EXPECT_EQ(e.m_typeBox->currentText(), "商业用户");
        EXPECT_EQ(e.m_chargeTypeBox->count(), 16);
        EXPECT_TRUE(e.m_nextDateEdit->isNull());
        EXPECT_FALSE(e.hasChanges());
        // captionOf() turns a default caption into the one in use, so the checks hold whatever
        // wording is configured.
        EXPECT_EQ(e.labelOf("客户户号")->text(), e.captionOf("客户户号") + "：");
        // Leaving 户名 fills 联系人 and the mnemonic code.
        e.m_nameEdit->setText("周'大福");
        e.fillNameAndLinkman();
        e.fillCodeFromName();
        EXPECT_EQ(e.m_linkmanEdit->text(), "周'大福");
        // The mnemonic code takes the pinyin initials and lets the apostrophe through unchanged.
        EXPECT_EQ(e.m_namecodeEdit->text(), "Z'DF");
        // The form gets two wrong values at once, this price and the 45 days below, to show which
        // is reported first: the days, then the price.
        e.m_priceEdits[0]->setText("-3");
        e.m_curQtyEdits[0]->setText("1.50");
        // With this charge type the days box takes only 0 to 31, so 45 is refused; the first type
        // takes any number of days.
        e.m_chargeTypeBox->setCurrentIndex(1);
        e.m_cycleDaysEdit->setText("45");
        e.saveNew();
        EXPECT_EQ(infos.value(0), "天数/日期请填写0至31之间的整数！");
        // A refused save must leave the boxes as typed, down to the trailing zero in 1.50.
        EXPECT_EQ(e.m_priceEdits[0]->text(), "-3");
        EXPECT_EQ(e.m_curQtyEdits[0]->text(), "1.50");
        e.m_cycleDaysEdit->setText("31");
        e.saveNew();
        EXPECT_EQ(infos.value(1), e.captionOf("水费单价1") + "不能小于0！");
        infos.clear();
        e.m_priceEdits[0]->setText("0");
        // Blanks alone count as no number, so the server assigns one, as it does for an empty box.
        e.m_codeEdit->setText("   ");
        e.saveNew();
        EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
        // The form is empty again for the next customer, still in the category.
        EXPECT_EQ(e.m_nameEdit->text(), "");
        EXPECT_EQ(e.m_typeBox->currentText(), "商业用户");
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        // The form has been emptied, so the assigned number is read from the last row of the list,
        // where the new customer was added. Without a selected row the text stays empty and the
        // ASSERT after the run fails.
        numbered = e.m_ownerList->selectedRow() >= 0 ? code(shownRows() - 1) : QString();
        // A number already taken is refused with the server's own words.
        e.m_codeEdit->setText("KH0001");
        e.m_nameEdit->setText("重复");
        e.saveNew();
        EXPECT_EQ(infos.size(), 1);
        // The general text alone would hide the cause; the message has to name the field.
        EXPECT_NE(infos.value(0), "保存失败！");
        EXPECT_TRUE(infos.value(0).contains("客户户号")) << infos.value(0).toStdString();
        e.cancel();
    };
    window->addCustomer();
    // The row is added to the page already shown, which may grow past the page size: 100 rows
    // become 101.
    EXPECT_EQ(shownRows(), before + 1);
    ASSERT_FALSE(numbered.trimmed().isEmpty());
    const auto stored = ServerCustomer(numbered);
    EXPECT_EQ(stored.value("name"), "周'大福");
    EXPECT_EQ(stored.value("by_companytype"), "商业用户");
    EXPECT_EQ(stored.value("chargetype"), "1");
    EXPECT_EQ(stored.value("cycledays"), "31");
    EXPECT_EQ(stored.value("nextdate"), "");
    EXPECT_EQ(ServerCount("name='重复'"), 0);
}

TEST_F(CustomerListTest, EditorSavesOnlyWhatChangedAndAsksBeforeLosingIt)
{
    open();
    select(4);
    const QString number = code(4);
    // A snapshot taken before the first edit, used to prove that nothing else was written.
    const auto before = ServerCustomer(number);
    script = [&](CustomerDialog &e) {
        EXPECT_EQ(e.m_codeEdit->text(), number);
        // Filling the form is no change by the operator, whatever the date.
        EXPECT_FALSE(e.hasChanges());
        // The server's text can carry a time after the date; the first ten characters are the
        // yyyy-MM-dd part.
        EXPECT_EQ(e.m_nextDateEdit->dateText(), before.value("nextdate").left(10));
        e.m_remarkEdit->setText("换新表");
        // Esc after a change asks; Cancel keeps the editor open.
        QTest::keyClick(&e, Qt::Key_Escape);
        EXPECT_EQ(questions, QStringList{"当前数据已更改，是否保存？"});
        EXPECT_TRUE(e.isVisible());
        e.saveAndClose();
        EXPECT_FALSE(e.isVisible());
    };
    window->editCustomer();
    auto after = ServerCustomer(number);
    EXPECT_EQ(after.value("remark"), "换新表");
    // With the edited column taken out of both maps, the remaining ones must be equal, so a save
    // that also rewrote another of these columns would show up here.
    after.remove("remark");
    auto unchanged = before;
    unchanged.remove("remark");
    EXPECT_EQ(after, unchanged);
    // The list shows the new remark without a reload by the test, so the editor has to pass the
    // change on to its row.
    EXPECT_EQ(cellOf(4, "remark"), "换新表");

    // Backspace in 下次交费 removes the date; an unchanged form closes unasked.
    questions.clear();
    script = [&](CustomerDialog &e) {
        EXPECT_FALSE(e.hasChanges());
        e.m_nextDateEdit->setFocus();
        QTest::keyClick(e.m_nextDateEdit, Qt::Key_Backspace);
        EXPECT_TRUE(e.m_nextDateEdit->isNull());
        EXPECT_EQ(e.m_nextDateEdit->text(), NullableDateEdit::blankText());
        e.saveAndClose();
    };
    window->editCustomer();
    // The removed date is stored as no date and not as today, although a date box holds some date
    // underneath.
    EXPECT_EQ(ServerCustomer(number).value("nextdate"), "");
    // The third run opens a customer without a date. The blank box must not count as a change, or
    // this close would ask.
    script = [&](CustomerDialog &e) {
        EXPECT_TRUE(e.m_nextDateEdit->isNull());
        EXPECT_FALSE(e.hasChanges());
        e.reject();
        EXPECT_FALSE(e.isVisible());
    };
    window->editCustomer();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("|").toStdString();
}

// Starts on the second row, so that one step back reaches the edge of the list and another tests
// staying there.
TEST_F(CustomerListTest, EditorWalksOnlyFromASelectedRow)
{
    open();
    select(1);
    const QString first = code(0), second = code(1);
    script = [&](CustomerDialog &e) {
        e.showPrior();
        EXPECT_EQ(e.m_codeEdit->text(), first);
        e.showPrior();   // the first row stays
        EXPECT_EQ(e.m_codeEdit->text(), first);
        e.showNext();
        EXPECT_EQ(e.m_codeEdit->text(), second);
    };
    window->editCustomer();

    // In add mode with no selected row the buttons do nothing.
    list()->m_tree->clearSelection();
    list()->m_tree->setCurrentIndex(QModelIndex());
    ASSERT_LT(list()->selectedRow(), 0);
    script = [&](CustomerDialog &e) {
        e.showNext();
        e.showPrior();
        EXPECT_EQ(e.m_mode, BaseDataEditor::Mode::Add);
        EXPECT_EQ(e.m_codeEdit->text(), "");
    };
    window->addCustomer();
}

// A number box reads what a person means by its text: blanks around it and
// a leading plus go. What is still no number, or is negative, is never saved
// as 0: the save names the field and puts the operator back into it, also
// when the save comes from Esc and 是.
TEST_F(CustomerListTest, EditorReadsNumbersAsMeantAndRefusesTheRestByName)
{
    open();
    select(3);
    const QString number = code(3);
    const auto before = ServerCustomer(number);
    ASSERT_FALSE(before.isEmpty());
    // One entry is one editor run on the same customer: what is typed, how the box reads after
    // leaving it, and either the stored value or the refusal.
    struct Case {
        const char *name;
        // A function and not a pointer, because the dialog and its boxes exist only while the
        // script runs.
        std::function<QLineEdit *(CustomerDialog &)> field;
        QString defaultCaption, column;
        QString typed;
        bool pasted;
        bool escThenYes;      // leave by Esc and 是 instead of 保存退出
        QString shownAfter;   // once the operator left the box
        QString refusal;      // after the caption; "" saved
        QString stored;
    };
    auto price = [](CustomerDialog &e) { return e.m_priceEdits[0]; };
    auto days = [](CustomerDialog &e) { return e.m_cycleDaysEdit; };
    const std::vector<Case> cases{
        {"a blank before", price, "水费单价1", "s_price1", " 5", false, false, "5", "", "5"},
        {"pasted with a blank after", price, "水费单价1", "s_price1", "12.5 ", true, false, "12.5", "", "12.5"},
        {"a leading plus", price, "水费单价1", "s_price1", "+5", false, false, "5", "", "5"},
        {"emptied", price, "水费单价1", "s_price1", "", false, false, "0", "", "0"},
        {"an exponent", price, "水费单价1", "s_price1", "1e3", false, false, "1e3", "请填写数字！", ""},
        {"letters", price, "水费单价1", "s_price1", "abc", false, false, "abc", "请填写数字！", ""},
        {"negative", price, "水费单价1", "s_price1", "-3", false, false, "-3", "不能小于0！", ""},
        {"days as letters, Esc and 是", days, "天数/日期", "cycledays", "abc", false, true, "abc", "请填写数字！", ""},
        {"negative days, Esc and 是", days, "天数/日期", "cycledays", "-3", false, true, "-3", "不能小于0！", ""},
    };
    // Makes the Esc cases answer 是, so that leaving the editor this way tries to save as well.
    saveAnswer = QMessageBox::Yes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        infos.clear();
        // Read again for each case, because accepted cases change it. The refused prices, for
        // example, start from the 0 that the emptied box stored and must leave it there.
        const QString storedBefore = ServerCustomer(number).value(c.column);
        script = [&](CustomerDialog &e) {
            e.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
            e.m_chargeTypeBox->setCurrentIndex(0);   // 固定天数: any number of days
            QLineEdit *box = c.field(e);
            box->setFocus();
            box->selectAll();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
            // Pasting delivers the text in one piece and typing key by key, so the box has to cope
            // with both.
            if (c.pasted) {
                QApplication::clipboard()->setText(c.typed);
                box->paste();
            } else {
                QTest::keyClicks(QApplication::focusWidget(), c.typed);
            }
            // After Esc the box is not left by Enter first, so the check of the number has to
            // happen within the save itself.
            if (c.escThenYes) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // on to the next box
                EXPECT_EQ(box->text(), c.shownAfter);
                QTest::mouseClick(e.m_saveExitButton, Qt::LeftButton);
            }
            if (c.refusal.isEmpty()) {
                EXPECT_FALSE(e.isVisible());
                EXPECT_TRUE(infos.isEmpty()) << infos.join("|").toStdString();
                // Leaves only the lambda; the comparison with the server after editCustomer()
                // still takes place.
                return;
            }
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(infos, QStringList{e.captionOf(c.defaultCaption) + c.refusal});
            EXPECT_EQ(box->text(), c.shownAfter);
            // The operator is put back into the box that was refused, also when a click on the
            // save button had moved the focus away.
            EXPECT_EQ(QApplication::focusWidget(), box);
            e.cancel();
        };
        window->editCustomer();
        const QString stored = ServerCustomer(number).value(c.column);
        if (c.refusal.isEmpty())
            EXPECT_EQ(stored, c.stored);
        else
            EXPECT_EQ(stored, storedBefore);
    }
}

// 后一记录 or 前一记录 answered 是 in add mode saves the new customer, which
// becomes the list's last row; the walk goes on from there.
TEST_F(CustomerListTest, EditorWalksOnFromTheCustomerItJustAdded)
{
    open();
    // Selected on purpose, so that a walk going on from the old selection would show row 3, whose
    // number is kept in afterSelected. The new customer's row is the right starting point.
    select(2);
    const int before = shownRows();
    const QString lastOld = code(before - 1), afterSelected = code(3);
    saveAnswer = QMessageBox::Yes;
    // asked tells whether the step must raise the save prompt. The positions count from 0: with
    // 100 rows before, the new one stands at 100 and the last old one at 99.
    struct Step {
        const char *name;
        // Returns the button to press, despite its name; the click itself is made in the loop.
        std::function<QPushButton *(CustomerDialog &)> click;
        bool asked;
        BaseDataEditor::Mode mode;
        QString shownCode;   // "<new>": the form is empty for the next customer
        int rows;
        int selectedPosition;
    };
    script = [&](CustomerDialog &e) {
        e.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // 客户户号 left empty: numbered
        QTest::keyClicks(QApplication::focusWidget(), "walk-in 01");
        const std::vector<Step> steps{
            {"后一记录 saves, the new row is last", [](CustomerDialog &d) { return d.m_nextButton; }, true,
             BaseDataEditor::Mode::Add, "<new>", before + 1, before},
            {"后一记录 on the last row", [](CustomerDialog &d) { return d.m_nextButton; }, false,
             BaseDataEditor::Mode::Add, "<new>", before + 1, before},
            {"前一记录: the row before the new one", [](CustomerDialog &d) { return d.m_priorButton; }, false,
             BaseDataEditor::Mode::Modify, lastOld, before + 1, before - 1},
        };
        // The steps run in one editor and each starts where the last one ended, so they cannot be
        // reordered. The first saves and selects the new row, the second finds no further row, and
        // the third steps back and turns from Add to Modify.
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            questions.clear();
            QTest::mouseClick(step.click(e), Qt::LeftButton);
            EXPECT_EQ(questions.size(), step.asked ? 1 : 0);
            EXPECT_EQ(e.m_mode, step.mode);
            if (step.shownCode == "<new>")
                EXPECT_EQ(e.m_nameEdit->text(), "");
            else
                EXPECT_EQ(e.m_codeEdit->text(), step.shownCode);
            EXPECT_NE(e.m_codeEdit->text(), afterSelected);
            EXPECT_EQ(shownRows(), step.rows);
            EXPECT_TRUE(selected(step.selectedPosition));
            // The second step neither saves nor shows another record, so nothing is expected of
            // the focus there.
            if (step.asked || step.mode == BaseDataEditor::Mode::Modify) {
                EXPECT_EQ(QApplication::focusWidget(), e.m_codeEdit);   // a record shown starts at 客户户号
            }
        }
        e.cancel();
    };
    window->addCustomer();
    // Pressing 后一记录 a second time on the emptied form must not store the customer again.
    EXPECT_EQ(ServerCount("name='walk-in 01'"), 1);
}

// Enter walks every field of 客户资料 in the form's order, the category,
// payment and date boxes included, to the first save the operator may use.
TEST_F(CustomerListTest, EditorEnterWalksEveryFieldToTheFirstEnabledSave)
{
    // Sets the application's locale before the editor and its calendar are created, on which the
    // zh_CN check below depends.
    UseProgramLocale(*qApp);
    open();
    select(0);
    struct Case {
        const char *name;
        QString role, rights;
        std::function<QPushButton *(CustomerDialog &)> last;
    };
    // The two operators differ only in where the walk ends. A disabled button takes no focus, so
    // the one without the right to add must end on the save-and-close button.
    const std::vector<Case> cases{
        {"administrator", "管理员", "", [](CustomerDialog &e) { return e.m_saveNewButton; }},
        {"modify only", "收款人", "0100302,0100304", [](CustomerDialog &e) { return e.m_saveExitButton; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session().OperatorRole = c.role;
        Session().OperatorRights = c.rights;
        script = [&](CustomerDialog &e) {
            e.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
            QList<QWidget *> order{e.m_codeEdit,    e.m_nameEdit,   e.m_namecodeEdit, e.m_typeBox,
                                   e.m_linkmanEdit, e.m_idcardEdit, e.m_phoneEdit,    e.m_adrEdit};
            // The boxes go group by group and not column by column: for each i the three boxes of
            // that index, six times. With the fields before and after, the walk has 8 + 18 + 9 =
            // 35 stops.
            for (size_t i = 0; i < 6; ++i)
                order << e.m_curQtyEdits[i] << e.m_lostQtyEdits[i] << e.m_priceEdits[i];
            order << e.m_customQty1Edit << e.m_customPrice1Edit << e.m_customQty2Edit << e.m_customPrice2Edit
                  << e.m_chargeTypeBox << e.m_cycleDaysEdit << e.m_nextDateEdit << e.m_remarkEdit << c.last(e);
            // Enter must only pass through the combo boxes. The text is kept to prove that none
            // was changed, and the category picker has to stay closed.
            const QString kind = e.m_chargeTypeBox->currentText();
            EXPECT_EQ(EnterWalkMisses(e.m_codeEdit, order), AllHit(order.size()));
            EXPECT_EQ(e.m_chargeTypeBox->currentText(), kind);
            EXPECT_FALSE(e.m_typePicker->isVisible());
            // The calendar of 下次交费 speaks Chinese.
            EXPECT_EQ(e.m_nextDateEdit->calendarWidget()->locale().name(), "zh_CN");
            e.cancel();
        };
        window->editCustomer();
    }
    // Guards against a script that never ran, which would leave all the checks inside it undone.
    EXPECT_EQ(editorRuns, 2);
}

// A number another customer has is refused in one text, on insert and update.
TEST_F(CustomerListTest, EditorNamesADuplicateNumberAlikeOnInsertAndUpdate)
{
    open();
    select(5);
    const QString taken = code(0);
    for (const bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "update" : "insert");
        infos.clear();
        script = [&](CustomerDialog &e) {
            // Replaces whatever is there: nothing on an insert, the customer's own number on an
            // update.
            e.m_codeEdit->selectAll();
            QTest::keyClicks(e.m_codeEdit, taken);
            if (!modify)
                QTest::keyClicks(e.m_nameEdit, "twin number");
            QTest::mouseClick(modify ? e.m_saveExitButton : e.m_saveNewButton, Qt::LeftButton);
            EXPECT_TRUE(e.isVisible());
            e.cancel();
        };
        if (modify)
            window->editCustomer();
        else
            window->addCustomer();
        // Both ways are held to the same literal text, so neither may fall back on a message of
        // its own.
        EXPECT_EQ(infos, QStringList{QStringLiteral("客户户号【%1】已存在！").arg(taken)});
    }
}

// A failed read leaves the form empty, and saving that would write blanks over data the operator
// never saw. The save has to be refused even after a number and a name were typed.
TEST_F(CustomerListTest, EditorSavesNothingOverACustomerItCouldNotRead)
{
    open();
    // The server keeps customers with bills, so the deletion below needs one without.
    const int gone = billLess(0);
    select(gone);
    // Another office deleted the customer after the list was read.
    const int id = CustomerRowId(*window->m_list, row(gone), CustomerKey::CompanyId);
    // Deletes on the server without going through the window, so the list still shows the row and
    // the editor can be opened on it.
    ASSERT_TRUE(DeleteRows(kCustomerTable, CustomerKeyWhere(id)).done);
    script = [&](CustomerDialog &e) {
        EXPECT_EQ(infos, QStringList{"客户资料读取失败！"});
        EXPECT_EQ(e.m_codeEdit->text(), "");
        e.m_codeEdit->setText("KH9999");
        e.m_nameEdit->setText("新名字");
        e.saveAndClose();
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(infos.value(1), "客户资料未能读取，不能保存！");
        e.cancel();
    };
    window->editCustomer();
    EXPECT_EQ(ServerCount("tablecode='KH9999'"), 0);
}

TEST_F(CustomerListTest, EditorCategoryTreePicksAndClears)
{
    open();
    select(0);
    const QString number = code(0);
    script = [&](CustomerDialog &e) {
        e.toggleTypePicker();
        EXPECT_TRUE(e.m_typePicker->isVisible());
        const auto found = e.m_typePicker->m_tree->findItems("工业用户", Qt::MatchExactly | Qt::MatchRecursive);
        // An ASSERT in a lambda returns from the lambda only, which is enough here to avoid using
        // an empty result.
        ASSERT_EQ(found.size(), 1);
        e.m_typePicker->m_tree->setCurrentItem(found.first());
        e.pickCompanyType();
        EXPECT_FALSE(e.m_typePicker->isVisible());
        EXPECT_EQ(e.m_typeBox->currentText(), "工业用户");
        // The box shows a name, but the id kept beside it has to be that of the picked node.
        EXPECT_EQ(e.m_currentTypeId, CategoryNodeOf(found.first()).id);
        EXPECT_TRUE(e.hasChanges());
        // The root 全部 means no category.
        e.m_typePicker->m_tree->setCurrentItem(e.m_typePicker->m_tree->topLevelItem(0));
        e.pickCompanyType();
        // The node itself has the id -1, while the editor holds 0 for no category, and the server
        // column ends up empty.
        EXPECT_EQ(e.m_currentTypeId, 0);
        EXPECT_EQ(e.m_typeBox->currentText(), "");
        e.saveAndClose();
    };
    window->editCustomer();
    EXPECT_EQ(ServerCustomer(number).value("companytypeid"), "");
}

// ---- 选择客户 ----

TEST(CustomerPicker, GivesTheTickedCustomersInListOrder)
{
    OperatorSession op;
    op.login(1);
    {
        CustomerPickerDialog picker;
        picker.show();
        ASSERT_GT(picker.m_list->rowCount(), 3);
        EXPECT_EQ(picker.m_list->key(picker.m_list->rowAt(0), PickerTablecode), "KH0001");
        picker.m_keywordEdit->setText("KH000");
        picker.search();
        // KH000 is contained in KH0001 to KH0009, which makes nine customers.
        ASSERT_EQ(picker.m_list->rowCount(), 9);
        // Positions 5 and 1 are KH0006 and KH0002. They are ticked backwards, yet the result below
        // is expected in list order.
        for (int i : {5, 1})
            picker.m_list->setChecked(picker.m_list->rowAt(i), true);
        picker.confirm();
        EXPECT_TRUE(picker.confirmed());
        const auto picked = picker.pickedCustomers();
        // Only two are expected, since rows without a tick must not be handed over; the size also
        // has to be right before the entries are indexed.
        ASSERT_EQ(picked.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const auto c = ServerCustomer(k == 0 ? "KH0002" : "KH0006");
            EXPECT_EQ(picked[k].linkman, c.value("linkman"));
            EXPECT_EQ(picked[k].phone, c.value("phone"));
        }
    }
    {
        // 确定 on an empty list confirms nothing.
        CustomerPickerDialog picker;
        picker.show();
        // The apostrophe makes sure that a keyword with one finds nothing instead of breaking the
        // query.
        picker.m_keywordEdit->setText("无此客户'");
        picker.search();
        EXPECT_EQ(picker.m_list->rowCount(), 0);
        picker.confirm();
        EXPECT_FALSE(picker.confirmed());
    }
}

// ---- 未交费客户查询 and the date box ----

TEST(UnpaidConditions, BuildsTheFragmentOfTheChoice)
{
    // index also steers the run: 0 to 2 choose a kind, -2 confirms the dialog as it opens, and -1
    // presses cancel.
    struct Case {
        int index;      // -1: cancelled
        QString where;
    };
    const Case cases[] = {
        {-2, " newdate<='2024-03-01'"},   // 确定 at once
        {0, " newdate is null"},
        {1, " newdate<='2024-03-01'"},
        {2, " (newdate is null or newdate<='2024-03-01')"},
        {-1, ""},
    };
    for (const Case &c : cases) {
        UnpaidConditionsDialog dialog(QDate(2024, 3, 15));
        // The dialog starts from the first day of the month it is given: 15 March becomes 1 March,
        // the date in the expected fragments.
        EXPECT_EQ(dialog.m_dateEdit->date(), QDate(2024, 3, 1));
        // The second kind is preset, which is why confirming at once gives the same text as
        // choosing index 1.
        EXPECT_EQ(dialog.m_kindBox->currentIndex(), 1);
        if (c.index >= 0)
            dialog.m_kindBox->setCurrentIndex(c.index);
        if (c.index == -1)
            dialog.m_cancelButton->click();
        else
            dialog.confirm();
        EXPECT_EQ(dialog.resultWhere(), c.where) << c.index;
    }
    // Esc has to act like the cancel button and leave an empty condition.
    UnpaidConditionsDialog dialog(QDate(2024, 3, 15));
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.resultWhere(), "");
}

TEST(NullableDateEdit, OnlyTheOperatorChangesTheDate)
{
    NullableDateEdit box;
    // Counts the signal that stands for a change by hand. It must stay silent while the program
    // sets the date and fire once for each key that changes it.
    QSignalSpy edited(&box, &NullableDateEdit::editedByOperator);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(box.text(), NullableDateEdit::blankText());
    // The time part is cut off; only the date comes back.
    box.setDateText("2024-02-29 00:00:00");
    EXPECT_EQ(box.dateText(), "2024-02-29");
    box.setDateText("");
    EXPECT_EQ(box.dateText(), "");
    // While the box is blank, date() still returns today. Code that needs to know whether there is
    // a date has to ask isNull() or dateText().
    EXPECT_EQ(box.date(), QDate::currentDate());
    EXPECT_EQ(edited.count(), 0);

    box.show();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Up);
    // The first step up from a blank box brings in today itself, not tomorrow.
    EXPECT_EQ(box.dateText(), QDate::currentDate().toString("yyyy-MM-dd"));
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(box.text(), NullableDateEdit::blankText());
    // One signal for Up and one for Delete; emptying the box counts as a change as well.
    EXPECT_EQ(edited.count(), 2);
    // Leaving the blank box keeps it blank.
    box.clearFocus();
    EXPECT_TRUE(box.isNull());
}

} // namespace
