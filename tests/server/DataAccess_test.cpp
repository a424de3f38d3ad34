/*
 * Runs DataReader and DataWriter on an account database created afresh for each test. Clients send
 * table names, column lists and conditions as pieces of SQL, so much of the work here is to show
 * which pieces are refused with a MethodError and that a refused write leaves the data as it was.
 * The other tests follow accepted requests through paging, duplicate checks and the conversion to
 * wire types. Results are often checked over the writer's own connection, which does not pass
 * through the rules under test.
 */
#include "AccountDb.h"
#include "AccountSchema.h"
#include "DataReader.h"
#include "DataWriter.h"
#include "MethodError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class DataAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a usable directory the database could not be opened, so the set-up stops here.
        ASSERT_TRUE(dir.isValid());
        // Opening a new file must also create the tables, since the next statement already inserts
        // into them.
        db = std::make_unique<AccountDb>(dir.filePath(QStringLiteral("account.db")));
        // The page size of 2 is what the paging test counts with. The three departments get the
        // ids 1 to 3 in this order, and later tests name them by id. The staffsecret row gives the
        // forbidden reads something to find.
        db->writer().exec(QStringLiteral(
            "insert into xt_accountset (cfgkey, cfgvalues) values ('pagesize', '2');"
            "insert into aa_department (name) values ('营业厅'), ('收费一部'), ('财务部');"
            "insert into xt_staffsecret (staffid, hash) values (1, 'secret-hash');"));
    }

    // Sets neither order nor page; a test that needs them fills them in on the returned request.
    DataReader::Request request(const QString &from, const QString &fields = QStringLiteral("*"),
                                const QString &where = QString(), int mode = 0)
    {
        DataReader::Request r;
        r.mode = mode;
        r.from = from;
        r.fields = fields;
        r.where = where;
        return r;
    }
    rpc::DataSet read(const QString &from, const QString &fields = QStringLiteral("*"), const QString &where = QString())
    {
        return DataReader(*db).read(request(from, fields, where));
    }
    // Goes round DataReader on purpose, so that it can also count xt_staffsecret, which a read
    // refuses.
    qint64 count(const QString &table)
    {
        return db->writer().scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    }

    // Declared before db, so it is destroyed after it: the database is closed before its directory
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<AccountDb> db;
};

// Each row puts its forbidden piece in one of the three places a client can fill: from, fields or
// where. The secret table must be out of reach even when the named table is an allowed one, so
// checking the from text alone would not be enough.
TEST_F(DataAccessTest, ReadsRefuseWhatAClientMayNotReach)
{
    const struct {
        const char *from, *fields, *where;
    } refused[] = {
        {"xt_staffsecret", "*", ""},                                              // the password table
        {"aa_staff a", "(select hash from xt_staffsecret limit 1)", ""},          // ... also through a sub-select
        {"aa_staff", "*", "staffid in (select staffid from xt_staffsecret)"},
        {"sqlite_master", "*", ""},                                               // not a known table
        {"no_such_table", "*", ""},
        {"aa_staff a b c", "*", ""},                                              // from is a name and an alias only
        {"aa_staff,xt_staffsecret", "*", ""},
        {"aa_staff", "*", "1=1; pragma writable_schema=1"},                        // two statements
        {"aa_staff", "(select count(*) from pragma_table_info('aa_staff'))", ""}, // PRAGMA by function
        {"aa_staff", "load_extension('x')", ""},                                  // functions that touch files
        {"aa_staff", "*", "1=1) union select * from sqlite_master where (1=1"},
    };
    for (const auto &r : refused) {
        EXPECT_THROW(read(QString::fromUtf8(r.from), QString::fromUtf8(r.fields), QString::fromUtf8(r.where)), MethodError)
            << r.from << " | " << r.fields << " | " << r.where;
    }
    // ATTACH never runs on a read, and even a direct one is refused by the guard.
    EXPECT_THROW(DataReader(*db).select(QStringLiteral("attach database 'x.db' as x")), MethodError);
    EXPECT_THROW(DataReader(*db).select(QStringLiteral("pragma table_info(aa_staff)")), MethodError);
    EXPECT_THROW(DataReader(*db).select(QStringLiteral("delete from aa_department")), MethodError);
    // The delete above had no condition; three rows left means it was stopped before it ran.
    EXPECT_EQ(count(QStringLiteral("aa_department")), 3);
}

// In descending order of id the pages are 3, 2 and then 1, so page 2 holds just the first
// department, 营业厅. Three records at two a page make two pages.
TEST_F(DataAccessTest, ReadsPagesAndCounts)
{
    DataReader reader(*db);
    DataReader::Request r = request(QStringLiteral("aa_department a"), QStringLiteral("a.name"));
    r.order = QStringLiteral("departmentid desc");
    // Mode 1 asks for one page; the helper's default of 0 is used by the reads that want all rows.
    r.mode = 1;
    r.page = 2;
    const rpc::DataSet page = reader.read(r);
    ASSERT_EQ(page.recordCount(), 1);   // page size 2 from the account set's settings
    EXPECT_EQ(page.value(0, 0).toString(), QStringLiteral("营业厅"));
    // The counts cover the whole selection, not the page asked for: 3 records although the page
    // has one.
    const DataReader::Counts c = reader.counts(r);
    EXPECT_EQ(c.records, 3);
    EXPECT_EQ(c.pages, 2);
}

// Values are written as quoted text and must come back typed by their column: 12.50 as a decimal
// that reads 12.5, the date as a real date, and the id equal to the one the insert reported.
TEST_F(DataAccessTest, DecimalsBitsAndDatesComeBackInTheirWireTypes)
{
    DataWriter writer(*db);
    // The six parts are the table, its columns, their values, the condition that finds a
    // duplicate, the label for the message and the id column.
    const auto inserted = writer.insert({QStringLiteral("aa_company"),
                                         QStringLiteral("tablecode,name,s_price1,s_curqty1,nextdate"),
                                         QStringLiteral("'KH1','王伟','12.50','5','2024-03-05'"),
                                         QStringLiteral("tablecode='KH1'"), QStringLiteral("客户户号"),
                                         QStringLiteral("companyid")});
    ASSERT_TRUE(inserted.error.isEmpty()) << inserted.error.toStdString();
    // No id is below 0, so this duplicate condition matches nothing and the insert goes through.
    writer.insert({QStringLiteral("aa_chargetype"), QStringLiteral("name,defaultflag"), QStringLiteral("'现金',5"),
                   QStringLiteral("chargetypeid<0"), QStringLiteral("收款方式"), QStringLiteral("chargetypeid")});

    const rpc::DataSet company = read(QStringLiteral("v_aa_company a"), QStringLiteral("companyid,s_price1,s_curqty1,nextdate,name"));
    ASSERT_EQ(company.recordCount(), 1);
    EXPECT_EQ(company.columns()[0].type, rpc::ftInt32);
    EXPECT_EQ(company.columns()[1].type, rpc::ftBcd);
    EXPECT_EQ(company.value(0, 1).toString(), QStringLiteral("12.5"));
    EXPECT_EQ(company.value(0, 2).toString(), QStringLiteral("5"));
    EXPECT_EQ(company.columns()[3].type, rpc::ftDate);
    EXPECT_EQ(company.value(0, 3).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(company.columns()[4].type, rpc::ftWideString);
    EXPECT_EQ(company.value(0, 0).toLongLong(), inserted.newId);

    const rpc::DataSet charge = read(QStringLiteral("aa_chargetype"), QStringLiteral("defaultflag"));
    EXPECT_EQ(charge.columns()[0].type, rpc::ftBoolean);
    EXPECT_EQ(charge.value(0, 0), QVariant(true));
    // Reading true would fit a stored 5 as well; this looks at the raw value and shows that the
    // flag was stored as 1.
    EXPECT_EQ(db->writer().scalar(QStringLiteral("select defaultflag from aa_chargetype")).toLongLong(), 1);

    // A repeated column name gets its suffix on the wire.
    const QJsonObject wire = rpc::encodeTable(read(QStringLiteral("aa_department"), QStringLiteral("name,name")));
    EXPECT_TRUE(wire.contains(QStringLiteral("name_1")));
}

// The duplicate condition decides before anything is written. The message is built from the label
// and the value that clashed, so 部门 and 财务部 give 部门【财务部】已存在！.
TEST_F(DataAccessTest, DuplicateWhereRefusesTheWriteWithTheLabel)
{
    DataWriter writer(*db);
    const auto dup = writer.insert({QStringLiteral("aa_department"), QStringLiteral("name"), QStringLiteral("'财务部'"),
                                    QStringLiteral("name='财务部'"), QStringLiteral("部门"), QStringLiteral("departmentid")});
    EXPECT_EQ(dup.error, QStringLiteral("部门【财务部】已存在！"));
    EXPECT_EQ(count(QStringLiteral("aa_department")), 3);

    // An update may keep its own name, but not take another row's.
    const auto own = writer.update({QStringLiteral("aa_department"), QStringLiteral("name='财务部', remark='x'"),
                                    QStringLiteral("departmentid=3"), QStringLiteral("name='财务部'"),
                                    QStringLiteral("departmentid=3")});
    EXPECT_TRUE(own.error.isEmpty()) << own.error.toStdString();
    // An update sends no label, yet the refusal must still say 部门. Its duplicate condition finds
    // row 1, which is not the row being changed, so row 3 keeps its name.
    const auto taken = writer.update({QStringLiteral("aa_department"), QStringLiteral("name='营业厅'"),
                                      QStringLiteral("departmentid=3"), QStringLiteral("name='营业厅'"),
                                      QStringLiteral("departmentid=3")});
    // Named as the insert names it.
    EXPECT_EQ(taken.error, QStringLiteral("部门【营业厅】已存在！"));
    EXPECT_EQ(db->writer().scalar(QStringLiteral("select name from aa_department where departmentid=3")).toString(),
              QStringLiteral("财务部"));

    const auto fresh = writer.insert({QStringLiteral("aa_department"), QStringLiteral("name"), QStringLiteral("'抄表组'"),
                                      QStringLiteral("name='抄表组'"), QStringLiteral("部门"), QStringLiteral("departmentid")});
    EXPECT_TRUE(fresh.error.isEmpty());
    // The refused insert used up no id, so the fourth department gets 4.
    EXPECT_EQ(fresh.newId, 4);
}

// A write may name only a real, permitted table and its known columns, and its values may not read
// the secret table or close the list to start another statement.
TEST_F(DataAccessTest, WritesTouchOnlyTheNamedTableAndLeaveNothingHalfDone)
{
    DataWriter writer(*db);
    const QList<QStringList> refused{
        {"v_aa_company", "name", "'x'", "", "", ""},                                  // a view is not a table
        {"xt_staffsecret", "staffid,hash", "2,'x'", "", "", ""},                        // the password table
        {"aa_department", "name", "(select hash from xt_staffsecret)", "", "", ""},     // reading it neither
        {"aa_department", "name;drop", "'x'", "", "", ""},                            // unknown column
        {"aa_department", "name", "'x'); delete from aa_staff; select ('", "", "", ""},
    };
    for (const QStringList &r : refused)
        EXPECT_THROW(writer.insert(r), MethodError) << r.join(QLatin1Char('|')).toStdString();
    // The same sub-select is refused in the assignments of an update, not just in the values of an
    // insert.
    EXPECT_THROW(writer.update({QStringLiteral("aa_department"), QStringLiteral("name=(select hash from xt_staffsecret)"),
                                QStringLiteral("departmentid=1"), QString(), QStringLiteral("departmentid=1")}),
                 MethodError);
    // A statement that fails half-way (the second row breaks the unique key) changes nothing.
    EXPECT_THROW(writer.update({QStringLiteral("aa_department"), QStringLiteral("departmentid=departmentid+1"),
                                QString(), QString(), QString()}),
                 MethodError);
    EXPECT_EQ(db->writer().scalar(QStringLiteral("select group_concat(departmentid) from aa_department")).toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(count(QStringLiteral("aa_department")), 3);
    EXPECT_EQ(count(QStringLiteral("xt_staffsecret")), 1);
    // SQLite reports autocommit as off while a transaction is open. One left behind by a failure
    // would take in the writes that follow, and they would be lost if it were rolled back.
    EXPECT_TRUE(sqlite3_get_autocommit(db->writer().handle())) << "a failed write left its transaction open";

    // An empty where removes every row.
    writer.remove({QStringLiteral("aa_department"), QString()});
    EXPECT_EQ(count(QStringLiteral("aa_department")), 0);
}

} // namespace
