/*
 * Runs the print styles against a real database and real template files in a temporary data folder
 * that is made anew for each test. A style is a row in PrintConfig whose PrintFile names a
 * template in the Print folder, and the tests check that row and file change together or not at
 * all. Refusals come back as an outcome with a message, while a database failure is thrown. Many
 * expected numbers rest on the one default receipt style that the seed provides, unless a test
 * empties the table first.
 */
#include "billing/PrintStyles.h"

#include "platform/localdb/LocalDb.h"
#include "platform/system/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened reads as empty, just like an empty file. Where that
// difference matters, the tests check that the file exists as well.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing folders and replaces any old content. A failed ASSERT leaves just this helper,
// so the calling test runs on.
void Write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A data folder as the first start leaves it: the installation's files
// copied and print.db made from its seed.
class PrintStylesTest : public ::testing::Test
{
protected:
    // The order is fixed: the files are copied, the databases are made from their seeds, and only
    // then can print.db be opened and handed to the styles.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        sys::CopyMissingInstallFiles(sys::InstallDir(), home.path());
        localdb::CreateMissingDatabases(QDir(sys::InstallDir()).filePath(QStringLiteral("seed")), home.path());
        db = std::make_unique<localdb::LocalDb>(home.filePath(QStringLiteral("print.db")));
        styles = std::make_unique<PrintStyles>(*db, home.path());
    }
    QString print(const QString &file) const { return home.filePath(QStringLiteral("Print/") + file); }
    // Read anew on each call, so it follows a test that replaces or removes the sample.
    QByteArray sample() const { return ReadAll(SampleTemplatePath(home.path())); }
    // Clears the rows but leaves the template files, so a style added next can meet a file that
    // already bears its name.
    void emptyTable() { db->exec(QStringLiteral("delete from PrintConfig")); }

    // Declared first and so destroyed last: styles and database are gone before the folder is
    // deleted.
    QTemporaryDir home;
    std::unique_ptr<localdb::LocalDb> db;
    std::unique_ptr<PrintStyles> styles;
};

TEST_F(PrintStylesTest, FirstStartHasTheDefaultReceiptStyleWithTheSampleAsItsTemplate)
{
    const auto list = styles->list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].type, kReceiptStyle);
    EXPECT_TRUE(list[0].defaultstyle);
    EXPECT_EQ(list[0].PrintFile, QStringLiteral("ss_sale1.fr3"));
    EXPECT_EQ(list[0].curno, 1);
    // Without this check the comparison below would also pass if both files were missing.
    EXPECT_FALSE(sample().isEmpty());
    EXPECT_EQ(ReadAll(print(QStringLiteral("ss_sale1.fr3"))), sample());
    // The template must be a copy of its own, or editing the style would change the sample too.
    EXPECT_FALSE(QFileInfo(print(QStringLiteral("ss_sale1.fr3"))).isSymLink());
}

// The number is the highest one in the table plus one, and gaps are not filled. With 1, 2 and 3
// taken and 2 removed, the next is 4.
TEST_F(PrintStylesTest, NewReceiptsNumberOneAboveTheHighestAndOverwriteLeftovers)
{
    emptyTable();
    StyleOutcome first = styles->add(kReceiptStyle, QStringLiteral("甲"), QStringLiteral("收据"), false);
    ASSERT_TRUE(first.ok) << first.message.toStdString();
    EXPECT_EQ(styles->find(first.recId)->PrintFile, QStringLiteral("ss_sale1.fr3"));
    const int second = styles->add(kReceiptStyle, QStringLiteral("乙"), QString(), false).recId;
    const int third = styles->add(kReceiptStyle, QStringLiteral("丙"), QString(), false).recId;
    styles->remove(second);
    EXPECT_EQ(styles->find(styles->add(kReceiptStyle, QStringLiteral("丁"), QString(), false).recId)->curno, 4);

    // The highest number freed is used again; a file left behind is replaced.
    const PrintConfig highest = *styles->find(styles->list().back().RecID);
    ASSERT_EQ(highest.curno, 4);
    // With 4 gone the highest is 3 again, so the next style gets 4 and with it the name of the
    // file left behind.
    styles->remove(highest.RecID);
    Write(print(QStringLiteral("ss_sale4.fr3")), "leftover");
    const StyleOutcome again = styles->add(kReceiptStyle, QStringLiteral("戊"), QString(), false);
    EXPECT_EQ(styles->find(again.recId)->curno, 4);
    EXPECT_EQ(ReadAll(print(QStringLiteral("ss_sale4.fr3"))), sample());
    EXPECT_TRUE(styles->find(third).has_value());

    // These are the values a new style gets without being asked for them.
    const PrintConfig row = *styles->find(again.recId);
    EXPECT_EQ(row.DefaultName, QStringLiteral("收据"));
    EXPECT_EQ(row.qty, 2);
    EXPECT_EQ(row.flag1, 0);
    EXPECT_EQ(row.flag2, 0);
}

// Each refusal leaves the table as it was. focusName sends the user back to the name field, so it
// is set when the name is at fault and not when the imported file is missing.
TEST_F(PrintStylesTest, RefusalsOfNewStyles)
{
    const size_t before = styles->list().size();
    const QString existing = styles->list().front().stylename;
    struct Case {
        const char *what;
        int type;
        QString name;
        QString imported;
        QString message;
        bool focusName;
    } cases[] = {
        {"empty name", kReceiptStyle, QString(), QString(), QStringLiteral("样式名称不能为空！"), true},
        {"receipt name taken", kReceiptStyle, existing, QString(), QStringLiteral("样式名称重复！"), true},
        {"imported file missing", kReceiptStyle, QStringLiteral("新"), home.filePath(QStringLiteral("nope.fr3")),
         QStringLiteral("模板报表文件不存在或丢失！"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const StyleOutcome o = styles->add(c.type, c.name, QString(), false, c.imported);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.focusName, c.focusName);
    }
    // A service charge bill closes the editor and stores nothing.
    const StyleOutcome service = styles->add(kServiceChargeStyle, QStringLiteral("服务"), QStringLiteral("服务收费单"), false);
    EXPECT_TRUE(service.ok);
    // No id comes back, although the outcome is ok; callers must not take ok alone as proof of a
    // new row.
    EXPECT_EQ(service.recId, 0);
    EXPECT_EQ(styles->list().size(), before);
    // The default style has number 1, so ss_sale2.fr3 is the file that a stored receipt would have
    // created.
    EXPECT_FALSE(QFileInfo::exists(print(QStringLiteral("ss_sale2.fr3"))));
}

// Names reach the database as values, so a quote neither breaks a statement nor turns the check
// for duplicates into one that matches every row.
TEST_F(PrintStylesTest, QuotesInNamesAreJustCharacters)
{
    const QString name = QStringLiteral("O'Neil' or '1'='1");
    const StyleOutcome added = styles->add(kReceiptStyle, name, QStringLiteral("it's"), false);
    ASSERT_TRUE(added.ok);
    EXPECT_EQ(styles->find(added.recId)->stylename, name);
    EXPECT_EQ(styles->find(added.recId)->MydefineName, QStringLiteral("it's"));
    EXPECT_EQ(styles->add(kReceiptStyle, name, QString(), false).message, QStringLiteral("样式名称重复！"));
    // Another style may not take the name; the style itself keeps it.
    const int other = styles->list().front().RecID;
    EXPECT_EQ(styles->change(other, name, QString(), false).message, QStringLiteral("样式名称重复！"));
    // The check leaves out the style being changed; otherwise saving it under its old name would
    // be refused.
    EXPECT_TRUE(styles->change(added.recId, name, QStringLiteral("新'抬头"), true).ok);
    EXPECT_EQ(styles->find(added.recId)->MydefineName, QStringLiteral("新'抬头"));
}

// Adding a receipt compares its name with other receipts only, whereas renaming compares it with
// the styles of every type.
TEST_F(PrintStylesTest, RenameChecksEveryTypeAndDefaultsListFirst)
{
    emptyTable();
    // Inserted directly, because add stores no row for a service charge style.
    db->exec(QStringLiteral("insert into PrintConfig (stylename,type,defaultstyle) values ('服务',1,0)"));
    const int a = styles->add(kReceiptStyle, QStringLiteral("A"), QString(), false).recId;
    const int b = styles->add(kReceiptStyle, QStringLiteral("B"), QString(), false).recId;
    // A new receipt may share a service style's name, a renamed one may not.
    EXPECT_TRUE(styles->add(kReceiptStyle, QStringLiteral("服务"), QString(), false).ok);
    EXPECT_EQ(styles->change(a, QStringLiteral("服务"), QString(), false).message, QStringLiteral("样式名称重复！"));

    EXPECT_TRUE(styles->setDefault(b, true).ok);
    // B was added after A, so it is the default mark and not the id that puts it first.
    EXPECT_EQ(styles->list().front().RecID, b);
    // True is stored as -1, so SQL that tests the column for 1 would miss the default style.
    EXPECT_EQ(db->firstRow(QStringLiteral("select defaultstyle from PrintConfig where RecID=?"), {b}).value(0).toInt(), -1);
}

// A template edited by the user may be lost only to a complete copy of the sample. Each case below
// breaks the copy at another point and expects the old content.
TEST_F(PrintStylesTest, RestoreReplacesTheTemplateOnlyWithACompleteCopy)
{
    const PrintConfig style = styles->list().front();
    const QString file = styles->templatePath(style);
    Write(file, "edited");
    EXPECT_EQ(styles->restoreDefault(style.RecID).message, QStringLiteral("恢复成功！"));
    EXPECT_EQ(ReadAll(file), sample());

    // Without the sample the edited template stays as it was.
    Write(file, "edited");
    QFile::remove(SampleTemplatePath(home.path()));
    EXPECT_EQ(styles->restoreDefault(style.RecID).message, QStringLiteral("报表文件不存在或丢失！"));
    EXPECT_EQ(ReadAll(file), QByteArray("edited"));

    // A copy that cannot be written (the Print folder read-only) keeps it too.
    Write(SampleTemplatePath(home.path()), "sample");
    // The template itself stays writable. It is the folder that refuses new or renamed entries,
    // and this makes the restore fail.
    QFile::setPermissions(home.filePath(QStringLiteral("Print")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const StyleOutcome failed = styles->restoreDefault(style.RecID);
    // Given back before anything is checked, as svc.fr3 is written here later and the temporary
    // folder must be removable at the end.
    QFile::setPermissions(home.filePath(QStringLiteral("Print")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Permissions do not hold back root, for whom the restore succeeds, so the failure is checked
    // for other users alone.
    if (::geteuid() != 0) {
        EXPECT_EQ(failed.message, QStringLiteral("恢复失败！"));
        EXPECT_EQ(ReadAll(file), QByteArray("edited"));
    }

    // A service style has no sample to restore from.
    db->exec(QStringLiteral("insert into PrintConfig (stylename,type,PrintFile) values ('服务',1,'svc.fr3')"));
    Write(print(QStringLiteral("svc.fr3")), "service");
    const int svc = db->firstRow(QStringLiteral("select RecID from PrintConfig where type=1")).value(0).toInt();
    EXPECT_EQ(styles->restoreDefault(svc).message, QStringLiteral("报表文件不存在或丢失！"));
    EXPECT_EQ(ReadAll(print(QStringLiteral("svc.fr3"))), QByteArray("service"));
}

// The row goes first and the file after it. The other way round, a failed delete would leave a
// style without its template.
TEST_F(PrintStylesTest, DeleteRemovesTheFileOnlyAfterTheRow)
{
    const PrintConfig style = styles->list().front();
    const QString file = styles->templatePath(style);
    ASSERT_TRUE(QFileInfo::exists(file));

    // A row that cannot be deleted keeps its file.
    db->exec(QStringLiteral("create trigger keep before delete on PrintConfig begin select raise(abort, 'locked'); end"));
    // A database error is thrown to the caller instead of coming back as an outcome with a
    // message.
    EXPECT_THROW(styles->remove(style.RecID), localdb::LocalDbError);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(styles->find(style.RecID).has_value());

    db->exec(QStringLiteral("drop trigger keep"));
    EXPECT_TRUE(styles->remove(style.RecID).ok);
    EXPECT_FALSE(styles->find(style.RecID).has_value());
    EXPECT_FALSE(QFileInfo::exists(file));
}

// PrintFile comes from the table and may hold any text. A name that is not a plain file name gives
// an empty path, which restore refuses.
TEST_F(PrintStylesTest, PrintFilesNeverLeaveThePrintFolder)
{
    Write(home.filePath(QStringLiteral("victim.db")), "keep");
    // From the Print folder this name leads to victim.db in the data folder, the file written
    // above.
    db->exec(QStringLiteral("insert into PrintConfig (stylename,type,PrintFile) values ('坏',0,'../victim.db')"));
    const int bad = db->firstRow(QStringLiteral("select RecID from PrintConfig where stylename='坏'")).value(0).toInt();
    EXPECT_TRUE(styles->templatePath(*styles->find(bad)).isEmpty());
    EXPECT_EQ(styles->restoreDefault(bad).message, QStringLiteral("恢复失败！"));
    // The row can still be deleted, so a bad entry does not stay in the list for good; the file it
    // points to is left alone.
    EXPECT_TRUE(styles->remove(bad).ok);
    EXPECT_EQ(ReadAll(home.filePath(QStringLiteral("victim.db"))), QByteArray("keep"));
    // Both kinds of slash are refused on every platform, as are the parent folder and an empty
    // name.
    for (const char *name : {"a/b.fr3", "..\\x.fr3", "..", ""})
        EXPECT_TRUE(StyleTemplatePath(home.path(), QString::fromUtf8(name)).isEmpty()) << name;
    EXPECT_EQ(StyleTemplatePath(QStringLiteral("/d"), QStringLiteral("ss_sale2.fr3")), QStringLiteral("/d/Print/ss_sale2.fr3"));
}

TEST_F(PrintStylesTest, ExportCopiesTheTemplateOverAnExistingFile)
{
    const PrintConfig style = styles->list().front();
    const QString target = home.filePath(QStringLiteral("out/收据.fr3"));
    // Creates the out folder as well, so the export finds both the folder and an older file to
    // replace.
    Write(target, "old");
    EXPECT_EQ(styles->exportTo(style.RecID, target).message, QStringLiteral("导出成功！"));
    EXPECT_EQ(ReadAll(target), sample());
    // Without a template there is nothing to export, and the message names that cause although the
    // target could be written.
    QFile::remove(styles->templatePath(style));
    EXPECT_EQ(styles->exportTo(style.RecID, target).message, QStringLiteral("报表文件不存在或丢失！"));
}

} // namespace
