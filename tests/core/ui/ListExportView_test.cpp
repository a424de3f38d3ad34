/*
 * Checks the export of a list widget, from the snapshot of its columns and rows to the finished
 * file and the message about it. ExportListViewToExcel() writes a workbook into the Export folder
 * under the session's AppDir, or a CSV file when that fails, and reports the result as an
 * ExportOutcome. ExportToExcel() is tested together with the progress window and the message box.
 * The fixture points AppDir at a temporary folder, since the session outlives a single test.
 */
#include "core/ui/ListExportView.h"

#include "core/SessionState.h"
#include "core/ui/ProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Returns the workbook's shared strings as raw XML, or an empty string if the archive or the entry
// cannot be opened. An .xlsx file is a zip archive, so a test can look for a cell text without
// parsing the sheet.
QString SharedStrings(const QString &path)
{
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return QString();
    QByteArray data;
    if (zip_file_t *file = zip_fopen(archive, "xl/sharedStrings.xml", 0)) {
        char buffer[4096];
        zip_int64_t n;
        // zip_fread() returns 0 at the end and a negative value on error; both end the loop, and
        // only the n bytes just read are appended.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, qsizetype(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return QString::fromUtf8(data);
}

// A list window's list: report style, check boxes in column 0, a hidden key
// column behind the configured ones.
class ListExportViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("LANLI_NO_OPEN", "1");
        savedAppDir = Session().AppDir;
        Session().AppDir = dir.path();

        list.setRootIsDecorated(false);
        list.setColumnCount(4);
        list.setHeaderLabels({QStringLiteral("ID"), QStringLiteral("客户编号"), QStringLiteral("金额"),
                              QStringLiteral("saleid")});
        list.setColumnWidth(0, 60);
        list.setColumnWidth(1, 100);
        list.setColumnWidth(2, 80);
        list.setColumnHidden(3, true);
        // The leading zeros in the customer numbers would be lost if the export turned them into
        // numbers.
        const char *rows[][4] = {{"1", "00017", "10", "key-a"}, {"2", "00018", "20", "key-b"},
                                 {"3", "00019", "30", "key-c"}};
        for (const auto &r : rows) {
            auto *item = new QTreeWidgetItem(&list);
            for (int j = 0; j < 4; ++j)
                item->setText(j, QString::fromUtf8(r[j]));
            // Setting a state, even Unchecked, is what gives a tree item its check box.
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    // Google Test calls this even when a test body stops at a failed ASSERT, so the changed path
    // and environment variable do not reach later tests.
    void TearDown() override
    {
        Session().AppDir = savedAppDir;
        qunsetenv("LANLI_NO_OPEN");
    }

    QTemporaryDir dir;
    QString savedAppDir;
    QTreeWidget list;
};

TEST_F(ListExportViewTest, SnapshotHasTheConfiguredColumnsOnly)
{
    const ListSnapshot snapshot = SnapshotOf(&list);
    // The widget has four columns; the hidden one appears neither here nor in the cells of a row.
    ASSERT_EQ(snapshot.columns.size(), 3);
    EXPECT_EQ(snapshot.columns[1].caption, QStringLiteral("客户编号"));
    EXPECT_EQ(snapshot.columns[1].pixelWidth, 100);
    EXPECT_TRUE(snapshot.hasCheckBoxes);
    ASSERT_EQ(snapshot.rows.size(), 3);
    EXPECT_EQ(ExportRowCells(snapshot, 0), (QStringList{"1", "00017", "10"}));
}

TEST_F(ListExportViewTest, ExportsCheckedRowsIntoTheExportFolder)
{
    list.topLevelItem(0)->setCheckState(0, Qt::Checked);
    list.topLevelItem(2)->setCheckState(0, Qt::Checked);

    int steps = 0;
    ExportProgress progress;
    progress.step = [&] { ++steps; };
    const ExportOutcome outcome = ExportListViewToExcel(&list, progress);
    ASSERT_EQ(outcome.kind, ExportOutcome::Workbook) << outcome.error.toStdString();
    EXPECT_EQ(outcome.path, dir.path() + QStringLiteral("/Export/导出数据.xlsx"));
    // The list has three rows and two are checked, so a step for each written row would give 2.
    EXPECT_EQ(steps, 3);

    // An unreadable file would give an empty string, in which the checks for absent texts pass;
    // the checks for present ones rule that out.
    const QString strings = SharedStrings(outcome.path);
    EXPECT_TRUE(strings.contains(QStringLiteral("[ID]")));
    EXPECT_TRUE(strings.contains(QStringLiteral("00017")));
    EXPECT_FALSE(strings.contains(QStringLiteral("00018")));
    EXPECT_TRUE(strings.contains(QStringLiteral("00019")));
    EXPECT_FALSE(strings.contains(QStringLiteral("key-")));
    EXPECT_FALSE(strings.contains(QStringLiteral("saleid")));
}

TEST_F(ListExportViewTest, TheProgressWindowFollowsTheExportAndTheOperatorLearnsWhereTheFileIs)
{
    // The window must exist before the export starts, so that the export finds it as the current
    // instance.
    ProgressWindow window;
    const ExportOutcome outcome = ExportToExcel(&list);
    ASSERT_EQ(outcome.kind, ExportOutcome::Workbook);
    const QList<QMessageBox *> told = list.findChildren<QMessageBox *>();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0]->text(), QStringLiteral("导出成功！文件已保存到：\r\n") + QDir::toNativeSeparators(outcome.path));
    EXPECT_EQ(told[0]->windowTitle(), QStringLiteral("提示"));
    EXPECT_TRUE(told[0]->isVisible());
    // The box must not hold up the export: one run with exec() would keep ExportToExcel() from
    // returning until somebody closed it.
    EXPECT_FALSE(told[0]->isModal());
    told[0]->close();
    // The maximum stays at the three rows after the run and shows that the window followed it,
    // while value, visibility and text are reset.
    EXPECT_EQ(window.m_progressBar->maximum(), 3);
    EXPECT_EQ(window.m_progressBar->value(), 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.m_textLabel->text(), QStringLiteral("正在处理数据，请稍候......"));
}

TEST_F(ListExportViewTest, EmptyListExportsNothing)
{
    // clear() removes the rows but keeps the columns, so it is the lack of rows that gives
    // Nothing, and not even the folder is created.
    list.clear();
    EXPECT_EQ(ExportToExcel(&list).kind, ExportOutcome::Nothing);
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/Export")).exists());
}

TEST_F(ListExportViewTest, CsvWhenTheWorkbookCannotBeWritten)
{
    // A plain file takes the export folder's name, so the folder cannot be created and the
    // workbook cannot be written there.
    QFile blocker(dir.path() + QStringLiteral("/Export"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No row is checked, yet the file checked below contains the first one: a list without checks
    // is still exported.
    const ExportOutcome outcome = ExportListViewToExcel(&list);
    ASSERT_EQ(outcome.kind, ExportOutcome::Csv);
    EXPECT_TRUE(ExportDoneText(outcome).endsWith(QDir::toNativeSeparators(outcome.path)));
    EXPECT_TRUE(ExportDoneText(outcome).contains(QStringLiteral("CSV")));
    EXPECT_TRUE(ExportDoneText(ExportOutcome()).isEmpty());
    QFile csv(outcome.path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Three bytes stand before the header, the length of a UTF-8 byte order mark; left in, they
    // would make the startsWith() check fail.
    const QString text = QString::fromUtf8(csv.readAll().mid(3));
    // Captions are written bare and cells in quotes, with a comma after the last field too and
    // CRLF at the line's end. Excel takes a text file that starts with a plain ID for SYLK, which
    // the brackets avoid.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[ID],客户编号,金额,\r\n\"1\",\"00017\",\"10\",\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("key-")));
}

} // namespace
