/*
 * Writes small workbooks through excel::WorkbookWriter and reads the finished .xlsx back from disk
 * as a zip archive. ZipMember unpacks one part, Captures picks text out of its XML by regular
 * expression, and Cells joins the two into a list such as "A1=text". The file is read only after
 * close() has succeeded. Failing calls are checked by return value and error text, and column
 * names by a table.
 */
#include "platform/excel/WorkbookWriter.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

QString ZipMember(const QString &path, const QString &member)
{
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return QString();
    QByteArray data;
    if (zip_file_t *file = zip_fopen(archive, member.toUtf8().constData(), 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_close(archive);
    // Decoded only once all blocks are joined, since a multi-byte character may straddle two
    // 4096-byte reads.
    return QString::fromUtf8(data);
}

// Collects the first group of each match in text order, so the pattern needs one capturing group.
QStringList Captures(const QString &text, const QString &pattern)
{
    QStringList found;
    for (const auto &m : QRegularExpression(pattern).globalMatch(text))
        found << m.captured(1);
    return found;
}

// The cell texts of a sheet in row order, shared strings resolved.
QStringList Cells(const QString &path, int sheet)
{
    // A text's position in this list serves as its shared string index, which holds while each
    // entry has a single t element.
    const QStringList strings = Captures(ZipMember(path, QStringLiteral("xl/sharedStrings.xml")),
                                         QStringLiteral("<t[^>]*>([^<]*)</t>"));
    const QString xml = ZipMember(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet));
    QStringList cells;
    // The groups are reference, remaining attributes and value. A cell with no value matches too
    // and gives "A4="; one holding a formula element does not match and drops out of the list.
    const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(?:<v>([^<]*)</v>)?</c>)"));
    for (const auto &m : cell.globalMatch(xml)) {
        QString value = m.captured(3);
        // With t="s" the value is an index, not the text; value() gives an empty text for an index
        // out of range.
        if (m.captured(2).contains(QStringLiteral("t=\"s\"")))
            value = strings.value(value.toInt());
        cells << m.captured(1) + QLatin1Char('=') + value;
    }
    return cells;
}

TEST(WorkbookWriter, WritesSheetsHeadersTextAndNumbers)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/book.xlsx");
    excel::WorkbookWriter writer(path);
    ASSERT_TRUE(writer.addSheet(QStringLiteral("数据表1"), {{10, true}, {8, false}}));
    writer.writeHeader(0, QStringLiteral("客户编号"));
    writer.writeHeader(1, QStringLiteral("金额"));
    // Rows and columns count from 0 and the header takes row 0, so this cell is A2.
    writer.writeCell(1, 0, QStringLiteral("00123"));
    writer.writeCell(1, 1, QStringLiteral("12.5"));
    writer.writeCell(2, 0, QStringLiteral("42"));
    writer.writeCell(2, 1, QStringLiteral("007"));
    writer.writeCell(3, 1, QStringLiteral("=1+2"));
    // Written after column 1 of the same row, yet expected first; the empty text still leaves a
    // cell, A4.
    writer.writeCell(3, 0, QString());
    // Later writes go to the newest sheet, so the next header becomes A1 of sheet 2.
    ASSERT_TRUE(writer.addSheet(QStringLiteral("数据表2"), {{8, false}}));
    writer.writeHeader(0, QStringLiteral("H"));
    ASSERT_TRUE(writer.close()) << writer.errorText().toStdString();

    EXPECT_EQ(Captures(ZipMember(path, QStringLiteral("xl/workbook.xml")), QStringLiteral("<sheet name=\"([^\"]*)\"")),
              (QStringList{"数据表1", "数据表2"}));
    // Text columns keep "00123" and "42" as text; "007" and a formula-like
    // text stay text in an ordinary column; 12.5 is a number there.
    EXPECT_EQ(Cells(path, 1), (QStringList{"A1=客户编号", "B1=金额", "A2=00123", "B2=12.5", "A3=42", "B3=007",
                                           "A4=", "B4==1+2"}));
    EXPECT_EQ(Cells(path, 2), QStringList{"A1=H"});
    EXPECT_FALSE(ZipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("<f>")));
}

TEST(WorkbookWriter, FailuresLeaveNoFile)
{
    QTemporaryDir dir;
    {
        const QString path = dir.path() + QStringLiteral("/bad-name.xlsx");
        excel::WorkbookWriter writer(path);
        // Excel allows no slash in a sheet name. The failure carries on: the header and close()
        // fail as well.
        EXPECT_FALSE(writer.addSheet(QStringLiteral("a/b"), {}));
        EXPECT_FALSE(writer.writeHeader(0, QStringLiteral("x")));
        EXPECT_FALSE(writer.close());
        EXPECT_FALSE(writer.errorText().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    {
        excel::WorkbookWriter writer(dir.path() + QStringLiteral("/missing/folder/book.xlsx"));
        // The missing folder does not show yet; close() is the call that reports it.
        ASSERT_TRUE(writer.addSheet(QStringLiteral("数据表1"), {}));
        EXPECT_FALSE(writer.close());
        EXPECT_FALSE(writer.errorText().isEmpty());
    }
    {
        excel::WorkbookWriter writer(dir.path() + QStringLiteral("/no-sheet.xlsx"));
        EXPECT_FALSE(writer.writeCell(1, 0, QStringLiteral("x")));
        EXPECT_FALSE(writer.close());
    }
}

TEST(WorkbookWriter, ColumnNames)
{
    // Numbers count from 1 and there is no zero digit: 702 = 26 * 26 + 26 gives "ZZ", and 703
    // needs a third letter. Zero and negative numbers give an empty name.
    const struct {
        int n;
        const char *name;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {0, ""}, {-3, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(excel::ColumnName(c.n), QString::fromLatin1(c.name)) << c.n;
}

} // namespace
