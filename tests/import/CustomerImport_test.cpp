#include "ImportSession.h"
#include "import/CustomerImport.h"
#include "import/ImportRun.h"

#include <QRegularExpression>

namespace {

class CustomerImportTest : public ImportSuite
{
protected:
    static rpc::DataSet Customer(const QString &code)
    {
        // A customer that was not stored comes back as zero records, which the tests of refused
        // rows rely on. The order by companyid keeps the result stable should one number match
        // several records.
        return Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode='%1'").arg(code), QStringLiteral("companyid asc"));
    }
};

TEST(CustomerRequestTest, SendsOnlyMappedKeysWithTheirTrimmedCells)
{
    excel::SheetTable sheet;
    sheet.columns = QStringList{QStringLiteral("客户户号"), QStringLiteral("户名"), QStringLiteral("地址"), QStringLiteral("备注")};
    // Cells belong to the columns above by position. The last one ends in U+3000 followed by CR
    // LF, so it shows that only the line break is cut and the wide blank stays.
    sheet.rows.push_back({QStringLiteral(" C01 "), QStringLiteral("  张三\t"), QString(), QStringLiteral("\u3000李四\u3000\r\n")});
    // 备注 is left out of the headings given here, so it starts unmapped and the loop below has to
    // map it.
    ImportMapping m = AutoMapping(1, {QStringLiteral("客户户号"), QStringLiteral("户名"), QStringLiteral("地址")});
    // 备注 mapped by hand, 地址 mapped but empty on the row, 联系人 not mapped.
    for (auto &[key, column] : m)
        if (key == QStringLiteral("备注"))
            column = QStringLiteral("备注");
    const auto r = CustomerRowRequest(sheet, 0, m, 1, 11, 7);
    // The 4 equals the length of the key and value lists below. The 1, 11 and 7 are the last three
    // arguments, sent as text.
    EXPECT_EQ(r[0], (QJsonArray{"1", "4", "11", "7"}));
    // Keys go out in the layout's spelling, star included, although the sheet's headings have
    // none. They follow the layout's order, and unmapped keys are left out.
    EXPECT_EQ(r[1], (QJsonArray{QStringLiteral("*客户户号"), QStringLiteral("*户名"), QStringLiteral("地址"), QStringLiteral("备注")}));
    // The empty 地址 cell still sends an empty string. Dropping it would shift 备注 onto the wrong
    // key.
    EXPECT_EQ(r[2], (QJsonArray{QStringLiteral("C01"), QStringLiteral("张三"), QString(), QStringLiteral("\u3000李四\u3000")}));
    // The sheet has one row, so index 1 is the first past the end and must throw.
    EXPECT_THROW(CustomerRowRequest(sheet, 1, m, 1, 12, 7), std::out_of_range);
}

TEST(ImportRunTest, TrimsControlCharactersOnlyAndStampsEveryErrorLine)
{
    EXPECT_EQ(TrimCell(QStringLiteral("\t \x01张三 \r\n")), QStringLiteral("张三"));
    // QString::trimmed would also strip U+3000 and U+00A0, so this line fails if TrimCell is ever
    // replaced by it.
    EXPECT_EQ(TrimCell(QStringLiteral("\u3000张 三\u00a0")), QStringLiteral("\u3000张 三\u00a0"));
    EXPECT_EQ(TrimCell(QStringLiteral(" \t ")), QString());
    const QDateTime end(QDate(2017, 10, 16), QTime(20, 5, 9));
    // The end time is passed in rather than read from the clock, which makes the whole text
    // predictable. The last line ends in CR LF too.
    EXPECT_EQ(ImportErrorLogText({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, end),
              QStringLiteral("a【2017-10-16 20:05:09】\r\nb【2017-10-16 20:05:09】\r\nc【2017-10-16 20:05:09】\r\n"));
    EXPECT_EQ(ImportErrorLogText({}, end), QString());
}

TEST_F(CustomerImportTest, ImportsEachRowAndListsRefusedRowsWithTheServersText)
{
    // The log file is named by day and shared by the suite, so lines left by another test would
    // break the anchored pattern below.
    RemoveErrorLog();
    // The heading is sheet row 1, so data index 0 is reported as row 2 and the last one, index 4,
    // as row 6.
    const excel::SheetTable sheet = Sheet({
        {T("客户户号"), T("户名"), T("联系电话"), T("水费单价1"), T("地址")},
        {T("IMP001"), T("  张三\t"), T("13800000001"), 2.5, T("人民路1号")},
        {T("IMP002"), T("李四"), QVariant(), QVariant(), T("")},
        {T("IMP003"), T("王五"), T("x"), T("贵"), T("")},   // r = 4: the price is no number
        {T(""), T("赵六"), QVariant(), QVariant(), QVariant()},   // r = 5: no customer number
        {T("IMP006"), T("钱七"), QVariant(), 1, QVariant()},
    });
    const ImportMapping m = AutoMapping(1, sheet.columns);
    std::vector<int> steps;
    const ImportOutcome out = ImportCustomerRows(sheet, m, 1, [&](int done) { steps.push_back(done); });

    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                          QStringLiteral("导入成功！行(6)")}));
    ASSERT_EQ(out.errors.size(), 2);
    EXPECT_EQ(out.errors[0], QStringLiteral("导入失败！行(4)水费单价1【贵】不是数字！"));
    EXPECT_EQ(out.errors[1], QStringLiteral("导入失败！行(5)客户户号不能为空！"));
    // Refused rows count as done too: five data rows give five steps although two of them fail.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5}));

    const rpc::DataSet first = Customer(QStringLiteral("IMP001"));
    ASSERT_EQ(first.recordCount(), 1);
    EXPECT_EQ(first.text(QStringLiteral("name")), QStringLiteral("张三"));
    EXPECT_EQ(first.text(QStringLiteral("phone")), QStringLiteral("13800000001"));
    EXPECT_DOUBLE_EQ(first.number(QStringLiteral("s_price1")), 2.5);
    EXPECT_EQ(first.text(QStringLiteral("adr")), QStringLiteral("人民路1号"));
    // This row had no phone and no price. An empty price cell is no error, unlike the text 贵 in
    // the next row.
    EXPECT_EQ(Customer(QStringLiteral("IMP002")).text(QStringLiteral("name")), QStringLiteral("李四"));
    // A refused row leaves no record behind, and IMP006 shows that the run went on after two
    // refusals.
    EXPECT_EQ(Customer(QStringLiteral("IMP003")).recordCount(), 0);
    EXPECT_EQ(Customer(QStringLiteral("IMP006")).recordCount(), 1);

    // One log entry for the run, each line with the same stamp.
    const QString log = ErrorLogText();
    // The first stamp is captured and \1 demands the same one on the second line. The anchors rule
    // out further entries before or after.
    static const QRegularExpression entry(QStringLiteral(
        "^导入失败！行\\(4\\)水费单价1【贵】不是数字！(【\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d】)\r\n导入失败！行\\(5\\)客户户号不能为空！\\1\r\n$"));
    EXPECT_TRUE(entry.match(log).hasMatch()) << log.toStdString();
}

TEST_F(CustomerImportTest, AnExistingCustomerTakesTheSheetsValues)
{
    const excel::SheetTable sheet = Sheet({{T("*客户户号"), T("*户名"), T("备注")}, {T("KH0001"), T("改名户"), T("O'Neil 的 备注")}});
    const ImportOutcome out = ImportCustomerRows(sheet, AutoMapping(1, sheet.columns), 1);
    EXPECT_EQ(out.successes, QStringList{QStringLiteral("导入成功！行(2)")});
    EXPECT_TRUE(out.errors.isEmpty());
    const rpc::DataSet c = Customer(QStringLiteral("KH0001"));
    // Importing a number that is already on file must not add a second record under it.
    ASSERT_EQ(c.recordCount(), 1);
    EXPECT_EQ(c.text(QStringLiteral("name")), QStringLiteral("改名户"));
    EXPECT_EQ(c.text(QStringLiteral("remark")), QStringLiteral("O'Neil 的 备注"));
}

TEST_F(CustomerImportTest, ASheetWithoutDataRowsSendsNothingAndLogsNothing)
{
    RemoveErrorLog();
    // The heading row alone leaves zero data rows, so neither the callback nor the log may be
    // touched.
    const excel::SheetTable sheet = Sheet({{T("客户户号"), T("户名")}});
    int steps = 0;
    const ImportOutcome out = ImportCustomerRows(sheet, AutoMapping(1, sheet.columns), 1, [&](int) { ++steps; });
    EXPECT_TRUE(out.successes.isEmpty());
    EXPECT_TRUE(out.errors.isEmpty());
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(ErrorLogText(), QString());
}

TEST_F(CustomerImportTest, ANumberWithoutALayoutIsRefusedByTheServerRowByRow)
{
    const excel::SheetTable sheet = Sheet({{T("客户户号"), T("户名")}, {T("IMPX1"), T("甲")}});
    // The mapping is a valid one made for layout 1. Only the 0 passed as the layout number gets
    // the row refused.
    const ImportOutcome out = ImportCustomerRows(sheet, AutoMapping(1, sheet.columns), 0);
    EXPECT_EQ(out.errors, QStringList{QStringLiteral("导入失败！行(2)导入类型不正确！")});
    EXPECT_EQ(Customer(QStringLiteral("IMPX1")).recordCount(), 0);
}

// A server of its own, stopped in the middle of the run.
TEST(CustomerImportLostConnectionTest, RowsAfterALostConnectionFailEachWithTheirNumber)
{
    // Stopping the suite's shared server would break the tests that follow, so this test is no
    // ImportSuite test.
    OperatorSession session;
    ASSERT_NO_FATAL_FAILURE(session.login(1));
    std::vector<xlstest::Row> rows{{T("客户户号"), T("户名")}};
    // Seven data rows fill sheet rows 2 to 8: four are saved before the stop and three are left to
    // fail after it.
    for (int i = 1; i <= 7; ++i)
        rows.push_back({QVariant(QStringLiteral("LOST%1").arg(i)), QVariant(QStringLiteral("户%1").arg(i))});
    const QString path = session.path(QStringLiteral("lost.xls"));
    xlstest::XlsFile::write(path, {{QStringLiteral("s"), rows}});
    const auto sheet = excel::WorkbookReader::readSheet(path, QStringLiteral("s"));
    ASSERT_TRUE(sheet);

    // The fifth data row (sheet row 6) is the first to meet the stopped server.
    const ImportOutcome out = ImportCustomerRows(*sheet, AutoMapping(1, sheet->columns), 1, [&](int done) {
        if (done == 4)
            session.server.stop();
    });
    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                          QStringLiteral("导入成功！行(4)"), QStringLiteral("导入成功！行(5)")}));
    // A lost connection does not end the run. These lines carry the row number in 【】 and no
    // reason, unlike the refusals above, which write 行(n) and add one.
    EXPECT_EQ(out.errors, (QStringList{QStringLiteral("导入失败！行【6】"), QStringLiteral("导入失败！行【7】"),
                                       QStringLiteral("导入失败！行【8】")}));
}

} // namespace
