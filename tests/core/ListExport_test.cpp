/*
 * Checks the list export from its single text rules up to the files it leaves on disk. The plain
 * tests pass small inputs, often the list from Customers(), to one rule at a time: column names,
 * widths, row choice, sheet split, CSV quoting and file names. The ListExportFiles tests run the
 * whole ExportList in a temporary folder and read the result back, a workbook by unzipping it and
 * searching its XML as plain text, a CSV file byte for byte. They share the global Session(),
 * whose AppDir points at the temporary folder while a test runs.
 */
#include "core/ListExport.h"
#include "core/SessionState.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// One member of an .xlsx package, "" when it is missing.
QString ZipMember(const QString &path, const char *member)
{
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return QString();
    QByteArray data;
    // A missing member skips only the reading, so the archive is still closed and the result stays
    // empty.
    if (zip_file_t *file = zip_fopen(archive, member, 0)) {
        char buffer[4096];
        // The count is signed because zip_fread returns -1 on an error and 0 at the end; both stop
        // the loop, so a failed read yields the bytes gathered so far.
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return QString::fromUtf8(data);
}

QStringList SheetNames(const QString &path)
{
    QStringList names;
    // Matches only when name is the first attribute; the enclosing sheets element does not match,
    // since no blank follows "<sheet" there.
    const QRegularExpression sheet(QStringLiteral("<sheet name=\"([^\"]*)\""));
    for (const auto &m : sheet.globalMatch(ZipMember(path, "xl/workbook.xml")))
        names << m.captured(1);
    return names;
}

int RowCount(const QString &path, int sheet)
{
    // The byte array behind constData() is a temporary that lives until the whole statement ends,
    // long enough for the call.
    const QString xml = ZipMember(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet).toUtf8().constData());
    // The blank after "row" limits the match to row elements that carry attributes. The header row
    // is counted too, and a sheet that is not there gives 0.
    return int(xml.count(QStringLiteral("<row ")));
}

ListSnapshot::Row Row(const QStringList &cells, bool checked = false)
{
    return {cells, checked};
}

// A list of three configured columns; the rows carry a hidden key behind them.
ListSnapshot Customers()
{
    ListSnapshot list;
    list.hasCheckBoxes = true;
    list.columns = {{QStringLiteral("ID"), 50}, {QStringLiteral("客户编号"), 120}, {QStringLiteral("金额"), 80}};
    // Each row has four cells for three columns. The second holds a line break, the third
    // formula-like text both in a text column and in an ordinary one.
    list.rows = {
        Row({QStringLiteral("1"), QStringLiteral("000123"), QStringLiteral("12.50"), QStringLiteral("key-1")}),
        Row({QStringLiteral("2"), QStringLiteral("第一行\r\n第二行"), QStringLiteral("-3"), QStringLiteral("key-2")}),
        Row({QStringLiteral("3"), QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("@SUM(1)"), QStringLiteral("key-3")}),
    };
    return list;
}

TEST(ListExport, ExcelColumnNames)
{
    // The letters count in base 26 without a zero digit: 702 is 26 * 26 + 26, hence ZZ, and 703 is
    // 676 + 26 + 1, hence AAA. 0 has no name.
    const struct {
        int n;
        const char *name;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(ExcelColumnName(c.n), QString::fromLatin1(c.name)) << c.n;
}

TEST(ListExport, TextColumnsAreKnownByTheirCaptions)
{
    // The kind of a column follows from its caption alone. It matters for values such as "000123",
    // which would lose their zeros as numbers. An empty caption is not a text column.
    const struct {
        const char *caption;
        bool text;
    } cases[] = {
        {"客户编号", true}, {"房号", true},   {"客户名称", true}, {"条码", true},     {"规格", true},
        {"单号", true},     {"身份证号", true}, {"证件号码", true}, {"手机号码", true}, {"工号", true},
        {"型号", true},     {"描述", true},   {"属性", true},     {"联系电话", true}, {"金额", false},
        {"日期", false},    {"ID", false},    {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsTextColumn(QString::fromUtf8(c.caption)), c.text) << c.caption;
}

TEST(ListExport, ColumnWidthIsPixelsByTenPlusFour)
{
    EXPECT_EQ(ExcelColumnWidth(0), 4);
    // The division drops the fraction: 99 / 10 is 9, plus 4 makes 13.
    EXPECT_EQ(ExcelColumnWidth(99), 13);
    EXPECT_EQ(ExcelColumnWidth(120), 16);
}

TEST(ListExport, HeaderAndRowCells)
{
    const ListSnapshot list = Customers();
    EXPECT_EQ(ExportHeaderCells(list), (QStringList{"[ID]", "客户编号", "金额"}));
    // Only as many cells as columns: the hidden key stays behind.
    EXPECT_EQ(ExportRowCells(list, 0), (QStringList{"1", "000123", "12.50"}));
    // Carriage return and line feed each turn into a blank, so one Windows line break leaves two.
    EXPECT_EQ(ExportRowCells(list, 1), (QStringList{"2", "第一行  第二行", "-3"}));

    // A row with fewer cells than columns is filled up with empty cells, so every column keeps its
    // place.
    ListSnapshot shortRow = list;
    shortRow.rows[0].cells = QStringList{QStringLiteral("9")};
    EXPECT_EQ(ExportRowCells(shortRow, 0), (QStringList{"9", "", ""}));

    // Only the exact caption "ID" gets the brackets; a longer caption that starts with it stays as
    // it is.
    ListSnapshot notId = list;
    notId.columns[0].caption = QStringLiteral("IDs");
    EXPECT_EQ(ExportHeaderCells(notId)[0], QStringLiteral("IDs"));
}

TEST(ListExport, CheckedRowsOrAllRows)
{
    // With no row checked all rows go out, and as soon as one is checked only the checked ones do.
    // Without check boxes the flags are ignored, even though rows 0 and 2 still have theirs set in
    // the last step.
    ListSnapshot list = Customers();
    EXPECT_EQ(ExportedRows(list), (QVector<int>{0, 1, 2}));
    list.rows[0].checked = true;
    list.rows[2].checked = true;
    EXPECT_EQ(ExportedRows(list), (QVector<int>{0, 2}));
    list.hasCheckBoxes = false;
    EXPECT_EQ(ExportedRows(list), (QVector<int>{0, 1, 2}));
}

TEST(ListExport, SheetBlocksLeaveRoomForTheHeader)
{
    // The limit per sheet includes the header row, so a limit of 3 leaves two data rows and five
    // rows split into 2, 2 and 1. No rows give no block at all.
    const struct {
        int rows;
        int perSheet;
        QVector<int> counts;
    } cases[] = {
        {65535, 65536, {65535}},
        {65536, 65536, {65535, 1}},
        {1, 65536, {1}},
        {0, 65536, {}},
        {5, 3, {2, 2, 1}},
        {1048575, kRowsPerSheet, {1048575}},
        {1048576, kRowsPerSheet, {1048575, 1}},
    };
    for (const auto &c : cases) {
        const QVector<SheetBlock> blocks = SheetBlocks(c.rows, c.perSheet);
        QVector<int> counts;
        // Holds the row at which the next block must begin, so a gap or an overlap between blocks
        // fails even when the counts are right.
        int next = 0;
        for (const SheetBlock &b : blocks) {
            EXPECT_EQ(b.first, next);
            next += b.count;
            counts << b.count;
        }
        EXPECT_EQ(counts, c.counts) << c.rows << " / " << c.perSheet;
    }
}

TEST(ListExport, CsvCellsAreQuotedAndNeverFormulas)
{
    // Inner quotes are doubled, and an apostrophe goes in front of text starting with =, +, -, @
    // or a tab, which a spreadsheet could read as a formula. A plain negative number such as
    // -12.50 keeps its form, while -A1 does not.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a,b", "\"a,b\""},
        {"two\r\nlines", "\"two  lines\""},
        {"=1+2", "\"'=1+2\""},
        {"+SUM(A1)", "\"'+SUM(A1)\""},
        {"-A1", "\"'-A1\""},
        {"@cmd", "\"'@cmd\""},
        {"\t=1", "\"'\t=1\""},
        {"-12.50", "\"-12.50\""},
        {"", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvCell(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Header cells get the apostrophe too, but no quotes around them.
    EXPECT_EQ(CsvHeaderCell(QStringLiteral("=金额")), QStringLiteral("'=金额"));
}

TEST(ListExport, CsvLinesEndEveryCellWithTheSeparator)
{
    ListSnapshot list = Customers();
    // One checked row leaves one data line after the header.
    list.rows[1].checked = true;
    EXPECT_EQ(CsvLines(list), (QStringList{"[ID],客户编号,金额,", "\"2\",\"第一行  第二行\",\"-3\","}));
}

TEST(ListExport, NextFreeFileNameCountsUp)
{
    QTemporaryDir dir;
    const QString stem = QStringLiteral("导出数据");
    EXPECT_EQ(NextFreeFileName(dir.path(), stem, QStringLiteral(".csv")), dir.path() + QStringLiteral("/导出数据.csv"));
    // The files only have to exist, so they stay empty. With the bare name and number 1 taken, 2
    // is the next free one; the first number tried after the bare name is 1.
    for (const char *name : {"/导出数据.csv", "/导出数据1.csv"}) {
        QFile f(dir.path() + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(NextFreeFileName(dir.path(), stem, QStringLiteral(".csv")), dir.path() + QStringLiteral("/导出数据2.csv"));
}

class ListExportFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Session() outlives the test, so the old folder is kept here and put back in TearDown for
        // the tests that follow.
        savedAppDir = Session().AppDir;
        Session().AppDir = dir.path();
    }
    void TearDown() override { Session().AppDir = savedAppDir; }

    QTemporaryDir dir;
    QString savedAppDir;
};

TEST_F(ListExportFiles, WorkbookHoldsSheetsHeaderAndTextCells)
{
    ListSnapshot list = Customers();
    int started = 0;
    int steps = 0;
    int finished = 0;
    QStringList texts;
    // The callbacks only record what they are given, so the checks below can compare the number
    // and order of the calls.
    ExportProgress progress{[&](int maximum) { started = maximum; }, [&] { ++steps; },
                            [&](const QString &t) { texts << t; }, [&] { ++finished; }};

    // Three rows, two per sheet beside the header: two sheets.
    const ExportOutcome outcome = ExportList(list, dir.path(), progress, 3);
    ASSERT_EQ(outcome.kind, ExportOutcome::Workbook) << outcome.error.toStdString();
    EXPECT_EQ(outcome.path, dir.path() + QStringLiteral("/Export/导出数据.xlsx"));
    EXPECT_EQ(SheetNames(outcome.path), (QStringList{"数据表1", "数据表2"}));
    // The header is repeated on each sheet: 1 + 2 rows on the first, 1 + 1 on the second.
    EXPECT_EQ(RowCount(outcome.path, 1), 3);
    EXPECT_EQ(RowCount(outcome.path, 2), 2);
    // Progress counts data rows only, so neither the two headers nor the second sheet add a step.
    EXPECT_EQ(started, 3);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(texts, (QStringList{"正在处理Excel，请稍候......", "正在处理数据，请稍候......"}));

    // Text cells are kept in the shared strings member. The search for HYPERLINK stops before the
    // quote, which XML may write as an entity.
    const QString strings = ZipMember(outcome.path, "xl/sharedStrings.xml");
    for (const char *text : {"[ID]", "客户编号", "000123", "第一行  第二行", "=HYPERLINK(", "@SUM(1)"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(strings.contains(QStringLiteral("key-1")));
    // Numbers of ordinary columns are numbers; nothing is a formula.
    const QString sheet1 = ZipMember(outcome.path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet1.contains(QStringLiteral("<v>12.5</v>")));
    EXPECT_FALSE(sheet1.contains(QStringLiteral("<f>")));
    // Column widths: 50 / 10 + 4, 120 / 10 + 4.
    EXPECT_TRUE(sheet1.contains(QStringLiteral("width=\"9.7109375\"")));
    // The stored width is the computed one plus 0.7109375, so 16 is found as 16.7109375.
    EXPECT_TRUE(sheet1.contains(QStringLiteral("width=\"16.7109375\"")));
    // The header style has the grey fill, the text columns "@".
    const QString styles = ZipMember(outcome.path, "xl/styles.xml");
    EXPECT_TRUE(styles.contains(QStringLiteral("FF808080")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"@\"")));

    // A second export does not overwrite the first.
    EXPECT_EQ(ExportList(list, dir.path()).path, dir.path() + QStringLiteral("/Export/导出数据1.xlsx"));
}

TEST_F(ListExportFiles, EmptyListWritesNothing)
{
    ListSnapshot list = Customers();
    list.rows.clear();
    EXPECT_EQ(ExportList(list, dir.path()).kind, ExportOutcome::Nothing);
    // Not even the export folder may be left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ListExportFiles, CsvStandsInWhenTheWorkbookFails)
{
    // A file where the export folder should be.
    QFile blocker(dir.path() + QStringLiteral("/Export"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The plain CSV name is taken as well, so the fallback must count up to 1. It is written
    // beside the blocked folder, not inside it.
    QFile existing(dir.path() + QStringLiteral("/导出数据.csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    ListSnapshot list = Customers();
    const ExportOutcome outcome = ExportList(list, dir.path());
    ASSERT_EQ(outcome.kind, ExportOutcome::Csv);
    EXPECT_EQ(outcome.path, dir.path() + QStringLiteral("/导出数据1.csv"));
    // The error is filled although a file was written: it tells why the workbook failed.
    EXPECT_FALSE(outcome.error.isEmpty());

    QFile csv(outcome.path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The three bytes of the UTF-8 byte order mark are cut off first. Each line ends with CR LF,
    // the last one included.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
              QStringLiteral("[ID],客户编号,金额,\r\n\"1\",\"000123\",\"12.50\",\r\n\"2\",\"第一行  第二行\",\"-3\",\r\n"
                             "\"3\",\"'=HYPERLINK(\"\"x\"\")\",\"'@SUM(1)\",\r\n"));

    // The failure of the workbook is in the day's log.
    const QStringList logs = QDir(dir.path() + QStringLiteral("/ErrorLog")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(dir.path() + QStringLiteral("/ErrorLog/") + logs[0]);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log is read as UTF-16 after its first two bytes, the place of the byte order mark; the
    // size is halved because fromUtf16 counts 16-bit units.
    const QByteArray raw = log.readAll().mid(2);
    const QString entry = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
    EXPECT_TRUE(entry.contains(QStringLiteral("\t错误代码：90000\t错误信息："))) << entry.toStdString();
}

} // namespace
