// The sample workbooks that 导入模板 opens: each maps every key by itself
// and imports cleanly against the stand-in.

#include "ImportSession.h"
#include "BuildInfo.h"
#include "import/BillImport.h"
#include "import/CustomerImport.h"

namespace {

// Reads the first sheet of a workbook in the source tree, not of a copy in the session's folder.
// It throws because the ASSERT macros cannot be used in a function that returns a value.
excel::SheetTable Sample(const QString &name)
{
    const QString path = QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/data/Template/") + name;
    QString error;
    const auto names = excel::WorkbookReader::sheetNames(path, &error);
    if (!names || names->isEmpty())
        throw std::runtime_error("sample not readable: " + path.toStdString() + " " + error.toStdString());
    const auto table = excel::WorkbookReader::readSheet(path, names->first(), &error);
    if (!table)
        throw std::runtime_error("sample sheet not readable: " + error.toStdString());
    return *table;
}

// Every key of the layout has its column, by the header alone.
void ExpectEveryKeyMapped(const ImportMapping &mapping)
{
    // EXPECT lets the loop run on, so one run names all the keys without a column.
    for (const auto &[key, column] : mapping)
        EXPECT_FALSE(column.isEmpty()) << key.toStdString();
}

class TemplateSamplesTest : public ImportSuite
{
};

TEST_F(TemplateSamplesTest, EachLayoutNamesItsSamples)
{
    // The names come from LayoutSamples, so a sample added to a layout is checked here as well.
    for (int kind : {ImportKind::Bills, ImportKind::Customers})
        for (const QString &name : LayoutSamples(kind)) {
            SCOPED_TRACE(name.toStdString());
            const excel::SheetTable sheet = Sample(name);
            // Each sample holds three data rows below its heading, whether they make up three
            // bills, one bill or three customers.
            EXPECT_EQ(sheet.recordCount(), 3);
            ExpectEveryKeyMapped(AutoMapping(kind, sheet.columns));
        }
}

TEST_F(TemplateSamplesTest, TheBillSamplesImportCleanly)
{
    // Both bill samples have three rows. In 1-1 each row is a bill with one line, while in 1-2 the
    // three rows together form one bill with three lines.
    const struct {
        const char *name;
        QStringList successes;
        int lastBillLines;
    } samples[] = {
        {"水费收据资料导入模板1-1.xls",
         {QStringLiteral("导入成功！第(1)笔收据！"), QStringLiteral("导入成功！第(2)笔收据！"), QStringLiteral("导入成功！第(3)笔收据！")},
         1},
        {"水费收据资料导入模板1-2.xls", {QStringLiteral("导入成功！第(1)笔收据！")}, 3},
    };
    for (const auto &s : samples) {
        SCOPED_TRACE(s.name);
        const excel::SheetTable sheet = Sample(QString::fromUtf8(s.name));
        // Counted before each import because the bills of the previous sample are still stored:
        // the second pass starts with three more than the first.
        const int bills = int(Rows(QStringLiteral("ss_sale a"), QString(), QStringLiteral("saleid asc")).recordCount());
        const ImportOutcome out = ImportBillRows(sheet, AutoMapping(ImportKind::Bills, sheet.columns));
        EXPECT_EQ(out.successes, s.successes);
        EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join(QLatin1Char('\n')).toStdString();
        const rpc::DataSet saved = Rows(QStringLiteral("ss_sale a"), QString(), QStringLiteral("saleid asc"));
        // Comparing with the earlier count keeps the check independent of the bills the server
        // already held. It grows by 3 for the first sample and by 1 for the second.
        EXPECT_EQ(saved.recordCount(), bills + s.successes.size());
        // The last bill's lines are all there, computed.
        const int saleId = saved.value(saved.recordCount() - 1, QStringLiteral("saleid")).toInt();
        // Bills were fetched by ascending saleid, so the last record is the newest one, whose
        // lines are read here.
        const rpc::DataSet lines = Rows(QStringLiteral("ss_saledetail a"), QStringLiteral("saleid=%1").arg(saleId),
                                        QStringLiteral("printno asc"));
        EXPECT_EQ(lines.recordCount(), s.lastBillLines);
        // The line count alone would pass with empty amounts, so each line must also have an
        // amount above zero.
        for (int i = 0; i < lines.recordCount(); ++i)
            EXPECT_GT(lines.value(i, QStringLiteral("amt")).toDouble(), 0) << i;
    }
}

TEST_F(TemplateSamplesTest, TheCustomerSampleImportsCleanly)
{
    const excel::SheetTable sheet = Sample(QStringLiteral("客户资料导入模板.xls"));
    const ImportOutcome out = ImportCustomerRows(sheet, AutoMapping(ImportKind::Customers, sheet.columns), ImportKind::Customers);
    // Three customers in sheet rows 2 to 4, since the heading takes row 1.
    EXPECT_EQ(out.successes, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                          QStringLiteral("导入成功！行(4)")}));
    EXPECT_TRUE(out.errors.isEmpty()) << out.errors.join(QLatin1Char('\n')).toStdString();
    // One customer is read back to show that values arrive in their fields, not just that the rows
    // were accepted.
    const rpc::DataSet c = Rows(QStringLiteral("aa_company a"), QStringLiteral("tablecode='KH9003'"), QStringLiteral("companyid asc"));
    ASSERT_EQ(c.recordCount(), 1);
    EXPECT_DOUBLE_EQ(c.number(QStringLiteral("s_price1")), 4.6);
    // The first ten characters are the date part, so a time behind it would not matter.
    EXPECT_EQ(c.text(QStringLiteral("nextdate")).left(10), QStringLiteral("2027-01-05"));
}

} // namespace
