/*
 * Checks that WorkbookReader turns .xls and .xlsx workbooks into tables of strings, and that it
 * reports a reason when it refuses one. Except for one .xls fixture kept in the source tree, the
 * workbooks are written into a temporary directory, closed so that the bytes are on disk, and read
 * back by sheet name. The first sheet row becomes the columns and the later rows the records, so
 * record i is sheet row i + 1 counted from zero. One shared table of cell kinds supplies both the
 * written .xlsx cells and the expected texts for both formats. The functions that classify number
 * formats and print serial dates are also tested directly, without a workbook.
 */
#include "BuildInfo.h"
#include "XlsFile.h"
#include "XlsxFile.h"
#include "platform/excel/CellTexts.h"
#include "platform/excel/WorkbookReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using excel::SheetTable;
using excel::WorkbookReader;
using xlstest::Row;
using xlstest::Sheet;
using xlstest::XlsFile;
using xlstest::XlsxFile;

namespace {

// Wraps a UTF-8 literal as a text cell value, so that rows can mix texts, numbers and null
// variants, the last standing for cells without a value.
QVariant T(const char *text) { return QString::fromUtf8(text); }

// googletest builds a new fixture object for each test, so tests get separate directories and can
// reuse file names without meeting each other's workbooks.
class WorkbookReaderTest : public ::testing::Test
{
protected:
    // Writes the sheets as an .xls file whatever the extension in name says, and returns the full
    // path to hand to the reader.
    QString file(const QString &name, const std::vector<Sheet> &sheets)
    {
        const QString path = QDir(dir.path()).filePath(name);
        XlsFile::write(path, sheets);
        return path;
    }
    // Deletes the directory and the workbooks in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(WorkbookReaderTest, ListsTheSheetsInWorkbookOrder)
{
    // The middle sheet has no rows and the last has a blank in its name: both must still be
    // listed, each in its place.
    const QString path = file(QStringLiteral("a.xls"), {{QStringLiteral("收据"), {{T("户号")}}},
                                                        {QStringLiteral("Sheet2"), {}},
                                                        {QStringLiteral("客户 资料"), {{T("x")}}}});
    const auto names = WorkbookReader::sheetNames(path);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{QStringLiteral("收据"), QStringLiteral("Sheet2"), QStringLiteral("客户 资料")}));
}

TEST_F(WorkbookReaderTest, ReadsHeaderAndCellsAsTheSheetShowsThem)
{
    // The first sheet has the same named headers but no records, so reading it instead of "two"
    // would fail the record count. In "two" the third header is a null variant.
    const QString path = file(QStringLiteral("b.xls"),
                              {{QStringLiteral("one"), {{T("*客户户号"), T("户名"), T(""), T("单价")}}},
                               {QStringLiteral("two"),
                                {{T("*客户户号"), T("户名"), QVariant(), T("单价")},
                                 {T("0001"), T(" 张三\t"), 7, 3.5},
                                 {QVariant(), T("李四"), QVariant(), 100.0},
                                 {T("0003"), QVariant(), -2, 0.1 + 0.2}}}});
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("two"));
    ASSERT_TRUE(table);
    // A header without a name gets the provider's "F" + column number.
    EXPECT_EQ(table->columns,
              (QStringList{QStringLiteral("*客户户号"), QStringLiteral("户名"), QStringLiteral("F3"), QStringLiteral("单价")}));
    ASSERT_EQ(table->recordCount(), 3);
    // Texts keep their leading blank and trailing tab, and whole numbers lose the decimal point:
    // 100.0 reads as "100". The sum 0.1 + 0.2 is 0.30000000000000004 as a double and must still
    // read as "0.3".
    EXPECT_EQ(table->rows[0], (QStringList{QStringLiteral("0001"), QStringLiteral(" 张三\t"), QStringLiteral("7"), QStringLiteral("3.5")}));
    EXPECT_EQ(table->rows[1], (QStringList{QString(), QStringLiteral("李四"), QString(), QStringLiteral("100")}));
    EXPECT_EQ(table->rows[2], (QStringList{QStringLiteral("0003"), QString(), QStringLiteral("-2"), QStringLiteral("0.3")}));
    EXPECT_EQ(table->text(1, QStringLiteral("户名")), QStringLiteral("李四"));
    // Lookups throw rather than return an empty text, which would look like an empty cell. With
    // three records the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_THROW(table->text(0, QStringLiteral("地址")), std::out_of_range);
    EXPECT_THROW(table->text(3, QStringLiteral("户名")), std::out_of_range);
}

TEST_F(WorkbookReaderTest, EqualHeadersFindTheFirstColumn)
{
    // With two columns named "a", lookup by name reaches only the first. The second value, "2", is
    // still in rows but has to be fetched by position.
    const QString path = file(QStringLiteral("c.xls"), {{QStringLiteral("s"), {{T("a"), T("a")}, {T("1"), T("2")}}}});
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("s"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->text(0, QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(WorkbookReaderTest, RefusesWhatIsNoWorkbookAndUnknownSheets)
{
    QString error;
    // Only the extension suggests a workbook here; there is no such file, and the call must return
    // no value and fill in the error.
    EXPECT_FALSE(WorkbookReader::sheetNames(QDir(dir.path()).filePath(QStringLiteral("missing.xls")), &error));
    EXPECT_FALSE(error.isEmpty());

    const QString text = QDir(dir.path()).filePath(QStringLiteral("text.xls"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("户号,户名\n0001,张三\n");
    // Closing flushes the buffered text, so the reader meets the full content and not an empty
    // file.
    f.close();
    // Emptied before the next call, or the message left by the previous failure would satisfy the
    // check below.
    error.clear();
    EXPECT_FALSE(WorkbookReader::sheetNames(text, &error));
    EXPECT_FALSE(error.isEmpty());
    // Called without an error pointer: the failure must still come back as an empty result.
    EXPECT_FALSE(WorkbookReader::readSheet(text, QStringLiteral("Sheet1")));

    const QString path = file(QStringLiteral("d.xls"), {{QStringLiteral("s"), {{T("a")}}}});
    error.clear();
    // This workbook is valid and holds only "s", so the failure can come only from the sheet name.
    EXPECT_FALSE(WorkbookReader::readSheet(path, QStringLiteral("t"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WorkbookReaderTest, AnEmptySheetHasNoColumnsAndNoRecords)
{
    const QString path = file(QStringLiteral("e.xls"), {{QStringLiteral("empty"), {}}});
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("empty"));
    // An empty sheet is a success with an empty table, unlike an unknown sheet, which gives no
    // table at all.
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->columns.isEmpty());
    EXPECT_EQ(table->recordCount(), 0);
}

} // namespace

namespace {

// The table of cell kinds: what is written (a date or time as its serial
// with the number format), and the text both readers give. The .xls side
// is tests/platform/excel/data/cell_kinds.xls, written by python3-xlwt
// (scripts/gen_reader_fixture.py, the same rows in the same order); the
// .xlsx side is written here through libxlsxwriter.
struct CellKind {
    // Written to the first column as the row's label, and shown in the trace when a check on that
    // row fails.
    const char *kind;
    // A null variant stands for a cell without a value; dates and times are plain doubles here and
    // become dates only through the format.
    QVariant value;
    // Null means that no format is created for the cell.
    const char *format;
    // The expected text in UTF-8; an empty string is expected for the empty cell.
    const char *text;
};

// Gives the days since 1899-12-30 plus the elapsed part of the day: 2017-10-16 is 43024, and 08:30
// adds 8.5 / 24, about 0.354. Counting from that day matches Excel's 1900 date system only from
// 1900-03-01 on, since Excel also counts a 29 February 1900 that never existed.
double Serial(const QDateTime &t)
{
    return QDate(1899, 12, 30).daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Rows are compared by position, so a row added, removed or moved here needs the same change in
// the .xls fixture, or its checks fail from that row on.
const std::vector<CellKind> &CellKinds()
{
    // Midnight, so that Serial(day) is a whole number and the pure date rows carry no time of day.
    static const QDateTime day(QDate(2017, 10, 16), QTime(0, 0));
    static const double time = 8.5 / 24;
    // The format decides only whether a number is a date, a time or a plain number, not how it is
    // spelled. "m月d日" still yields the year, "h:mm" still yields the 15 seconds, and "0%" leaves
    // 0.35 as it is. An elapsed time counts hours past a day: 1.5 days is 36:00:00. 43024.5 under
    // "General" stays a number although it could be a serial date.
    static const std::vector<CellKind> kinds{
        {"text", T("户号 A-1"), nullptr, "户号 A-1"},
        {"text with blanks", T(" 张三\t"), nullptr, " 张三\t"},
        {"text again", T("户号 A-1"), nullptr, "户号 A-1"},
        {"integer", 42, nullptr, "42"},
        {"decimal", 3.5, nullptr, "3.5"},
        {"negative", -0.5, nullptr, "-0.5"},
        {"large", 12345678901234.0, nullptr, "12345678901234"},
        {"small", 1e-7, nullptr, "1e-07"},
        {"sum", 0.1 + 0.2, nullptr, "0.3"},
        {"true", true, nullptr, "1"},
        {"false", false, nullptr, "0"},
        {"date iso", Serial(day), "yyyy-mm-dd", "2017-10-16"},
        {"date built-in", Serial(day), "m/d/yy", "2017-10-16"},
        {"date chinese", Serial(day), "yyyy\"年\"m\"月\"d\"日\"", "2017-10-16"},
        {"date locale", Serial(day), "[$-804]yyyy年m月d日", "2017-10-16"},
        {"month day", Serial(day), "m月d日", "2017-10-16"},
        {"date time", Serial(day) + time, "yyyy-mm-dd hh:mm:ss", "2017-10-16 08:30:00"},
        {"date time slashes", Serial(day.addSecs(8 * 3600 + 30 * 60 + 15)), "yyyy/m/d h:mm", "2017-10-16 08:30:15"},
        {"time", time, "h:mm:ss", "08:30:00"},
        {"time short", time, "hh:mm", "08:30:00"},
        {"elapsed", 1.5, "[h]:mm:ss", "36:00:00"},
        {"fixed decimals", 3.5, "0.00", "3.5"},
        {"percent", 0.35, "0%", "0.35"},
        {"general serial", 43024.5, "General", "43024.5"},
        {"empty", QVariant(), nullptr, ""},
    };
    return kinds;
}

// The table's sheet as .xlsx, with the sheets around it of the .xls fixture.
void WriteCellKindsXlsx(const QString &path, bool constantMemory)
{
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter stores texts inline in the cells instead of in the
    // shared string table, so the flag makes the reader take its other path for texts.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    // A fatal assertion returns only from this helper, so the caller has to check for failures
    // before it goes on to read the file.
    ASSERT_TRUE(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "种类");
    worksheet_write_string(sheet, 0, 0, "种类", nullptr);
    worksheet_write_string(sheet, 0, 1, "值", nullptr);
    worksheet_write_string(sheet, 0, 2, "旁", nullptr);
    // Row 0 holds the headers, so the kind at index i lands in sheet row i + 1 and is read back as
    // record i.
    lxw_row_t row = 1;
    for (const CellKind &k : CellKinds()) {
        worksheet_write_string(sheet, row, 0, k.kind, nullptr);
        lxw_format *format = nullptr;
        if (k.format) {
            // The workbook owns its formats and frees them on closing, so nothing is released
            // here.
            format = workbook_add_format(book);
            format_set_num_format(format, k.format);
        }
        XlsxFile::writeCell(sheet, row, 1, k.value, format);
        ++row;
    }
    // Row by row: in constant-memory mode a row is final once the next begins.
    worksheet_write_string(sheet, row, 0, "merged", nullptr);
    // Merges columns 1 and 2 over two rows. These two rows are the extra records that the reading
    // test adds to the number of kinds.
    worksheet_merge_range(sheet, row, 1, row + 1, 2, "合并", nullptr);
    worksheet_write_string(sheet, row + 1, 0, "merged below", nullptr);
    workbook_add_worksheet(book, "Sheet2");
    worksheet_write_string(workbook_add_worksheet(book, "客户 资料"), 0, 0, "x", nullptr);
    // The file is put together only here, and the call also frees the book with its sheets and
    // formats, so none of them may be used afterwards.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// Builds the path from the source directory recorded in the build, so the test finds its data
// whatever directory it is run from.
QString Fixture(const char *name)
{
    return QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/tests/platform/excel/data/") + QLatin1String(name);
}

// Adds the format name as a parameter to the workbook fixture, so that the .xlsx variants can
// write into its temporary directory.
class CellKindsTest : public WorkbookReaderTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(CellKindsTest, EveryKindReadsAsTheSameText)
{
    QString path;
    // Held as a std::string so that the comparisons below look at the characters; comparing the
    // const char * parameter would compare addresses.
    const std::string format = GetParam();
    if (format == "xls") {
        path = Fixture("cell_kinds.xls");
    } else {
        path = QDir(dir.path()).filePath(QStringLiteral("kinds.xlsx"));
        // Without this wrapper a failed assertion in the helper would not stop the test, which
        // would go on to read a missing or partial file.
        ASSERT_NO_FATAL_FAILURE(WriteCellKindsXlsx(path, format == "xlsx inline"));
    }
    const auto names = WorkbookReader::sheetNames(path);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{QStringLiteral("种类"), QStringLiteral("Sheet2"), QStringLiteral("客户 资料")}));
    QString error;
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("种类"), &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->columns, (QStringList{QStringLiteral("种类"), QStringLiteral("值"), QStringLiteral("旁")}));
    const auto &kinds = CellKinds();
    // Two more than the kinds, for the merged rows. The "empty" kind still counts as a record,
    // since its label fills the first column.
    ASSERT_EQ(table->recordCount(), int(kinds.size()) + 2);
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Adds the kind's label to any failure in this pass, as the checks alone would not say
        // which row went wrong.
        SCOPED_TRACE(kinds[i].kind);
        EXPECT_EQ(table->rows[i].at(0), QString::fromUtf8(kinds[i].kind));
        EXPECT_EQ(table->rows[i].at(1), QString::fromUtf8(kinds[i].text));
        // The third column has a header but no cell in these rows: records are filled up to the
        // header width with empty texts.
        EXPECT_EQ(table->rows[i].at(2), QString());
    }
    // A merged range holds its text in its first cell only.
    const QStringList merged = table->rows[kinds.size()];
    const QStringList below = table->rows[kinds.size() + 1];
    EXPECT_EQ(merged, (QStringList{QStringLiteral("merged"), QStringLiteral("合并"), QString()}));
    EXPECT_EQ(below, (QStringList{QStringLiteral("merged below"), QString(), QString()}));
}

INSTANTIATE_TEST_SUITE_P(Formats, CellKindsTest, ::testing::Values("xls", "xlsx", "xlsx inline"),
                         [](const auto &info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so "xlsx inline" becomes "xlsx_inline".
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(WorkbookReaderTest, XlsxFormulasReadByTheirCachedValues)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("f.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "s");
    worksheet_write_string(sheet, 0, 0, "单价", nullptr);
    worksheet_write_string(sheet, 0, 1, "名称", nullptr);
    // libxlsxwriter does not calculate formulas; it stores the result passed as the last argument,
    // and that stored value is what the reader must return.
    worksheet_write_formula_num(sheet, 1, 0, "=1+2.5", nullptr, 3.5);
    worksheet_write_formula_str(sheet, 1, 1, "=\"水\"&\"费\"", nullptr, "水费");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    // The cached 43024 is a bare number, so the cell's date format has to apply to formula results
    // too for it to read as 2017-10-16. Nothing is written beside it, hence the empty second text.
    worksheet_write_formula_num(sheet, 2, 0, "=DATE(2017,10,16)", date, 43024);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("s"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->recordCount(), 2);
    EXPECT_EQ(table->rows[0], (QStringList{QStringLiteral("3.5"), QStringLiteral("水费")}));
    EXPECT_EQ(table->rows[1], (QStringList{QStringLiteral("2017-10-16"), QString()}));
}

TEST_F(WorkbookReaderTest, TheFirstBytesAndNotTheNameTellTheFormat)
{
    const std::vector<Sheet> sheets{{QStringLiteral("s"), {{T("户号")}, {T("0001")}}}};
    // Each file carries the other format's extension, so a reader that chose its parser by name
    // would fail on both.
    const QString xlsxAsXls = QDir(dir.path()).filePath(QStringLiteral("renamed.xls"));
    XlsxFile::write(xlsxAsXls, sheets);
    const QString xlsAsXlsx = QDir(dir.path()).filePath(QStringLiteral("renamed.xlsx"));
    XlsFile::write(xlsAsXlsx, sheets);
    for (const QString &path : {xlsxAsXls, xlsAsXlsx}) {
        SCOPED_TRACE(path.toStdString());
        const auto table = WorkbookReader::readSheet(path, QStringLiteral("s"));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->text(0, QStringLiteral("户号")), QStringLiteral("0001"));
    }
    // A ZIP that is no workbook is refused with a reason.
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("other.xlsx"));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These are the four bytes that open a ZIP entry, followed by zeros: enough to be taken for a
    // ZIP by its start, but with no archive behind it. The length is passed explicitly to the
    // first QByteArray.
    f.write(QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'));
    f.close();
    QString error;
    EXPECT_FALSE(WorkbookReader::sheetNames(zip, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WorkbookReaderTest, FormattedBlankRowsBelowTheDataAreNoRecords)
{
    // Rows of blanks and formatted empty cells after the data, one blank row inside it.
    std::vector<xlstest::Row> rows{{T("户号"), T("户名")}, {T("1"), T("甲")}, {QVariant(), T(" ")}, {T("3"), T("丙")}};
    // Adds sheet rows 4 to 6, whose cells hold only a blank or a tab.
    for (int i = 0; i < 3; ++i)
        rows.push_back({T(" "), T("\t")});
    const QString xls = file(QStringLiteral("blank.xls"), {{QStringLiteral("s"), rows}});
    const QString xlsx = QDir(dir.path()).filePath(QStringLiteral("blank.xlsx"));
    {
        lxw_workbook *book = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "s");
        // libxlsxwriter skips a blank cell that has no format, so the border is what makes the
        // empty cells below exist in the file.
        lxw_format *border = workbook_add_format(book);
        format_set_border(border, LXW_BORDER_THIN);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                XlsxFile::writeCell(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c]);
        // Rows 7 to 19 follow directly on the whitespace rows, giving 16 rows without data at the
        // end of the .xlsx sheet.
        for (lxw_row_t r = 7; r < 20; ++r)
            worksheet_write_blank(sheet, r, 0, border);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    for (const QString &path : {xls, xlsx}) {
        SCOPED_TRACE(path.toStdString());
        const auto table = WorkbookReader::readSheet(path, QStringLiteral("s"));
        ASSERT_TRUE(table);
        // Of the rows below the header, only the trailing blank ones are dropped. The blank row
        // between 甲 and 丙 stays as record 1, with its single blank kept, so 丙 is still record 2.
        ASSERT_EQ(table->recordCount(), 3);
        EXPECT_EQ(table->rows[1], (QStringList{QString(), QStringLiteral(" ")}));
        EXPECT_EQ(table->text(2, QStringLiteral("户名")), QStringLiteral("丙"));
    }
}

TEST_F(WorkbookReaderTest, ATenThousandRowXlsxSheetReadsWhole)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("big.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "收据");
    for (lxw_col_t c = 0; c < 10; ++c)
        worksheet_write_string(sheet, 0, c, QStringLiteral("列%1").arg(c + 1).toUtf8().constData(), nullptr);
    for (lxw_row_t r = 1; r <= 10000; ++r) {
        // Pads the number to five digits, so row 1 gives "KH00001" and row 10000 gives "KH10000".
        // The temporary byte array lives until the call returns.
        worksheet_write_string(sheet, r, 0, QStringLiteral("KH%1").arg(r, 5, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 1, "水费1", nullptr);
        for (lxw_col_t c = 2; c < 10; ++c)
            worksheet_write_number(sheet, r, c, r * 0.5 + c, nullptr);
    }
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("收据"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->recordCount(), 10000);
    EXPECT_EQ(table->columns.size(), 10);
    EXPECT_EQ(table->text(0, QStringLiteral("列1")), QStringLiteral("KH00001"));
    EXPECT_EQ(table->text(9999, QStringLiteral("列1")), QStringLiteral("KH10000"));
    // Record 9999 is sheet row 10000 and 列3 is column index 2: 10000 * 0.5 + 2 = 5002. Below,
    // record 4 is row 5 and 列10 is index 9: 2.5 + 9 = 11.5.
    EXPECT_EQ(table->text(9999, QStringLiteral("列3")), QStringLiteral("5002"));
    EXPECT_EQ(table->text(4, QStringLiteral("列10")), QStringLiteral("11.5"));
}

TEST(CellTextsTest, FormatCodesTellDatesTimesAndNumbers)
{
    using excel::NumberKind;
    // The hard cases are letters that only look like date parts. A quoted "m" and the d in [Red]
    // must not make a date, while mm means minutes in "mm:ss" and months in "yyyy-mm-dd". Brackets
    // around the hour turn a time into an elapsed one.
    const struct {
        const char *code;
        NumberKind kind;
    } cases[] = {
        {"General", NumberKind::Number},         {"0.00", NumberKind::Number},
        {"#,##0.00\"元\"", NumberKind::Number},   {"0.00\"m\"", NumberKind::Number},
        {"0.00E+00", NumberKind::Number},        {"[Red]0.00;[Blue]-0.00", NumberKind::Number},
        {"yyyy-mm-dd", NumberKind::Date},        {"yyyy\"年\"m\"月\"d\"日\"", NumberKind::Date},
        {"mmm-yy", NumberKind::Date},            {"[$-804]aaaa", NumberKind::Number},
        {"d-mmm", NumberKind::Date},             {"h:mm", NumberKind::Time},
        {"mm:ss", NumberKind::Time},             {"[h]:mm:ss", NumberKind::Elapsed},
        {"h:mm AM/PM", NumberKind::Time},        {"上午/下午h\"时\"mm\"分\"", NumberKind::Time},
        {"yyyy-mm-dd hh:mm:ss", NumberKind::DateTime}, {"m/d/yy h:mm", NumberKind::DateTime},
    };
    for (const auto &c : cases)
        EXPECT_EQ(excel::FormatCodeKind(QString::fromUtf8(c.code)), c.kind) << c.code;
    // The digits of a second a code shows, to which its times are rounded.
    using excel::NumberFormat;
    // Counts the zeros after the seconds and stops at three, so "ss.0000" gives 3. A quoted point
    // does not start a fraction, and the decimals of a plain number such as "0.000" are not
    // counted.
    const struct {
        const char *code;
        NumberFormat format;
    } digits[] = {
        {"hh:mm:ss.000", {NumberKind::Time, 3}},       {"mm:ss.0", {NumberKind::Time, 1}},
        {"[ss].00", {NumberKind::Elapsed, 2}},         {"yyyy-mm-dd hh:mm:ss.00", {NumberKind::DateTime, 2}},
        {"h:mm:ss.0000", {NumberKind::Time, 3}},       {"h:mm:ss\".\"00", {NumberKind::Time, 0}},
        {"h:mm:ss", {NumberKind::Time, 0}},            {"0.000", {NumberKind::Number, 0}},
    };
    for (const auto &c : digits)
        EXPECT_EQ(excel::FormatCodeFormat(QString::fromUtf8(c.code)), c.format) << c.code;
    // Built-in formats are looked up by id, without a code text, and must give the same kinds and
    // second digits as codes do.
    EXPECT_EQ(excel::BuiltInFormat(47), (NumberFormat{NumberKind::Time, 1}));
    EXPECT_EQ(excel::BuiltInFormat(21), (NumberFormat{NumberKind::Time, 0}));
    EXPECT_EQ(excel::BuiltInFormatKind(14), NumberKind::Date);
    EXPECT_EQ(excel::BuiltInFormatKind(22), NumberKind::DateTime);
    EXPECT_EQ(excel::BuiltInFormatKind(21), NumberKind::Time);
    EXPECT_EQ(excel::BuiltInFormatKind(2), NumberKind::Number);
    // The value lies 0.00000001 of a day, under a millisecond, before midnight. Rounding to whole
    // seconds must carry into the date, giving the 17th at 00:00:00 and not the 16th with a 24th
    // hour.
    EXPECT_EQ(excel::SerialDateText(43024.99999999, NumberKind::DateTime, false), QStringLiteral("2017-10-17 00:00:00"));
    EXPECT_EQ(excel::SerialDateText(1, NumberKind::Date, false), QStringLiteral("1900-01-01"));
    // The last argument selects the 1904 date system, in which day 0 is 1904-01-01; without it,
    // day 1 is 1900-01-01.
    EXPECT_EQ(excel::SerialDateText(0, NumberKind::Date, true), QStringLiteral("1904-01-01"));
}

} // namespace

namespace {

// A package written by hand, the way other producers write them: prefixed
// elements ("x:"), rows and cells without their r, inline strings, "d"
// cells, large enough to be read in pieces.
void WritePackage(const QString &path, const QByteArray &sheetXml)
{
    int rc = 0;
    // ZIP_TRUNCATE drops what an existing file holds, which matters because the test below writes
    // the same path twice.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    ASSERT_TRUE(zip);
    // libzip is given pointers, not copies, and reads them when the archive is closed, so the
    // parts' bytes must stay alive until then.
    std::vector<QByteArray> keep;
    auto add = [&](const char *name, const QByteArray &data) {
        keep.push_back(data);
        zip_source_t *src = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // The assertion leaves only the lambda; the failure is still recorded and stops the test
        // through the caller's check.
        ASSERT_GE(zip_file_add(zip, name, src, ZIP_FL_OVERWRITE), 0);
    };
    // Room for more than the five parts added below, so the vector does not reallocate while
    // libzip holds pointers into its arrays.
    keep.reserve(8);
    add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    // This target is absolute, starting with a slash, while the one for the sheet is relative to
    // the xl folder; the reader has to resolve both.
    add("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"/xl/workbook.xml\"/></Relationships>");
    // The sheet entry names only a relationship id. The reader must look up rId1 in the workbook's
    // relationships to find the part with the cells.
    add("xl/workbook.xml",
        "<?xml version=\"1.0\"?><x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
        "<x:sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>");
    add("xl/worksheets/sheet1.xml", sheetXml);
    // Compresses and writes the parts now, while keep still holds their bytes.
    ASSERT_EQ(zip_close(zip), 0);
}

TEST_F(WorkbookReaderTest, PrefixedPackagesWithoutReferencesReadAsOthersDo)
{
    // The first pass numbers the data rows, the second leaves the numbers out. The cells have no
    // reference in either pass, so their columns follow from their order alone.
    for (bool references : {true, false}) {
        SCOPED_TRACE(references);
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:worksheet "
                         "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>";
        // The second header is split into two rich-text runs, 开单 and 日期, which must be joined into
        // the one name 开单日期.
        xml += "<x:row><x:c t=\"inlineStr\"><x:is><x:t>户号</x:t></x:is></x:c><x:c t=\"inlineStr\"><x:is><x:r><x:t>开单</x:t></x:r>"
               "<x:r><x:t>日期</x:t></x:r></x:is></x:c><x:c t=\"inlineStr\"><x:is><x:t>金额</x:t></x:is></x:c></x:row>";
        // r is the sheet row counted from one, with the header in row 1, so rows 2 to 20001 make
        // 20000 records and record i comes from row i + 2.
        for (int r = 2; r <= 20001; ++r) {
            const QByteArray n = QByteArray::number(r);
            xml += (references ? "<x:row r=\"" + n + "\">" : QByteArray("<x:row>")) +
                   "<x:c t=\"inlineStr\"><x:is><x:t>KH" + n + "</x:t></x:is></x:c>"
                   "<x:c t=\"d\"><x:v>2017-10-16T08:30:00</x:v></x:c><x:c><x:v>" + n + ".5</x:v></x:c></x:row>";
        }
        xml += "</x:sheetData></x:worksheet>";
        // Guards the test itself: if the rows were cut down, the sheet could fit into one piece
        // and the joins between pieces would go untested.
        ASSERT_GT(xml.size(), 1024 * 1024);   // read in pieces
        const QString path = QDir(dir.path()).filePath(QStringLiteral("prefixed.xlsx"));
        ASSERT_NO_FATAL_FAILURE(WritePackage(path, xml));
        QString error;
        ASSERT_EQ(WorkbookReader::sheetNames(path, &error), QStringList{QStringLiteral("数据")}) << error.toStdString();
        const auto table = WorkbookReader::readSheet(path, QStringLiteral("数据"), &error);
        ASSERT_TRUE(table) << error.toStdString();
        EXPECT_EQ(table->columns, (QStringList{QStringLiteral("户号"), QStringLiteral("开单日期"), QStringLiteral("金额")}));
        ASSERT_EQ(table->recordCount(), 20000);
        // Samples both ends and the middle, where a row lost or doubled earlier would shift the
        // numbers. Record 4999 must hold KH5001 and 5001.5. The "T" of the ISO date cell reads as
        // a blank.
        for (int record : {0, 4999, 5000, 12345, 19999}) {
            SCOPED_TRACE(record);
            EXPECT_EQ(table->rows[size_t(record)],
                      (QStringList{QStringLiteral("KH%1").arg(record + 2), QStringLiteral("2017-10-16 08:30:00"),
                                   QStringLiteral("%1.5").arg(record + 2)}));
        }
    }
}

} // namespace
