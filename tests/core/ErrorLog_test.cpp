/*
 * Checks the daily error log by writing into a temporary folder and comparing raw bytes.
 * WriteErrorLog takes its folder from the shared Session().AppDir, so the fixture points that at
 * the temporary folder before a test and puts the old value back after it. AppendErrorLog gets
 * folder and day as arguments and needs no session state.
 */
#include "core/ErrorLog.h"
#include "core/SessionState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An unreadable file gives an empty array, which cannot equal an expected log because that begins
// with the two mark bytes.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Low byte first: 'a' (U+0061) becomes 61 00. Building the bytes by hand keeps the expectation
// independent of the log's own encoding.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

class ErrorLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedAppDir = Session().AppDir;
        Session().AppDir = dir.path();
    }
    void TearDown() override { Session().AppDir = savedAppDir; }

    QString todaysLog() const
    {
        return dir.path() + QStringLiteral("/ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
               + QStringLiteral(".txt");
    }

    QTemporaryDir dir;
    QString savedAppDir;
};

TEST_F(ErrorLogTest, TwoEntriesOneDayOneFileOneByteOrderMark)
{
    const QString first = ErrorLogEntry(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)), 90000, QStringLiteral("无法写入"));
    // WriteErrorLog takes finished text, so this entry need not have the layout of ErrorLogEntry.
    const QString second = QStringLiteral("第2行【2024-03-05 09:08:07】\r\n");
    EXPECT_EQ(first, QStringLiteral("[2024-03-05 09:08:07]\t错误代码：90000\t错误信息：无法写入\r\n"));

    WriteErrorLog(first);
    WriteErrorLog(second);

    EXPECT_EQ(ReadAll(todaysLog()), QByteArray("\xFF\xFE", 2) + Utf16Le(first) + Utf16Le(second));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/ErrorLog")).entryList(QDir::Files).size(), 1);
}

TEST_F(ErrorLogTest, EachDayHasItsOwnFileWithItsOwnMark)
{
    // Neither "nested" nor "ErrorLog" exists yet, so the append has to create both levels.
    const QString folder = dir.path() + QStringLiteral("/nested/ErrorLog");
    EXPECT_TRUE(AppendErrorLog(folder, QDate(2024, 1, 1), QStringLiteral("a\r\n")));
    EXPECT_TRUE(AppendErrorLog(folder, QDate(2024, 1, 2), QStringLiteral("b\r\n")));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/2024-01-01.txt")), QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("a\r\n")));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/2024-01-02.txt")), QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("b\r\n")));
}

TEST_F(ErrorLogTest, AnEntryWithoutItsLineBreakNeverRunsIntoTheNext)
{
    // Two runs of one day, the first handing over a text without a line end.
    const QString folder = dir.path() + QStringLiteral("/ErrorLog");
    const QDate day(2024, 1, 1);
    EXPECT_TRUE(AppendErrorLog(folder, day, QStringLiteral("第一次")));
    EXPECT_TRUE(AppendErrorLog(folder, day, QStringLiteral("第二次\r\n")));
    EXPECT_TRUE(AppendErrorLog(folder, day, QStringLiteral("第三次\n")));
    // The missing break is filled in as \r\n, while an entry ending in a bare \n keeps it
    // unchanged.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/2024-01-01.txt")),
              QByteArray("\xFF\xFE") + Utf16Le(QStringLiteral("第一次\r\n第二次\r\n第三次\n")));
}

TEST_F(ErrorLogTest, FailuresAreSwallowed)
{
    // A file where the folder should be: nothing can be written, nothing is thrown.
    QFile blocker(dir.path() + QStringLiteral("/ErrorLog"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NO_THROW(WriteErrorLog(QStringLiteral("lost")));
    // The same path as above, now passed directly: AppendErrorLog reports the failure through its
    // result.
    EXPECT_FALSE(AppendErrorLog(blocker.fileName(), QDate(2024, 1, 1), QStringLiteral("lost")));
}

} // namespace
