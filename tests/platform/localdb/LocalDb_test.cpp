/*
 * Exercises LocalDb and its helpers on real database files, which the fixture builds from the seed
 * scripts in a fresh temporary directory for each test. A test opens a file by name, writes
 * through exec() with bound values and reads back through query() or firstRow(), so statements,
 * parameters and row lookup are checked together. The tests that damage, move or reopen files rely
 * on that private directory. The last two tests work on script text and need no seeded databases,
 * so they run without the fixture.
 */
#include "platform/localdb/LocalDb.h"

#include "BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using localdb::LocalDb;
using localdb::LocalDbError;

namespace {

// Built on the source directory recorded in the build info, so the tests find the seed scripts
// whatever directory they are started from.
QString SeedDir()
{
    return QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/data/seed");
}

// GoogleTest makes a new fixture object for each test, so no test sees another's rows.
// QTemporaryDir deletes the directory when the fixture is destroyed, after the handles local to
// the test body have closed.
class LocalDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing is opened under an
        // invalid path.
        ASSERT_TRUE(dir.isValid());
        created = localdb::CreateMissingDatabases(SeedDir(), dir.path());
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QStringList created;
};

TEST_F(LocalDbTest, SeedsCreateTheFourDatabasesWithTheOriginalTablesAndColumns)
{
    // List equality includes order, so the names must come back sorted as well as complete.
    EXPECT_EQ(created, (QStringList{QStringLiteral("config.db"), QStringLiteral("knows.db"),
                                    QStringLiteral("local.db"), QStringLiteral("print.db")}));
    const struct {
        const char *file;
        const char *table;
        const char *columns;
    } expected[] = {
        {"local.db", "Server", "ConType,ServerIP,Port,PWD"},
        {"local.db", "RemberPWD", "PWD"},
        {"config.db", "g_config",
         "recid,gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno"},
        {"print.db", "PrintConfig",
         "RecID,stylename,type,defaultstyle,DefaultName,MydefineName,PrintFile,curno,flag1,flag2,qty"},
        {"knows.db", "knows", "recid,content"},
    };
    for (const auto &e : expected) {
        LocalDb db(path(e.file));
        QStringList columns;
        for (const auto &row : db.query(QStringLiteral("select name from pragma_table_info(?)"), {QString::fromLatin1(e.table)}))
            columns << row.text(QStringLiteral("name"));
        EXPECT_EQ(columns.join(QLatin1Char(',')), QString::fromLatin1(e.columns)) << e.file << " " << e.table;
    }
}

TEST_F(LocalDbTest, ExistingDatabasesAreNeverRecreated)
{
    {
        // The inner scope closes this handle before the databases are created again. The row is
        // the marker: Server is empty after seeding, so a rebuilt file could not return it.
        LocalDb local(path("local.db"));
        local.exec(QStringLiteral("insert into Server (ConType, ServerIP, Port, PWD) values (?, ?, ?, ?)"),
                   {1, QStringLiteral("example.org"), 9000, QString()});
    }
    EXPECT_TRUE(localdb::CreateMissingDatabases(SeedDir(), dir.path()).isEmpty());
    LocalDb local(path("local.db"));
    EXPECT_EQ(local.firstRow(QStringLiteral("select * from Server")).text(QStringLiteral("ServerIP")),
              QStringLiteral("example.org"));
}

TEST_F(LocalDbTest, ValuesTravelAsParametersSoQuotesAreJustCharacters)
{
    LocalDb print(path("print.db"));
    // Start from an empty style table, without the delivered receipt style.
    print.exec(QStringLiteral("delete from PrintConfig"), {});
    // Pasted into the statement text, the quote after O would end the literal and the rest would
    // run as SQL. Bound to a placeholder, it has to come back unchanged.
    const QString tricky = QStringLiteral("O'Brien'); drop table PrintConfig; --");
    // exec() returns the number of rows affected, here 1 for the insert and 1 for the update
    // below.
    EXPECT_EQ(print.exec(QStringLiteral("insert into PrintConfig (stylename, type, defaultstyle) values (?, ?, ?)"),
                         {tricky, 0, localdb::YesNo(true)}),
              1);
    const auto rows = print.query(QStringLiteral("select RecID, stylename from PrintConfig where stylename = ?"), {tricky});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(QStringLiteral("stylename")), tricky);
    EXPECT_EQ(print.exec(QStringLiteral("update PrintConfig set MydefineName = ? where stylename = ?"),
                         {QStringLiteral("'"), tricky}),
              1);
    // The lookup uses lower case while the select spells MydefineName, so this also pins that
    // column names are matched without regard to case.
    EXPECT_EQ(print.firstRow(QStringLiteral("select MydefineName from PrintConfig")).text(QStringLiteral("mydefinename")),
              QStringLiteral("'"));
}

TEST_F(LocalDbTest, YesNoColumnsKeepMinusOneSoDefaultsSortFirst)
{
    LocalDb print(path("print.db"));
    // Start from an empty style table, without the delivered receipt style.
    print.exec(QStringLiteral("delete from PrintConfig"), {});
    const struct {
        const char *name;
        bool isDefault;
    } styles[] = {{"plain", false}, {"default", true}, {"other", false}};
    for (const auto &s : styles)
        print.exec(QStringLiteral("insert into PrintConfig (stylename, defaultstyle) values (?, ?)"),
                   {QString::fromLatin1(s.name), localdb::YesNo(s.isDefault)});
    QStringList order;
    for (const auto &row : print.query(QStringLiteral("select stylename, defaultstyle from PrintConfig order by defaultstyle asc, RecID asc")))
        order << row.text(QStringLiteral("stylename"));
    // Stored values are 0, -1, 0 in insertion order. Ascending order puts the -1 of "default"
    // first, and RecID settles the tie so that "plain" stays before "other".
    EXPECT_EQ(order, (QStringList{QStringLiteral("default"), QStringLiteral("plain"), QStringLiteral("other")}));
    EXPECT_EQ(print.firstRow(QStringLiteral("select defaultstyle from PrintConfig where stylename='default'")).value(0).toInt(), -1);
    EXPECT_TRUE(localdb::IsYes(-1));
    EXPECT_FALSE(localdb::IsYes(0));
    // A C++ true (1) is not an Access yes; the table refuses it rather than
    // sorting it after the no rows.
    EXPECT_THROW(print.exec(QStringLiteral("insert into PrintConfig (stylename, defaultstyle) values ('x', ?)"), {true}),
                 LocalDbError);
}

TEST_F(LocalDbTest, AnUnknownColumnNameThrowsInsteadOfReadingEmpty)
{
    LocalDb local(path("local.db"));
    local.exec(QStringLiteral("insert into RemberPWD (PWD) values (?)"), {QStringLiteral("x")});
    const auto row = local.firstRow(QStringLiteral("select * from RemberPWD"));
    EXPECT_EQ(row.text(QStringLiteral("pwd")), QStringLiteral("x"));
    EXPECT_THROW(row.value(QStringLiteral("PWDX")), LocalDbError);
    // With no matching row, firstRow() gives a row of zero columns instead of throwing. A caller
    // can tell "no row" by columnCount().
    EXPECT_EQ(local.firstRow(QStringLiteral("select * from Server")).columnCount(), 0);
}

TEST_F(LocalDbTest, MissingOrDamagedFilesThrowAndAreLeftAlone)
{
    EXPECT_THROW(LocalDb(path("nothere.db")), LocalDbError);
    // SQLite's default way of opening creates an absent file, so the throw alone would not prove
    // that nothing was left on disk.
    EXPECT_FALSE(QFileInfo::exists(path("nothere.db")));

    QFile junk(path("local.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes lack the header of an SQLite file. SQLite may not notice until the file is first
    // read, yet the constructor itself is expected to throw.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(LocalDb(path("local.db")), LocalDbError);
    QFile check(path("local.db"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The full content is compared, so a handle that truncated, repaired or replaced the file
    // while failing would be caught.
    EXPECT_EQ(check.readAll(), QByteArray(4096, 'x'));
}

TEST_F(LocalDbTest, BadStatementsThrowWithTheFileName)
{
    LocalDb local(path("local.db"));
    // Caught by hand because the message has to be inspected; FAIL() covers the case where the
    // query returns normally.
    try {
        local.query(QStringLiteral("select * from NoSuchTable"));
        FAIL() << "no exception";
    } catch (const LocalDbError &e) {
        EXPECT_NE(std::string(e.what()).find("local.db"), std::string::npos) << e.what();
    }
}

TEST_F(LocalDbTest, ATransactionLeftWithoutCommitRollsBack)
{
    LocalDb local(path("local.db"));
    {
        // The transaction ends with this scope. Without commit() its destructor undoes the insert,
        // so "a" is gone at the check below.
        LocalDb::Transaction tx(local);
        local.exec(QStringLiteral("insert into RemberPWD (PWD) values (?)"), {QStringLiteral("a")});
    }
    EXPECT_TRUE(local.query(QStringLiteral("select * from RemberPWD")).empty());
    {
        // Beginning again on the same handle shows that the rollback left no transaction open.
        // Only "b" is committed, hence the count of 1.
        LocalDb::Transaction tx(local);
        local.exec(QStringLiteral("insert into RemberPWD (PWD) values (?)"), {QStringLiteral("b")});
        tx.commit();
    }
    EXPECT_EQ(local.query(QStringLiteral("select * from RemberPWD")).size(), 1u);
}

TEST_F(LocalDbTest, TwoHandlesOnOneFileSeeEachOthersWrites)
{
    LocalDb a(path("knows.db"));
    LocalDb b(path("knows.db"));
    a.exec(QStringLiteral("delete from knows"));   // the delivered tips
    // Outside a Transaction each statement takes effect at once, so b sees the row without a being
    // closed. The text also checks that Chinese characters and CR LF survive.
    a.exec(QStringLiteral("insert into knows (content) values (?)"), {QStringLiteral("第一条\r\n提示")});
    EXPECT_EQ(b.firstRow(QStringLiteral("select content from knows")).text(QStringLiteral("content")),
              QStringLiteral("第一条\r\n提示"));
    // Moving hands the open connection to the new object; a is not used after this.
    LocalDb moved = std::move(a);
    EXPECT_EQ(moved.query(QStringLiteral("select * from knows")).size(), 1u);
}

TEST(LocalDbScript, SplitsOnSemicolonsOutsideQuotesAndDropsComments)
{
    // The semicolons in the comment, in 'x;y' and after the doubled quote in 'it''s; fine' must
    // not split. The last two lines hold only blanks and a semicolon and give no statement, which
    // leaves three, trimmed and without their terminators.
    const QString script = QStringLiteral(
        "-- a comment; with a semicolon\n"
        "create table t (a text);\n"
        "insert into t values ('x;y'); insert into t values ('it''s; fine');\n"
        "  \n;");
    EXPECT_EQ(LocalDb::SplitScript(script),
              (QStringList{QStringLiteral("create table t (a text)"), QStringLiteral("insert into t values ('x;y')"),
                           QStringLiteral("insert into t values ('it''s; fine')")}));
}

TEST(LocalDbScript, AFailingScriptLeavesNoFileBehind)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("broken.db"));
    // The first statement is valid and the second is not, so the failure comes after work has
    // begun. Neither the target nor its ".partial" neighbour may remain.
    EXPECT_THROW(LocalDb::CreateFromScript(target, QStringLiteral("create table a (x); create tabel b (y);")), LocalDbError);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".partial")));
}

} // namespace
