// Workbooks as other writers save them, built here record by record (.xls)
// or part by part (.xlsx): formula results, code pages, encryption, merged
// ranges, dates, cells off the grid and packages that inflate too far.

#include "BiffRecords.h"
#include "XlsxFile.h"
#include "platform/excel/CellTexts.h"
#include "platform/excel/CompoundFile.h"
#include "platform/excel/MemoryBudget.h"
#include "platform/excel/WorkbookReader.h"
#include "platform/excel/XlsxWorkbook.h"
#include "platform/excel/XmlEncoding.h"
#include "platform/excel/ZipPackage.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <zip.h>

using excel::OpenFailure;
using excel::SheetTable;
using excel::Workbook;
using xlstest::XlsFile;

namespace {

using namespace xlstest::biff;

// Builds .xls and .xlsx workbooks byte by byte in a temporary directory, reads them back through
// Workbook and compares the resulting tables or the refusal. For .xls, the record helpers make a
// stream that xls() wraps in a compound file; for .xlsx, Parts lists the package's parts and
// WriteParts zips them. The tests that expect a table mostly read it with first(), while those
// that expect a refusal call open and readSheet themselves, because many faults show only when the
// sheet is read. Some tests near the end work directly on the layers below, such as the memory
// budget, the compound file and the UTF-8 check.
class WorkbookFaultsTest : public ::testing::Test
{
protected:
    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on. Writing to a name already used replaces the file, which the loops over several
    // faults rely on.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    QString xls(const QByteArray &stream, const QString &streamName = QStringLiteral("Workbook"))
    {
        // The counter gives each workbook a new name (w1.xls, w2.xls and so on), so one test can
        // hold several at a time. The stream name is a parameter because the tests store the
        // workbook as Workbook, Book or WORKBOOK.
        return write(QStringLiteral("w%1.xls").arg(++count), XlsFile::compoundFile(stream, streamName));
    }
    // The first sheet of a workbook, failing the test when it does not read.
    SheetTable first(const QString &path)
    {
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        // ADD_FAILURE does not end the calling test, which goes on with an empty table. Callers
        // therefore assert recordCount() before they index into rows.
        if (!book || book->sheetNames().isEmpty()) {
            ADD_FAILURE() << "not opened: " << error.toStdString();
            return {};
        }
        std::optional<SheetTable> t = book->readSheet(book->sheetNames().first(), &error);
        if (!t) {
            ADD_FAILURE() << "not read: " << error.toStdString();
            return {};
        }
        return *t;
    }
    // The directory and everything written to it are removed when the fixture is destroyed, after
    // each test.
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(WorkbookFaultsTest, XlsFormulaCellsReadTheirStoredResults)
{
    // Header row, then one formula per row in column B beside its kind.
    const struct {
        const char *kind;
        // Every case is written for row 0. The loop below moves it to its own row, so a case may
        // consist of several records, such as a formula followed by its string.
        QByteArray records;
        const char *text;
    } cases[] = {
        {"number", Formula(0, 1, F64(123.45)), "123.45"},
        {"whole number", Formula(0, 1, F64(880)), "880"},
        {"date", Formula(0, 1, F64(43024), 1), "2017-10-16"},
        {"text", Formula(0, 1, Special(0)) + String8(QStringLiteral("水费")), "水费"},
        {"text after a shared formula",
         Formula(0, 1, Special(0)) + Rec(0x04BC, QByteArray(10, '\0')) + String8(QStringLiteral("合计")), "合计"},
        {"empty text", Formula(0, 1, Special(3)), ""},
        {"true", Formula(0, 1, Special(1, 1)), "1"},
        {"false", Formula(0, 1, Special(1, 0)), "0"},
        {"error", Formula(0, 1, Special(2, 0x07)), ""},
    };
    QByteArray cells = Label(0, 0, QStringLiteral("种类")) + Label(0, 1, QStringLiteral("金额"));
    int row = 1;
    for (const auto &c : cases) {
        QByteArray r = c.records;
        // Put the case on its own row: the row is the first field of each cell record.
        for (qsizetype at = 0; at + 4 <= r.size();) {
            // A BIFF record starts with a two-byte type and a two-byte data length, both
            // little-endian. The next record lies 4 + len bytes further on.
            const quint16 type = quint16(quint8(r[at]) | quint8(r[at + 1]) << 8);
            const int len = quint8(r[at + 2]) | quint8(r[at + 3]) << 8;
            // Only the FORMULA record carries a row here; the shared formula and string records
            // after it belong to the cell before them and must stay as they are. Setting the low
            // byte of the row is enough for rows 1 to 9.
            if (type == 0x0006)
                r[at + 4] = char(row);
            at += 4 + len;
        }
        cells += Label(row, 0, QString::fromUtf8(c.kind)) + r;
        ++row;
    }
    // XF 0 has number format 0 and XF 1 has format 14, a date. Only the date case asks for XF 1,
    // so 43024 reads as 2017-10-16 while 880 stays a number.
    const QString path = xls(Stream(Xfs({0, 14}), {Sheet8(QStringLiteral("s"), cells)}));
    const SheetTable t = first(path);
    // Row 0 supplies the column names and is not a record, so there is one record for each case
    // and case i lies in rows[i].
    ASSERT_EQ(t.recordCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(t.rows[i].at(0), QString::fromUtf8(cases[i].kind));
        EXPECT_EQ(t.rows[i].at(1), QString::fromUtf8(cases[i].text));
    }
}

TEST_F(WorkbookFaultsTest, XlsCellsOfEveryRecordReadAsTheSheetShowsThem)
{
    // RK numbers (whole, hundredths, doubles), MULRK, booleans and errors,
    // a shared string cut by a CONTINUE record where its characters change width.
    auto rk = [](int row, int col, quint32 v) { return Rec(0x027E, Cell(row, col, 0) + U32(v)); };
    const QString longText = QString(10, QLatin1Char('a')) + QStringLiteral("水费");
    // A shared string table starts with two counts, the uses and the distinct strings. Each string
    // follows as a length in characters, a flag byte for their width and then the characters.
    QByteArray sst = U32(2) + U32(2);
    sst += U16(5) + QByteArray(1, '\0') + QByteArray("hello");
    // The second string: ten narrow characters here, the rest after the cut.
    sst += U16(quint16(longText.size())) + QByteArray(1, '\0') + QByteArray(10, 'a');
    // After the cut the string goes on with a new flag byte, here 1 for two-byte characters. The
    // length of 12 given before the cut counts characters, so ten narrow ones and these two
    // complete it. A reader that took the flag for text, or kept the old width, would garble the
    // end.
    const QByteArray cont = QByteArray(1, '\1') + Wide(QStringLiteral("水费"));
    const QByteArray globals = Xfs({0}) + Rec(0x00FC, sst) + Rec(0x003C, cont);
    QByteArray cells = Label(0, 0, QStringLiteral("a")) + Label(0, 1, QStringLiteral("b")) + Label(0, 2, QStringLiteral("c"));
    // The low two bits of an RK value say how to read the other thirty: bit 1 marks a whole number
    // and bit 0 a division by 100. So -350 with both bits set gives -3.5, while 0x3FF00000 with
    // neither holds the top bits of the double 1.0.
    cells += rk(1, 0, (42u << 2) | 2) + rk(1, 1, (quint32(-350) << 2) | 3) + rk(1, 2, 0x3FF00000);   // 42, -3.5, 1.0
    // MULRK gives the row and the first column once, so the XF field that Cell adds is cut off.
    // Each value then brings its own XF, and the record ends with the last column, 2.
    QByteArray mulrk = Cell(2, 0, 0).left(4);
    for (quint32 v : {(7u << 2) | 2, (8u << 2) | 2, (9u << 2) | 2})
        mulrk += U16(0) + U32(v);
    cells += Rec(0x00BD, mulrk + U16(2));
    cells += BoolErr(3, 0, 1, false) + BoolErr(3, 1, 0, false) + BoolErr(3, 2, 0x2A, true);   // TRUE, FALSE, #N/A
    // The table holds two strings, so index 9 in the last cell points past it. That cell reads as
    // empty and the rest of the sheet is still read.
    cells += Rec(0x00FD, Cell(4, 0, 0) + U32(0)) + Rec(0x00FD, Cell(4, 1, 0) + U32(1)) + Rec(0x00FD, Cell(4, 2, 0) + U32(9));
    const SheetTable t = first(xls(Stream(globals, {Sheet8(QStringLiteral("s"), cells)})));
    ASSERT_EQ(t.recordCount(), 4);
    EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("42"), QStringLiteral("-3.5"), QStringLiteral("1")}));
    EXPECT_EQ(t.rows[1], (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
    EXPECT_EQ(t.rows[2], (QStringList{QStringLiteral("1"), QStringLiteral("0"), QString()}));
    // The long string comes back whole, with its narrow and wide halves joined.
    EXPECT_EQ(t.rows[3], (QStringList{QStringLiteral("hello"), longText, QString()}));
}

TEST_F(WorkbookFaultsTest, Biff5TextsReadInTheirCodePage)
{
    // Mac Roman, GBK and no CODEPAGE record at all (then Windows-1252);
    // rich strings (RSTRING) read like labels; sheet names too.
    const struct {
        const char *what;
        std::optional<int> codePage;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"mac roman", 10000, QByteArray("caf\x8e \x8a", 6), "café ä"},
        {"apple roman", 32768, QByteArray("\x8a", 1), "ä"},
        {"gbk", 936, QByteArray("\xcb\xae\xb7\xd1", 4), "水费"},
        {"windows-1252", 1252, QByteArray("caf\xe9", 4), "café"},
        {"no code page", std::nullopt, QByteArray("caf\xe9", 4), "café"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without a code page the CODEPAGE record is left out altogether, which is not the same as
        // writing a zero. The XF records are written in their shorter BIFF5 form.
        const QByteArray globals = (c.codePage ? Rec(0x0042, U16(quint16(*c.codePage))) : QByteArray()) + Xfs({0}, true);
        const QByteArray cells = Label5(0, 0, "name") + Label5(0, 1, "rich") + Label5(1, 0, c.bytes) + Label5(1, 1, c.bytes, true);
        // The same bytes serve as sheet name, label and rich string, so one expected text checks
        // three places where the code page applies. BIFF5 workbooks keep their stream under the
        // name Book.
        const QString path = xls(Stream(globals, {{c.bytes, cells, 0}}, true), QStringLiteral("Book"));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_EQ(book->sheetNames(), QStringList{QString::fromUtf8(c.text)});
        const SheetTable t = first(path);
        ASSERT_EQ(t.recordCount(), 1);
        EXPECT_EQ(t.rows[0], (QStringList{QString::fromUtf8(c.text), QString::fromUtf8(c.text)}));
    }
}

TEST_F(WorkbookFaultsTest, XlsSheetsAsOtherWritersLayThemOut)
{
    // A stream named WORKBOOK, a chart and a macro sheet among the
    // worksheets, recorded offsets that miss their BOF, an embedded chart
    // inside a sheet, a value stored in the covered cell of a merge.
    const QByteArray chart = XlsFile::bof(0x0020) + Number(0, 0, 99) + Rec(0x000A, {});
    const QByteArray one = Label(0, 0, QStringLiteral("户号")) + Label(0, 1, QStringLiteral("户名")) +
                           Label(0, 2, QStringLiteral("地址")) + Label(1, 0, QStringLiteral("0001")) + chart +
                           Label(1, 1, QStringLiteral("合并")) + Label(1, 2, QStringLiteral("covered")) +
                           Label(2, 1, QStringLiteral("covered too")) + Label(2, 0, QStringLiteral("0002")) +
                           Merged({{1, 2, 1, 2}});
    // Only sheets of type 0 are worksheets; the chart has type 2 and the macro sheet type 1. The
    // chart comes first, so the position in the file and the position among the listed sheets
    // differ.
    const std::vector<XlsSheet> sheets{Sheet8(QStringLiteral("图表"), Number(0, 0, 1), 2), Sheet8(QStringLiteral("收据"), one),
                                       Sheet8(QStringLiteral("宏"), Number(0, 0, 2), 1),
                                       Sheet8(QStringLiteral("Sheet2"), Label(0, 0, QStringLiteral("x")))};
    // With wrongOffsets each sheet's recorded place is 3 bytes past its BOF. The same names and
    // cells must come back in both rounds.
    for (bool wrongOffsets : {false, true}) {
        SCOPED_TRACE(wrongOffsets);
        const QString path = xls(Stream(Xfs({0}), sheets, false, wrongOffsets), QStringLiteral("WORKBOOK"));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_EQ(book->sheetNames(), (QStringList{QStringLiteral("收据"), QStringLiteral("Sheet2")}));
        const auto t = book->readSheet(QStringLiteral("收据"), &error);
        ASSERT_TRUE(t) << error.toStdString();
        ASSERT_EQ(t->recordCount(), 2);
        // The merge covers rows 1 to 2 and columns 1 to 2, counted from 0, and only its first cell
        // keeps its value. So 合并 stays, both covered texts read as empty, and 0001 and 0002 in
        // column 0 are outside the range.
        EXPECT_EQ(t->rows[0], (QStringList{QStringLiteral("0001"), QStringLiteral("合并"), QString()}));
        EXPECT_EQ(t->rows[1], (QStringList{QStringLiteral("0002"), QString(), QString()}));
        const auto two = book->readSheet(QStringLiteral("Sheet2"), &error);
        ASSERT_TRUE(two) << error.toStdString();
        EXPECT_EQ(two->columns, QStringList{QStringLiteral("x")});
        // A sheet left out of the list cannot be read by its name either.
        EXPECT_FALSE(book->readSheet(QStringLiteral("图表"), &error));
    }
}

TEST_F(WorkbookFaultsTest, EncryptedWorkbooksAreRefusedAsPasswordProtected)
{
    // BIFF8 and BIFF5 with FILEPASS; an .xlsx under a password, which is a
    // compound file holding the encrypted package.
    const QString biff8 = xls(Stream(Rec(0x002F, U16(1) + QByteArray(52, '\x11')), {Sheet8(QStringLiteral("s"), {})}));
    const QString biff5 = xls(Stream(Rec(0x002F, U16(0) + U32(0x1234)), {{"s", {}, 0}}, true), QStringLiteral("Book"));
    // The name ends in .xlsx but the bytes are a compound file, so the kind of container has to be
    // told from the contents.
    const QString package = write(QStringLiteral("locked.xlsx"),
                                  XlsFile::compoundFile(QByteArray(5000, '\x5A'), QStringLiteral("EncryptedPackage")));
    for (const QString &path : {biff8, biff5, package}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        OpenFailure failure = OpenFailure::None;
        EXPECT_FALSE(Workbook::open(path, &error, &failure));
        EXPECT_EQ(failure, OpenFailure::PasswordProtected);
        EXPECT_TRUE(error.contains(QStringLiteral("密码"))) << error.toStdString();
    }
    // What is no workbook says so, without a word about a password.
    QString error;
    OpenFailure failure = OpenFailure::None;
    EXPECT_FALSE(Workbook::open(write(QStringLiteral("plain.xls"), "户号,户名\n"), &error, &failure));
    EXPECT_EQ(failure, OpenFailure::Unreadable);
    EXPECT_FALSE(error.contains(QStringLiteral("密码")));
    // A sound compound file with neither a workbook stream nor an encrypted package is unreadable,
    // not password protected.
    const QString noStream = write(QStringLiteral("other.xls"), XlsFile::compoundFile(QByteArray(5000, '\0'), QStringLiteral("Other")));
    EXPECT_FALSE(Workbook::open(noStream, &error, &failure));
    EXPECT_EQ(failure, OpenFailure::Unreadable);
}

TEST_F(WorkbookFaultsTest, ASmallWorkbookInTheMiniStreamReads)
{
    QByteArray cells;
    for (int r = 0; r < 40; ++r)
        cells += Label(r, 0, QStringLiteral("行%1").arg(r)) + Number(r, 1, r * 1.5);
    const QByteArray stream = Stream(Xfs({0}), {Sheet8(QStringLiteral("小"), cells)});
    // Compound files keep streams under 4,096 bytes in a mini stream of 64-byte sectors, so a
    // larger one would not test this path. The lower bound of 512 bytes makes the stream span more
    // than eight such sectors, which have to be followed through their chain.
    ASSERT_LT(stream.size(), 4096);
    ASSERT_GT(stream.size(), 64 * 8);   // a chain of mini sectors
    const SheetTable t = first(write(QStringLiteral("mini.xls"), XlsFile::compoundFileMini(stream)));
    ASSERT_EQ(t.recordCount(), 39);
    // The last row is r = 39, whose number is 39 * 1.5 = 58.5. Row 0 became the headings, so it is
    // record 38.
    EXPECT_EQ(t.rows[38], (QStringList{QStringLiteral("行39"), QStringLiteral("58.5")}));
}

TEST_F(WorkbookFaultsTest, DamagedCompoundFilesAreRefusedNotLoopedOn)
{
    QByteArray file = XlsFile::compoundFile(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), Label(0, 0, QStringLiteral("a")))}));
    // The stream's chain turned into a loop (sector 2 points at itself),
    // the directory sector pointed past the end, the file cut short.
    QByteArray loop = file;
    // The FAT is the first sector after the 512-byte header and has four bytes for each sector, so
    // the entry of sector 2 starts at 512 + 2 * 4.
    loop[512 + 8] = 2;   // FAT entry of sector 2, the stream's first
    QByteArray pastEnd = file;
    // Byte 48 of the header starts the number of the first directory sector. Setting it to 127
    // points far past the end of this small file.
    pastEnd[48] = char(0x7F);
    // 600 bytes leave the header and only 88 bytes of the first sector.
    const QByteArray cut = file.left(600);
    for (const QByteArray &bytes : {loop, pastEnd, cut}) {
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(write(QStringLiteral("bad.xls"), bytes), &error);
        // Either outcome is accepted: a book that opens must finish reading its sheet, and one
        // that does not open must give a reason. A reader that followed the loop for good would
        // hang here.
        if (book)
            book->readSheet(QStringLiteral("s"), &error);   // reads what it can, and ends
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

// ---- dates, in both formats ----------------------------------------------

struct DateCase {
    const char *what;
    // Days in the spreadsheet's date system, with the time of day as the fraction: 43024.75 is
    // 2017-10-16 at 18:00.
    double serial;
    const char *format;
    // What the cell must read as, whatever layout the format has: dates as yyyy-mm-dd and times on
    // a 24-hour clock. Seconds are rounded to the digits the format shows, so 51.894 gives 52,
    // 51.89 or 51.894. The rounding carries over: 59.96 seconds shown to tenths become 00:01:00.0,
    // and 86399.6 seconds become midnight of the next day.
    const char *text;
};

// Serials that are no date read as plain numbers even under a date format: negative ones, and
// those that pass the last day, 2958465, by a whole day or by rounding. Serial 0 reads as
// 1900-01-00 under a date format and as 00:00:00 under a time format; with a fraction it reads as
// the time alone.
const std::vector<DateCase> &DateCases()
{
    // Elapsed formats count the whole days into the hours: 10 days and 15:10:10 give 10 * 24 + 15
    // = 255 hours, and 1.5 days under [mm]:ss read as 36:00:00.
    static const std::vector<DateCase> cases{
        {"am/pm", 0.75, "h:mm:ss AM/PM", "18:00:00"},
        {"a/p", 0.75, "h:mm A/P", "18:00:00"},
        {"chinese am/pm", 0.75, "上午/下午h\"时\"mm\"分\"", "18:00:00"},
        {"date and am/pm", 43024.75, "yyyy/m/d h:mm AM/PM", "2017-10-16 18:00:00"},
        {"elapsed hours", 10 + (15 * 3600 + 10 * 60 + 10) / 86400.0, "[h]:mm:ss", "255:10:10"},
        {"elapsed minutes", 1.5, "[mm]:ss", "36:00:00"},
        {"negative date", -1, "yyyy-mm-dd", "-1"},
        {"negative time", -0.25, "h:mm", "-0.25"},
        {"day zero", 0, "yyyy-mm-dd", "1900-01-00"},
        {"day zero of a month", 0, "d-mmm-yy", "1900-01-00"},
        {"day zero with time", 0.5, "yyyy-mm-dd hh:mm", "12:00:00"},
        {"time zero", 0, "hh:mm:ss", "00:00:00"},
        {"first day", 1, "yyyy-mm-dd", "1900-01-01"},
        {"month", 43024, "mmm-yy", "2017-10-16"},
        // Rounded as Excel shows them: to the second, or to the digits of
        // a second the format shows.
        {"time rounds up", (23 * 3600 + 44 * 60 + 51.894) / 86400, "h:mm:ss", "23:44:52"},
        {"date-time rounds up", 43024 + (23 * 3600 + 44 * 60 + 51.894) / 86400, "yyyy-mm-dd hh:mm:ss", "2017-10-16 23:44:52"},
        {"into the next day", 43024 + (86399.6 / 86400), "yyyy-mm-dd hh:mm:ss", "2017-10-17 00:00:00"},
        {"milliseconds", (23 * 3600 + 44 * 60 + 51.894) / 86400, "hh:mm:ss.000", "23:44:51.894"},
        {"hundredths", 43024 + (23 * 3600 + 44 * 60 + 51.894) / 86400, "yyyy-mm-dd hh:mm:ss.00", "2017-10-16 23:44:51.89"},
        {"tenths up", (59.96) / 86400, "mm:ss.0", "00:01:00.0"},
        {"elapsed tenths", 1 + 0.26 / 86400, "[h]:mm:ss.0", "24:00:00.3"},
        {"last day", 2958465, "yyyy-mm-dd", "9999-12-31"},
        {"rounds past the last day", 2958465.9999999, "yyyy-mm-dd", "2958465.9999999"},
        {"past the last day", 2958466, "yyyy-mm-dd hh:mm", "2958466"},
    };
    return cases;
}

TEST_F(WorkbookFaultsTest, DatesReadTheSameInBothFormats)
{
    const auto &cases = DateCases();
    // .xls: one custom format and one XF per case, XF 0 the default.
    QByteArray formats;
    // XF 0 stays the default for the label cells, so case i uses XF i + 1. That is also its row,
    // since row 0 holds the headings.
    std::vector<int> xfs{0};
    QByteArray cells = Label(0, 0, QStringLiteral("what")) + Label(0, 1, QStringLiteral("value"));
    for (size_t i = 0; i < cases.size(); ++i) {
        // Custom number formats start at id 164, the ids below being kept for built-in ones. The
        // XF pushed next refers to the same id.
        formats += Format8(int(164 + i), QString::fromUtf8(cases[i].format));
        xfs.push_back(int(164 + i));
        cells += Label(int(i + 1), 0, QString::fromUtf8(cases[i].what)) + Number(int(i + 1), 1, cases[i].serial, int(i + 1));
    }
    const QString xlsPath = xls(Stream(formats + Xfs(xfs), {Sheet8(QStringLiteral("s"), cells)}));
    // .xlsx through libxlsxwriter, the same format codes.
    const QString xlsxPath = QDir(dir.path()).filePath(QStringLiteral("dates.xlsx"));
    {
        // libxlsxwriter takes the path as bytes in the file system's encoding, hence encodeName.
        lxw_workbook *book = workbook_new(QFile::encodeName(xlsxPath).constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "s");
        worksheet_write_string(sheet, 0, 0, "what", nullptr);
        worksheet_write_string(sheet, 0, 1, "value", nullptr);
        for (size_t i = 0; i < cases.size(); ++i) {
            lxw_format *f = workbook_add_format(book);
            format_set_num_format(f, cases[i].format);
            worksheet_write_string(sheet, lxw_row_t(i + 1), 0, cases[i].what, nullptr);
            worksheet_write_number(sheet, lxw_row_t(i + 1), 1, cases[i].serial, f);
        }
        // The file is written by workbook_close, which also frees the book, its sheet and its
        // formats. It must come before the reading below, and none of those pointers may be used
        // after it.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    // Both files are held to the same expected texts, so a difference between the two readers
    // shows up as a failure in one of them.
    for (const QString &path : {xlsPath, xlsxPath}) {
        SCOPED_TRACE(path.toStdString());
        const SheetTable t = first(path);
        ASSERT_EQ(t.recordCount(), int(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(t.rows[i].at(1), QString::fromUtf8(cases[i].text));
        }
    }
}

// ---- .xlsx packages built part by part ------------------------------------

const char *kContentTypes = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
// The entry point of the package: it says that the workbook part is xl/workbook.xml.
const char *kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
// rId1 is the id that Workbook1 gives its only sheet. Shared strings are not listed, so tests that
// need them insert a further relationship, rId3, before the closing tag.
const char *kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
// A cell picks its format by position in cellXfs: s="1" means number format 14, a date, and s="0"
// the general format.
const char *kStyles =
    "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";

// What is passed as inside goes ahead of the sheets element, which is where workbook properties
// such as the 1904 date system stand. The sheet is called 数据, the name the tests ask readSheet
// for.
QByteArray Workbook1(const QByteArray &inside = {})
{
    return "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
           inside + "<sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// What is passed as after follows the cells, which is where a worksheet keeps its merged ranges.
QByteArray SheetXml(const QByteArray &rows, const QByteArray &after = {})
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>" + rows + "</sheetData>" + after + "</worksheet>";
}

// The parts in the order given; the level 0 stores them, 9 deflates best.
void WriteParts(const QString &path, const std::vector<std::pair<std::string, QByteArray>> &parts, int level = 6)
{
    int rc = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore wrap
    // it in ASSERT_NO_FATAL_FAILURE, so that they do not go on with a file that was not written.
    ASSERT_TRUE(zip);
    for (const auto &[name, data] : parts) {
        // The source refers to the caller's bytes without copying them, and the final 0 says that
        // libzip must not free them. The parts have to stay alive until zip_close.
        zip_source_t *src = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t i = zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, zip_uint32_t(level));
    }
    // libzip compresses and writes only here, so an error in any part may not show before this
    // call.
    ASSERT_EQ(zip_close(zip), 0);
}

// Tests change parts by position, so the order matters: 3 is the workbook's relationships, 4 the
// styles, and the last is the sheet. Shared strings are added behind these with push_back.
std::vector<std::pair<std::string, QByteArray>> Parts(const QByteArray &sheet, const QByteArray &workbook = Workbook1())
{
    return {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels},        {"xl/workbook.xml", workbook},
            {"xl/_rels/workbook.xml.rels", kWorkbookRels}, {"xl/styles.xml", kStyles}, {"xl/worksheets/sheet1.xml", sheet}};
}

// A2 holds 0 under the date style, so it shows which date system is in use: 1900-01-00 or
// 1904-01-01. B2 is a boolean cell without a value.
const QByteArray kTwoRows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c>"
                            "<c r=\"B1\" t=\"inlineStr\"><is><t>是否</t></is></c></row>"
                            "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c><c r=\"B2\" t=\"b\"/></row>";

TEST_F(WorkbookFaultsTest, XlsxPackagesAsOtherWritersSaveThem)
{
    // The extension has a second element with the local name workbookPr but no date1904. A reader
    // that matched by local name alone would let it undo the setting and read 1900-01-00.
    const QByteArray ext1904 =
        "<workbookPr date1904=\"1\"/><extLst><ext uri=\"{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}\" "
        "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"><x15:workbookPr chartTrackingRefBase=\"1\"/>"
        "</ext></extLst>";
    const QByteArray sheet = SheetXml(kTwoRows);
    // 1904 with Excel 2013's extension element of the same local name: day 0 is 1904-01-01.
    auto parts = Parts(sheet, Workbook1(ext1904));
    const QString ext = QDir(dir.path()).filePath(QStringLiteral("ext.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(ext, parts));
    SheetTable t = first(ext);
    ASSERT_EQ(t.recordCount(), 1);
    // A boolean cell without a value holds nothing.
    EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("1904-01-01"), QString()}));

    // Part names with "\" and in another case than the relationships name them.
    for (const auto &[name, data] : std::vector<std::pair<std::string, QByteArray>>{
             {"xl\\worksheets\\sheet1.xml", sheet}, {"XL/Worksheets/Sheet1.XML", sheet}}) {
        SCOPED_TRACE(name);
        auto renamed = Parts(sheet);
        renamed.back().first = name;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("renamed.xlsx"));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, renamed));
        t = first(path);
        ASSERT_EQ(t.recordCount(), 1);
        EXPECT_EQ(t.rows[0].at(0), QStringLiteral("1900-01-00"));
    }

    // A value stored in the covered cells of a merge reads empty.
    const QString merged = QDir(dir.path()).filePath(QStringLiteral("merged.xlsx"));
    // The merge A2:B2 keeps the 3 in its first cell and empties the 4. Row 1 lies outside it and
    // gives the column names.
    ASSERT_NO_FATAL_FAILURE(WriteParts(
        merged, Parts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>",
                               "<mergeCells count=\"1\"><mergeCell ref=\"A2:B2\"/></mergeCells>"))));
    t = first(merged);
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("3"), QString()}));

    // A relationship part that is no XML: no sheets, and the reason.
    auto broken = Parts(sheet);
    // Part 3 is the workbook's relationships, cut here in the middle of a tag. Without them the
    // sheet cannot be located, so opening fails, and the message names the part.
    broken[3].second = "<Relationships><Relationship Id=\"rId1\"";
    const QString brokenPath = QDir(dir.path()).filePath(QStringLiteral("broken.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(brokenPath, broken));
    QString error;
    EXPECT_FALSE(Workbook::open(brokenPath, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("workbook.xml.rels"))) << error.toStdString();
}

TEST_F(WorkbookFaultsTest, CellsOffTheGridRefuseTheSheet)
{
    const struct {
        const char *what;
        // The grid ends at row 1048576 and column XFD, so 1048577 and XFE are each one step too
        // far. The other cases have a row 0, which does not exist, or a reference with its digits
        // before its letters.
        QByteArray rows;
    } cases[] = {
        {"row past the last", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"},
        {"column past the last", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"},
        {"row zero in a reference", "<row r=\"2\"><c r=\"A0\"><v>1</v></c></row>"},
        {"row zero", "<row r=\"0\"><c><v>1</v></c></row>"},
        {"no reference", "<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("grid.xlsx"));
        // Each bad cell follows a good A1, which shows that the whole sheet is refused and the
        // stray cell is not merely dropped.
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>" + c.rows))));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        // Opening succeeds because the fault lies in the sheet part; it comes out only when that
        // sheet is read.
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("范围之外"))) << error.toStdString();
    }
    // The last cell of the grid is on it; a cell's own reference places it.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("edge.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>5</v></c><c r=\"C1\"><v>6</v></c></row>"
                                                            "<row r=\"2\"><c r=\"B3\"><v>7</v></c></row>"))));
    const SheetTable t = first(path);
    ASSERT_EQ(t.recordCount(), 2);
    // The cell stands in the row marked 2 but names itself B3, and its reference wins. Row 2 thus
    // becomes an empty first record and the 7 lands in the second. C1 makes the table three
    // columns wide, so the record is padded to three.
    EXPECT_EQ(t.rows[1], (QStringList{QString(), QStringLiteral("7"), QString()}));
    // In .xls, past column IV.
    const QString wide = xls(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), Number(0, 0, 1) + Number(0, 300, 2))}));
    QString error;
    const auto book = Workbook::open(wide, &error);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->readSheet(QStringLiteral("s"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("范围之外"))) << error.toStdString();
}

TEST_F(WorkbookFaultsTest, PackagesThatInflateTooFarAreRefusedAtOnce)
{
    // 48 MiB of rows that deflate to a few hundred KiB: past a hundred times
    // the package and past the 32 MiB every package may have.
    QByteArray rows;
    const QByteArray row = "<row><c><v>1</v></c></row>";
    rows.reserve(48 * 1024 * 1024);
    // One row is 26 bytes, so this adds almost two million of them.
    while (rows.size() < 48 * 1024 * 1024)
        rows += row;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("bomb.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml(rows)), 1));
    // Makes sure that the file is small, so the refusal must come from what the part inflates to
    // and not from the size of the package.
    ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
    rows.clear();
    QString error;
    OpenFailure failure = OpenFailure::None;
    const std::unique_ptr<Workbook> book = Workbook::open(path, &error, &failure);
    // The package opens, since its workbook part is small. The limit is met when the sheet is
    // inflated.
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("解压后超过 32 MB"))) << error.toStdString();
    // A package of 1 MiB may inflate a part to a hundred times its size, 100 MiB.
    EXPECT_EQ(excel::XlsxWorkbook::partLimit(1024 * 1024), 100 * 1024 * 1024);
    // A hundred times 1 GiB would be 100 GiB, but the limit stops at 4 GiB.
    EXPECT_EQ(excel::XlsxWorkbook::partLimit(1024LL * 1024 * 1024), 4096LL * 1024 * 1024);
}

TEST_F(WorkbookFaultsTest, AWorkbookIsReadOnceWhenItIsOpened)
{
    const QString path = xls(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), Label(0, 0, QStringLiteral("户号")) +
                                                                            Label(1, 0, QStringLiteral("0001")))}));
    QString error;
    const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    ASSERT_TRUE(book) << error.toStdString();
    // The file changes after the list was read: the sheet is the one listed.
    ASSERT_TRUE(QFile::remove(path));
    // With the file gone, this can succeed only if open has already taken in all the bytes it
    // needs.
    const auto t = book->readSheet(QStringLiteral("s"), &error);
    ASSERT_TRUE(t) << error.toStdString();
    EXPECT_EQ(t->text(0, QStringLiteral("户号")), QStringLiteral("0001"));
}

TEST(CellTextsTest, TablesPastTheirBudgetAreRefused)
{
    // A wide last row makes every record as wide: the padding is what passes.
    std::vector<QStringList> rows(1000);
    for (QStringList &r : rows)
        r << QStringLiteral("a");
    // The rows hold about 2,000 cells, but records are padded to the widest row. That makes 999
    // records of 1,000 places, nearly a million, which is too much for 4 MiB and fits into 64 MiB.
    rows.back().resize(1000);
    rows.back().last() = QStringLiteral("x");
    QString error;
    excel::MemoryBudget small(4 << 20);
    EXPECT_FALSE(excel::MakeSheetTable(rows, &error, &small));
    EXPECT_EQ(error, excel::OutOfMemoryText(4 << 20));
    excel::MemoryBudget enough(64 << 20);
    // The same rows go in again, so the refused call must have left them intact. The new budget is
    // needed because one that ran out refuses everything afterwards.
    const auto t = excel::MakeSheetTable(rows, &error, &enough);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->recordCount(), 999);
    EXPECT_EQ(t->rows.back().size(), 1000);
}

} // namespace

namespace {

// What XML allows in the parts read in bulk: entities and character
// references, CDATA, comments, CR LF line ends, escaped characters, shared
// strings with phonetic runs; a part cut short is refused.
TEST_F(WorkbookFaultsTest, XlsxCellTextsReadAsXmlMeansThem)
{
    // 27700 and x8D39 are the code points of 水 and 费, one decimal and one hexadecimal. The second
    // string joins its two runs and leaves out the phonetic text zhang. In the third, CR LF
    // becomes a single line feed as XML requires, while _x000D_ stands for a carriage return that
    // has to survive.
    const QByteArray strings =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
        "<si><t>A&amp;B &lt;1&gt; &#27700;&#x8D39;</t></si>"
        "<si><r><t xml:space=\"preserve\">张 </t></r><r><t>三</t></r><rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh></si>"
        "<si><t>line\r\nnext_x000D_</t></si></sst>";
    // The row tag inside the comment must not start a row, and the CDATA text keeps &amp; as five
    // characters. B2 reads its stored value and not its formula. Numbers are written anew from
    // their value: 1.50 gives 1.5, -0 gives 0 and 0.00001 gives 1e-05.
    const QByteArray sheet = SheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<!-- a comment <row r=\"5\"> -->"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t><![CDATA[<b>&amp;</b>]]></t></is></c>"
        "<c r=\"B2\" t=\"str\"><f>A1&amp;\"x\"</f><v>A&amp;Bx</v></c><c r=\"C2\"><v>1.50</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"/><c r=\"B3\" t='n'><v>-0</v></c><c r=\"C3\"><v>0.00001</v></c></row>");
    auto parts = Parts(sheet);
    parts.push_back({"xl/sharedStrings.xml", strings});
    // Part 3 is the workbook's relationships. The shared strings part is found through them, so
    // adding the part alone would not be enough.
    parts[3].second.replace("</Relationships>",
                            "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    const QString path = QDir(dir.path()).filePath(QStringLiteral("xml.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, parts));
    const SheetTable t = first(path);
    EXPECT_EQ(t.columns, (QStringList{QStringLiteral("A&B <1> 水费"), QStringLiteral("张 三"), QStringLiteral("line\nnext\r")}));
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("<b>&amp;</b>"), QStringLiteral("A&Bx"), QStringLiteral("1.5")}));
    EXPECT_EQ(t.rows[1], (QStringList{QString(), QStringLiteral("0"), QStringLiteral("1e-05")}));

    // The sheet cut inside its cells.
    auto cut = Parts(sheet.left(sheet.indexOf("<row r=\"3\">") + 20));
    // The sheet ends 20 bytes after the start of row 3, inside the tag of its first cell. The zip
    // itself is whole, so only the XML reader can notice that something is missing.
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, cut));
    QString error;
    const auto book = Workbook::open(path, &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("工作表无法读取"))) << error.toStdString();
}

} // namespace

namespace {

// ---- merged ranges, in time by the cells held ------------------------------

// Empties what the ranges cover the plain way, cell by cell of each range.
void NaiveBlank(std::vector<QStringList> &rows, const std::vector<excel::CellRange> &merges)
{
    // The yardstick for BlankCoveredCells: it tests each cell against each range, which is too
    // slow for large sheets but easy to check. A range spares its own first cell, yet another
    // range that covers that cell still empties it.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            for (const excel::CellRange &m : merges)
                if (int(r) >= m.firstRow && int(r) <= m.lastRow && c >= m.firstColumn && c <= m.lastColumn &&
                    (int(r) != m.firstRow || c != m.firstColumn))
                    rows[r][c] = QString();
}

TEST(CellTextsTest, MergedRangesEmptyWhatTheyCoverAsCellByCellWould)
{
    // Ranges that overlap (a first cell covered by another range), reach
    // past the rows and columns held, or hold one cell only.
    std::mt19937 random(20261216);
    // The generator has a fixed seed, so a round that fails can be repeated by its number.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // From 0 to 29 rows of 0 to 11 cells, so empty tables, empty rows and rows of unequal
        // width all occur.
        std::vector<QStringList> rows(size_t(random() % 30));
        for (QStringList &r : rows) {
            const int width = int(random() % 12);
            for (int c = 0; c < width; ++c)
                r << (random() % 3 ? QString::number(c) : QString());
        }
        std::vector<excel::CellRange> merges;
        for (int i = int(random() % 8); i > 0; --i) {
            // A range may start as far as row 34 and column 13, beyond anything held, and reaches
            // up to 5 rows and 3 columns further. With nothing added it is a single cell, which
            // must stay as it is.
            const int r = int(random() % 35), c = int(random() % 14);
            merges.push_back({r, r + int(random() % 6), c, c + int(random() % 4)});
        }
        // Every tenth round adds a merge of the whole second column, far longer than the rows
        // held.
        if (round % 10 == 0)
            merges.push_back({0, excel::kMaxRows - 1, 1, 1});
        // The copy is taken before BlankCoveredCells runs, because that function changes the rows
        // in place.
        std::vector<QStringList> expected = rows;
        NaiveBlank(expected, merges);
        excel::MemoryBudget budget;
        ASSERT_TRUE(excel::BlankCoveredCells(rows, merges, &budget));
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(WorkbookFaultsTest, FullColumnMergesCostWhatTheirCellsCost)
{
    // Thousands of merges of a whole column over a sheet whose last row
    // holds a cell: each range covers a million rows of which two exist.
    QByteArray merges = "<mergeCells count=\"2000\">";
    // 2,000 ranges of 1,048,576 rows cover about 2.1 billion places when counted one by one. A
    // walk over each range would take far too long, so the cost must follow the cells that exist.
    for (int i = 0; i < 2000; ++i)
        merges += "<mergeCell ref=\"B1:B1048576\"/>";
    merges += "</mergeCells>";
    const QString path = QDir(dir.path()).filePath(QStringLiteral("columns.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(
        path, Parts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                             "<row r=\"1048576\"><c r=\"A1048576\"><v>3</v></c><c r=\"B1048576\"><v>4</v></c></row>",
                             merges))));
    const SheetTable t = first(path);
    EXPECT_EQ(t.columns, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The rows between the first and the last are counted as records although they hold nothing.
    ASSERT_EQ(t.recordCount(), 1048575);
    // B1 is the first cell of the merge and keeps its 2 as a heading, while B1048576 is covered
    // and reads as empty.
    EXPECT_EQ(t.rows.back(), (QStringList{QStringLiteral("3"), QString()}));

    // .xls: ranges of all 65,536 rows over a few columns, again and again.
    QByteArray cells = Number(0, 0, 1) + Number(0, 1, 2) + Number(65535, 0, 3) + Number(65535, 1, 4) + Number(65535, 2, 5);
    std::vector<excel::CellRange> ranges;
    for (int i = 0; i < 1000; ++i)
        ranges.push_back({0, 65535, 1, 2});
    // 20 records of 1,000 ranges, each 65,536 rows by 2 columns, again cover about 2.6 billion
    // places. One record of 1,000 ranges takes 2 + 1000 * 8 = 8,002 bytes, under the 8,224 that a
    // BIFF8 record may hold, so the ranges are spread over several.
    for (int i = 0; i < 20; ++i)
        cells += Merged(ranges);
    const SheetTable x = first(xls(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), cells)})));
    ASSERT_EQ(x.recordCount(), 65535);
    // The third column has no heading in row 0, so it is named by its position, F3.
    EXPECT_EQ(x.columns, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("F3")}));
    EXPECT_EQ(x.rows.back(), (QStringList{QStringLiteral("3"), QString(), QString()}));
}

// ---- memory by the bytes a reading holds -----------------------------------

TEST_F(WorkbookFaultsTest, SheetsWhoseCellsPassTheBudgetAreRefusedWithIt)
{
    // A value in the grid's last column of 2,400 rows: a small part, a
    // table of 39 million places.
    QByteArray rows;
    // Each row holds one cell, in column XFD, the 16,384th. Padded out, 2,400 rows make 2400 *
    // 16384 = 39,321,600 places.
    for (int r = 1; r <= 2400; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
    const QString path = QDir(dir.path()).filePath(QStringLiteral("wide.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml(rows)), 9));
    QString error;
    const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
    // Called without a size, OutOfMemoryText speaks of the default budget, which the next line
    // shows to be 256 MB.
    EXPECT_EQ(error, excel::OutOfMemoryText());
    EXPECT_TRUE(error.contains(QStringLiteral("256 MB"))) << error.toStdString();

    // .xls: a cell in column IV of every row, the most an .xls sheet can
    // span: its cells are held packed, well within the budget.
    QByteArray cells;
    for (int r = 0; r < 65536; ++r)
        cells += Number(r, 255, 1);
    const QString wide = xls(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), cells)}));
    const std::unique_ptr<Workbook> x = Workbook::open(wide, &error);
    ASSERT_TRUE(x) << error.toStdString();
    const auto full = x->readSheet(QStringLiteral("s"), &error);
    ASSERT_TRUE(full) << error.toStdString();
    // 65,536 rows of 256 columns come to 16.8 million places, and the sheet must still be read in
    // full. Row 0 gives the headings, which leaves 65,535 records.
    EXPECT_EQ(full->recordCount(), 65535);
    EXPECT_EQ(full->columns.size(), 256);
    EXPECT_EQ(full->rows[65534].at(255), QStringLiteral("1"));

    // A budget that ran out stays out for everyone who shares it.
    excel::MemoryBudget budget(100);
    // 60 of 100 fit, and a second 60 would make 120 and is refused. After that even 1 is refused
    // although 61 would fit, because running out is remembered. The amount held stays at the 60
    // that were granted.
    EXPECT_TRUE(budget.take(60));
    EXPECT_FALSE(budget.take(60));
    EXPECT_FALSE(budget.take(1));
    EXPECT_TRUE(budget.exhausted());
    EXPECT_EQ(budget.held(), 60);
}

// ---- every encoding XML names; no document type declarations ---------------

QByteArray Encoded(const QByteArray &utf8, QStringConverter::Encoding encoding, bool bom)
{
    // The byte order mark is written only on request, so the forms below can test the mark and the
    // declared name separately.
    QStringEncoder encoder(encoding, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(QString::fromUtf8(utf8));
}

QByteArray Declared(QByteArray xml, const QByteArray &encoding)
{
    // Looks for the exact declaration that the builders write. A text that starts in another way
    // comes back unchanged.
    xml.replace("<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>");
    return xml;
}

TEST_F(WorkbookFaultsTest, PartsReadInEveryEncodingTheirDeclarationNames)
{
    const QByteArray strings =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\">"
        "<si><t>户名</t></si></sst>";
    const QByteArray sheet = SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                      "<c r=\"B1\" t=\"inlineStr\"><is><t>水费 Café</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张三</t></is></c><c r=\"B2\"><v>3.5</v></c></row>");
    // Each form turns a UTF-8 part into another encoding: some have a byte order mark and a
    // declared name, some only one of the two, and one declares UTF-16 over UTF-8 bytes. GBK has
    // to stay last, at index 7, because the loop skips it by that number.
    const std::function<QByteArray(const QByteArray &)> forms[] = {
        [](const QByteArray &x) { return Encoded(Declared(x, "UTF-16"), QStringConverter::Utf16LE, true); },
        [](const QByteArray &x) { return Encoded(Declared(x, "UTF-16"), QStringConverter::Utf16BE, true); },
        [](const QByteArray &x) { return Encoded(Declared(x, "UTF-16BE"), QStringConverter::Utf16BE, false); },
        [](const QByteArray &x) { return Encoded(Declared(x, "UTF-16LE"), QStringConverter::Utf16LE, false); },
        [](const QByteArray &x) { return Encoded(x, QStringConverter::Utf32LE, true); },
        [](const QByteArray &x) { return "\xEF\xBB\xBF" + x; },
        // UTF-16 named over UTF-8 bytes, as some writers slip.
        [](const QByteArray &x) { return Declared(x, "UTF-16"); },
        [](const QByteArray &x) {
            QStringEncoder gbk("GBK");
            return QByteArray(gbk.encode(QString::fromUtf8(Declared(x, "GBK"))));
        },
    };
    for (size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(i);
        // The sheet and the workbook part are encoded here, so the loop below leaves them out;
        // encoding them a second time would ruin them.
        auto parts = Parts(forms[i](sheet), forms[i](Workbook1()));
        for (auto &p : parts)
            if (p.first != "xl/worksheets/sheet1.xml" && p.first != "xl/workbook.xml")
                p.second = forms[i](p.second);
        parts.push_back({"xl/sharedStrings.xml", forms[i](strings)});
        // The new relationship has to go in before encoding, since the closing tag could no longer
        // be found in UTF-16 bytes. The part is therefore built again from the constant and
        // replaces the one encoded in the loop.
        parts[3].second = forms[i](QByteArray(kWorkbookRels).replace(
            "</Relationships>", "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"));
        const QString path = QDir(dir.path()).filePath(QStringLiteral("enc%1.xlsx").arg(i));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, parts));
        if (i == 7 && !QStringEncoder("GBK").isValid())
            continue;   // a Qt without ICU writes no GBK to try
        const SheetTable t = first(path);
        EXPECT_EQ(t.columns, (QStringList{QStringLiteral("户名"), QStringLiteral("水费 Café")}));
        ASSERT_EQ(t.recordCount(), 1);
        EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("张三"), QStringLiteral("3.5")}));
    }

    // An encoding no converter knows.
    const struct {
        const char *what;
        QByteArray sheet;
        const char *says;
    } refused[] = {
        {"unknown", Declared(sheet, "x-no-such-code"), "x-no-such-code"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("bad.xlsx"));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(c.sheet)));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
        // The message has to say that the encoding is the trouble and also repeat the name the
        // part declared, so that a user can see which one it was.
        EXPECT_TRUE(error.startsWith(QStringLiteral("工作表无法读取（XML 编码"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}

TEST_F(WorkbookFaultsTest, DocumentTypeDeclarationsRefuseThePart)
{
    // The declaration comes after a line break and a comment, so looking only at the start of the
    // part would miss it. lol9 expands to ten times lol, and the cell below refers to it; the part
    // is refused for having the declaration, whatever its entities expand to.
    const QByteArray dtd = "<?xml version=\"1.0\"?>\n<!-- x -->\n<!DOCTYPE worksheet [<!ENTITY lol \"lol\">"
                           "<!ENTITY lol9 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>";
    QByteArray sheet = SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol9;</t></is></c></row>");
    sheet.replace("<?xml version=\"1.0\"?>", dtd);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("dtd.xlsx"));
    // In UTF-16 each letter of DOCTYPE takes two bytes, so a search through the raw bytes for the
    // ASCII word would find it only in the first round.
    for (const QStringConverter::Encoding encoding : {QStringConverter::Utf8, QStringConverter::Utf16LE}) {
        SCOPED_TRACE(int(encoding));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(Encoded(sheet, encoding, true))));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
        EXPECT_EQ(error, QStringLiteral("工作表无法读取（含有文档类型声明）"));
    }
    // In the workbook part: no workbook.
    QByteArray workbook = Workbook1();
    // The sheet is sound this time. A workbook part that is refused leaves no list of sheets, so
    // open itself fails, unlike above.
    workbook.replace("<?xml version=\"1.0\"?>", dtd);
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml(kTwoRows), workbook)));
    QString error;
    EXPECT_FALSE(Workbook::open(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("文档类型声明"))) << error.toStdString();
}

// ---- "d" cells, shown by their format as Excel shows them ------------------

TEST_F(WorkbookFaultsTest, IsoDateCellsReadByTheirFormat)
{
    // The styles are chosen by position: 0 general, 1 a date, 2 a time, 3 date and time, 4 a time
    // with milliseconds. The numbers in the cases below refer to these.
    const QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"h:mm:ss\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/><numFmt numFmtId=\"166\" formatCode=\"hh:mm:ss.000\"/></numFmts>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"166\"/></cellXfs></styleSheet>";
    // The format decides which half is shown: the same date-time reads as 23:44:52 under style 2
    // and as 2017-10-16 under style 1. Under the general style the value shows the parts it has.
    // 1899-12-31 is day zero, so only its time is left, and a text that is no date comes back as
    // it stands.
    const struct {
        const char *value;
        int style;
        const char *text;
    } cases[] = {
        {"23:44:51.894", 2, "23:44:52"},
        {"23:44:51.894", 4, "23:44:51.894"},
        {"23:44:51.894", 0, "23:44:52"},
        {"2017-10-16T23:44:51.894", 2, "23:44:52"},
        {"2017-10-16T23:44:51.894", 3, "2017-10-16 23:44:52"},
        {"2017-10-16T23:44:51.894Z", 0, "2017-10-16 23:44:52"},
        {"2017-10-16T23:44:51.894", 1, "2017-10-16"},
        {"1899-12-31T08:30:00", 0, "08:30:00"},
        {"2017-10-16", 0, "2017-10-16"},
        {"1900-01-01", 1, "1900-01-01"},
        {"1900-03-01", 1, "1900-03-01"},
        {"9999-12-31T12:00:00", 3, "9999-12-31 12:00:00"},
        {"no date", 0, "no date"},
    };
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>v</t></is></c></row>";
    int r = 2;
    for (const auto &c : cases) {
        // Row 1 is the heading, so the cases start in row 2 and case i becomes record i.
        const QByteArray n = QByteArray::number(r++);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"d\" s=\"" + QByteArray::number(c.style) + "\"><v>" + c.value +
                "</v></c></row>";
    }
    auto parts = Parts(SheetXml(rows));
    // Part 4 is the styles. The usual ones define only two formats, and the cases use five.
    parts[4].second = styles;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("iso.xlsx"));
    ASSERT_NO_FATAL_FAILURE(WriteParts(path, parts));
    const SheetTable t = first(path);
    ASSERT_EQ(t.recordCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(t.rows[i].at(0), QString::fromUtf8(cases[i].text));
    }
}

} // namespace

namespace {

// ---- texts never read with replacement characters ---------------------------

TEST_F(WorkbookFaultsTest, PartsWhoseBytesAreNotInTheirEncodingAreRefusedWithTheirName)
{
    QStringEncoder gbk("GBK");
    if (!gbk.isValid())
        GTEST_SKIP() << "a Qt without ICU writes no GBK to try";
    // GBK bytes put into a part that is otherwise UTF-8. They are not valid UTF-8, so decoding
    // them as such could only give replacement characters in place of the name.
    const QByteArray names = gbk.encode(QStringLiteral("张三"));
    const QByteArray sheet = SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>户名</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + names + "</t></is></c></row>");
    // Without a declaration XML takes a part to be UTF-8, so this one and the one that declares no
    // encoding get the same message. A part that names UTF-8 itself gets a different one.
    QByteArray undeclared = sheet;
    undeclared.replace("<?xml version=\"1.0\"?>", "");
    const QByteArray strings = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<si><t>" + names + "</t></si></sst>";
    const struct {
        const char *what;
        QByteArray sheet, strings;
        const char *error;
    } cases[] = {
        {"gbk without a declaration", undeclared, {}, "工作表【数据】的文字不是 UTF-8 编码（它没有声明编码），无法读取"},
        {"gbk after a declaration without encoding", sheet, {}, "工作表【数据】的文字不是 UTF-8 编码（它没有声明编码），无法读取"},
        {"gbk declared utf-8", Declared(sheet, "UTF-8"), {}, "工作表【数据】的文字不是它声明的 UTF-8 编码，无法读取"},
        {"gbk shared strings", SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"), strings,
         "工作簿的共享字符串的文字不是 UTF-8 编码（它没有声明编码），无法读取"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto parts = Parts(c.sheet);
        // Only the last case has shared strings. Its sheet is plain ASCII and sound, so the
        // message has to name the shared strings and not the sheet.
        if (!c.strings.isEmpty()) {
            parts.push_back({"xl/sharedStrings.xml", c.strings});
            parts[3].second.replace("</Relationships>",
                                    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                    "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
        }
        const QString path = QDir(dir.path()).filePath(QStringLiteral("encoding.xlsx"));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, parts));
        QString error;
        const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        // In all the cases the workbook opens and the refusal comes with the sheet, even where the
        // bad bytes are in the shared strings.
        EXPECT_FALSE(book->readSheet(QStringLiteral("数据"), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
}

// ---- parts read as they inflate --------------------------------------------

TEST_F(WorkbookFaultsTest, ARepeatedRowAddsItsCellsInABigPartAsInASmallOne)
{
    // Row 2 again after all the others: in a part of megabytes it lies in
    // a later window and piece than its first time.
    for (const int rows : {10, 120000}) {
        // With 10 rows the part is small. With 120,000 it must pass 6 MiB, checked below, so that
        // the two halves of row 2 lie far apart.
        SCOPED_TRACE(rows);
        QByteArray xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>户号</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>户名</t></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>KH0002</t></is></c></row>";
        for (int r = 3; r <= rows; ++r)
            xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>KH" +
                   QByteArray::number(r) + "</t></is></c><c r=\"B" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) +
                   ".5</v></c></row>\n";
        // Row 2 had only column A the first time and now brings column B. The two have to end up
        // in one record.
        xml += "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>张三</t></is></c></row>";
        if (rows > 10) {
            ASSERT_GT(xml.size(), 6 << 20);
        }
        const QString path = QDir(dir.path()).filePath(QStringLiteral("repeated.xlsx"));
        ASSERT_NO_FATAL_FAILURE(WriteParts(path, Parts(SheetXml(xml))));
        const SheetTable t = first(path);
        // The repeated row adds no record: sheet rows 2 to rows make rows - 1 of them. Row 2 is
        // record 0, and the last row is record rows - 2.
        ASSERT_EQ(t.recordCount(), rows - 1);
        EXPECT_EQ(t.rows[0], (QStringList{QStringLiteral("KH0002"), QStringLiteral("张三")}));
        EXPECT_EQ(t.rows[size_t(rows - 2)], (QStringList{QStringLiteral("KH%1").arg(rows), QStringLiteral("%1.5").arg(rows)}));
    }
}

// ---- containers paid from the budget ----------------------------------------

TEST_F(WorkbookFaultsTest, LoopingCompoundFilesAreRefusedWithinTheBudget)
{
    // A stream of 4 MiB in 8,192 sectors after 65 FAT sectors and the directory.
    QByteArray cells;
    // Each NUMBER record takes 18 bytes, so about 233,000 are needed for 4 MiB. Rows stop at
    // 65,535, and the cells then go on in the next column.
    for (int r = 0; cells.size() < 4 << 20; ++r)
        cells += Number(r % 65536, r / 65536, r);
    const QByteArray file = XlsFile::compoundFile(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), cells)}));
    // Bytes 44 and 45 of the header hold the number of FAT sectors. In this file they come first,
    // then the directory at sector fats, then the stream from fats + 1 on; the sector numbers
    // below depend on that layout.
    const quint32 fats = quint32(quint8(file[44]) | quint8(file[45]) << 8);
    // The first 512 bytes are the header, which is not counted as a sector.
    const quint32 sectors = quint32(file.size() / 512 - 1);
    // Writes one four-byte little-endian FAT entry. Computing the place as 512 + 4 * sector works
    // only because the FAT sectors lie together right after the header.
    auto setFat = [](QByteArray &f, quint32 sector, quint32 next) {
        for (int i = 0; i < 4; ++i)
            f[512 + 4 * sector + i] = char(next >> (8 * i));
    };
    QByteArray streamLoop = file;   // the stream's eleventh sector points back at its first
    setFat(streamLoop, fats + 11, fats + 1);
    QByteArray directoryLoop = file;   // the directory's sector points at itself
    setFat(directoryLoop, fats, fats);
    QByteArray intoTheStream = file;   // the directory goes on into the stream and back
    setFat(intoTheStream, fats, fats + 1);
    // The last sector of the file ends the stream, so pointing it at the directory closes a loop
    // through the whole stream. It is much longer than the other two and has to be noticed just
    // the same.
    setFat(intoTheStream, sectors - 1, fats);
    for (const QByteArray *bytes : {&streamLoop, &directoryLoop, &intoTheStream}) {
        SCOPED_TRACE(bytes == &streamLoop ? "stream" : bytes == &directoryLoop ? "directory" : "directory into stream");
        excel::MemoryBudget budget;
        // The bytes of the file are charged before parsing, so the peak checked below includes
        // them and leaves room for about as much again.
        ASSERT_TRUE(budget.take(bytes->size()));
        QString error;
        std::unique_ptr<excel::CompoundFile> cf = excel::CompoundFile::parse(*bytes, &error, &budget);
        // The loop may be found while parsing or only when the stream is fetched. Both ways have
        // to end in the same message.
        if (cf) {
            bool view = false;
            EXPECT_FALSE(cf->stream(QStringLiteral("Workbook"), &error, &view));
        }
        EXPECT_EQ(error, QStringLiteral("不是可读的 Excel 文件（复合文档已损坏）"));
        // Never much more than the file and its tables.
        EXPECT_LT(budget.peak(), 2 * bytes->size()) << budget.peak();
        EXPECT_FALSE(Workbook::open(write(QStringLiteral("loop.xls"), *bytes), &error));
    }
}

TEST_F(WorkbookFaultsTest, AZipOfVeryManyEntriesIsReadOrRefusedWithinTheBudget)
{
    // A workbook with 150,000 empty extra entries: it reads, and its
    // directory is paid for; with a budget that cannot hold the directory
    // the package is refused before libzip reads it.
    auto parts = Parts(SheetXml(kTwoRows));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("entries.xlsx"));
    {
        int rc = 0;
        zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
        ASSERT_TRUE(zip);
        for (const auto &[name, data] : parts)
            ASSERT_GE(zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0), 0), 0);
        for (int i = 0; i < 150000; ++i) {
            // A source of length 0 makes an empty entry, so the file grows only by the entries'
            // headers and names.
            const zip_int64_t at = zip_file_add(zip, ("customXml/item" + std::to_string(i) + ".xml").c_str(),
                                                zip_source_buffer(zip, nullptr, 0, 0), 0);
            ASSERT_GE(at, 0);
            zip_set_file_compression(zip, zip_uint64_t(at), ZIP_CM_STORE, 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    const SheetTable t = first(path);
    EXPECT_EQ(t.columns, (QStringList{QStringLiteral("日期"), QStringLiteral("是否")}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The 8 MiB left beside the file are too little: a zip directory entry takes 46 bytes plus its
    // name, here over 20 bytes, so 150,000 of them need about 10 MB.
    excel::MemoryBudget small(bytes.size() + (8 << 20));
    ASSERT_TRUE(small.take(bytes.size()));
    const excel::ZipPackage package(bytes, &small);
    EXPECT_EQ(package.opened(), excel::ZipPackage::Opened::TooLarge);
    // After the refusal only the file's own bytes are still charged, so nothing remains held for
    // the directory.
    EXPECT_EQ(small.held(), bytes.size());
}

} // namespace

namespace {

// A part's bytes are judged up to their end and no further, whatever byte
// follows them in memory: a part of plain ASCII whose length is a multiple of
// eight (openpyxl's workbook.xml.rels is 504 bytes) is UTF-8 as it is.
TEST(XmlEncodingTest, AUtf8PrefixEndsWhereTheBytesEnd)
{
    // The part ends in plain ASCII, in a three-byte character or in a two-byte one, so the end
    // also falls right after a longer sequence.
    for (const QByteArray &tail : {QByteArray(), QByteArray("王"), QByteArray("é")}) {
        // Lengths 0 to 40 pass several multiples of eight and every remainder between them.
        for (int ascii = 0; ascii <= 40; ++ascii) {
            const QByteArray part = QByteArray(ascii, 'a') + tail;
            // What lies after the part is no UTF-8 at all.
            const QByteArray memory = part + QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
            // Starts as true, so the check below proves that the call itself sets it to false.
            bool bad = true;
            EXPECT_EQ(excel::XmlEncoding::Utf8Prefix(QByteArrayView(memory.constData(), part.size()), &bad), part.size())
                << ascii << " bytes of ASCII";
            EXPECT_FALSE(bad) << ascii << " bytes of ASCII";
        }
    }
    bool bad = false;
    // The eight letters are accepted and the count stops before the byte FF, which cannot occur in
    // UTF-8. Here the flag has to change from false to true.
    EXPECT_EQ(excel::XmlEncoding::Utf8Prefix(QByteArrayView("abcdefgh\xFF", 9), &bad), 8);
    EXPECT_TRUE(bad);
}

} // namespace
