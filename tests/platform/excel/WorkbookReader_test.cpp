#include "XlsFile.h"
#include "platform/excel/WorkbookReader.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using excel::SheetTable;
using excel::WorkbookReader;
using xlstest::Row;
using xlstest::Sheet;
using xlstest::XlsFile;

namespace {

QVariant T(const char *text) { return QString::fromUtf8(text); }

class WorkbookReaderTest : public ::testing::Test
{
protected:
    QString file(const QString &name, const std::vector<Sheet> &sheets)
    {
        const QString path = QDir(dir.path()).filePath(name);
        XlsFile::write(path, sheets);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(WorkbookReaderTest, ListsTheSheetsInWorkbookOrder)
{
    const QString path = file(QStringLiteral("a.xls"), {{QStringLiteral("收据"), {{T("户号")}}},
                                                        {QStringLiteral("Sheet2"), {}},
                                                        {QStringLiteral("客户 资料"), {{T("x")}}}});
    const auto names = WorkbookReader::sheetNames(path);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (QStringList{QStringLiteral("收据"), QStringLiteral("Sheet2"), QStringLiteral("客户 资料")}));
}

TEST_F(WorkbookReaderTest, ReadsHeaderAndCellsAsTheSheetShowsThem)
{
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
    EXPECT_EQ(table->rows[0], (QStringList{QStringLiteral("0001"), QStringLiteral(" 张三\t"), QStringLiteral("7"), QStringLiteral("3.5")}));
    EXPECT_EQ(table->rows[1], (QStringList{QString(), QStringLiteral("李四"), QString(), QStringLiteral("100")}));
    EXPECT_EQ(table->rows[2], (QStringList{QStringLiteral("0003"), QString(), QStringLiteral("-2"), QStringLiteral("0.3")}));
    EXPECT_EQ(table->text(1, QStringLiteral("户名")), QStringLiteral("李四"));
    EXPECT_THROW(table->text(0, QStringLiteral("地址")), std::out_of_range);
    EXPECT_THROW(table->text(3, QStringLiteral("户名")), std::out_of_range);
}

TEST_F(WorkbookReaderTest, EqualHeadersFindTheFirstColumn)
{
    const QString path = file(QStringLiteral("c.xls"), {{QStringLiteral("s"), {{T("a"), T("a")}, {T("1"), T("2")}}}});
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("s"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->text(0, QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(WorkbookReaderTest, RefusesWhatIsNoWorkbookAndUnknownSheets)
{
    QString error;
    EXPECT_FALSE(WorkbookReader::sheetNames(QDir(dir.path()).filePath(QStringLiteral("missing.xls")), &error));
    EXPECT_FALSE(error.isEmpty());

    const QString text = QDir(dir.path()).filePath(QStringLiteral("text.xls"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("户号,户名\n0001,张三\n");
    f.close();
    error.clear();
    EXPECT_FALSE(WorkbookReader::sheetNames(text, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WorkbookReader::readSheet(text, QStringLiteral("Sheet1")));

    const QString path = file(QStringLiteral("d.xls"), {{QStringLiteral("s"), {{T("a")}}}});
    error.clear();
    EXPECT_FALSE(WorkbookReader::readSheet(path, QStringLiteral("t"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WorkbookReaderTest, AnEmptySheetHasNoColumnsAndNoRecords)
{
    const QString path = file(QStringLiteral("e.xls"), {{QStringLiteral("empty"), {}}});
    const auto table = WorkbookReader::readSheet(path, QStringLiteral("empty"));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->columns.isEmpty());
    EXPECT_EQ(table->recordCount(), 0);
}

} // namespace
