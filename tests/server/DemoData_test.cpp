/*
 * Seeds the demo account set once and checks the rows directly with SQL. The tests share that one
 * database and only read it, so their order does not matter. They look for what the rest of the
 * program expects of entered data: name codes that match the names, every payment kind in use,
 * bills dated by day, and message templates that are filled in.
 */
#include "AccountDb.h"
#include "DemoData.h"
#include "ServerMethods.h"
#include "ServerOptions.h"
#include "SystemDb.h"
#include "core/pinyin/Pinyin.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The demo account set as --demo seeds it, read straight from its database.
class DemoDataTest : public ::testing::Test
{
protected:
    // Static because the test framework builds a new fixture object for each test, while the
    // seeding is done once for the whole suite.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir();
        system = new SystemDb(dir->filePath(QStringLiteral("system.db")));
        methods = new ServerMethods(options, *system, dir->path());
        DemoData::seed(*system, methods->accountDb(DemoData::accountSetId), QStringLiteral("demo123"));
    }
    // Reverse order of creation: the users of the database files go first and the directory that
    // holds them last.
    static void TearDownTestSuite()
    {
        delete methods;
        delete system;
        delete dir;
        methods = nullptr;
        system = nullptr;
        dir = nullptr;
    }
    static SqliteDb &db() { return methods->accountDb(DemoData::accountSetId).writer(); }

    static inline ServerOptions options;
    static inline QTemporaryDir *dir = nullptr;
    static inline SystemDb *system = nullptr;
    static inline ServerMethods *methods = nullptr;
};

TEST_F(DemoDataTest, EveryCustomerHasThePinyinInitialsOfItsName)
{
    SqliteStatement st = db().prepare(QStringLiteral("select tablecode, name, namecode from aa_company order by companyid"));
    int rows = 0;
    while (st.step()) {
        ++rows;
        EXPECT_FALSE(st.text(2).isEmpty()) << st.text(0).toStdString();
        // Calculated again from the stored name, so a code that is filled but belongs to another
        // name fails too.
        EXPECT_EQ(st.text(2), PinyinCode(st.text(1))) << st.text(0).toStdString();
    }
    // Also proves that the loop above saw rows at all.
    EXPECT_EQ(rows, 400);
    // What an operator types first finds someone: 王 is W, 张 is Z.
    EXPECT_GT(db().scalar(QStringLiteral("select count(*) from aa_company where namecode like 'W%'")).toInt(), 0);
    EXPECT_GT(db().scalar(QStringLiteral("select count(*) from aa_company where namecode like 'Z%'")).toInt(), 0);
}

// Kinds run from 0 to 15. Sixteen distinct values that include each of these leave no room for
// another, so a stray kind 16 would fail on the size. Kind 0 is left out of the 1 to 31 check
// because its cycledays is a number of days, not a day of the month.
TEST_F(DemoDataTest, BothCustomerSetsUseEveryPaymentKind)
{
    // The first 200 customers and the 200 in the third category level.
    for (const char *range : {"companyid <= 200", "companyid > 200"}) {
        QSet<int> kinds;
        SqliteStatement st = db().prepare(QStringLiteral("select chargetype, cycledays from aa_company where %1").arg(QLatin1String(range)));
        while (st.step()) {
            const int kind = int(st.integer(0));
            kinds.insert(kind);
            // A day of the month for the monthly to three-yearly kinds.
            if (kind > 0) {
                EXPECT_TRUE(st.real(1) >= 1 && st.real(1) <= 31) << range << " kind " << kind;
            }
        }
        EXPECT_EQ(kinds.size(), 16) << range;
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(kinds.contains(k)) << range << " kind " << k;
    }
}

TEST_F(DemoDataTest, BillsCarryTheirDayAsEnteredBillsDo)
{
    // The checks below expect a count of 0, which an empty table would also give; this rules that
    // out.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ss_sale")).toInt(), 360);
    // SQLite's date() drops the time, so 2024-03-05 10:20:30 would differ from its own day and be
    // counted.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ss_sale where billdate <> date(billdate)")).toInt(), 0);
    // The bill number still names the bill's day.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ss_sale where substr(billcode, 3, 8) <> replace(billdate, '-', '')"))
                  .toInt(),
              0);
}

TEST_F(DemoDataTest, EveryTemplateHasAText)
{
    SqliteStatement st = db().prepare(QStringLiteral(
        "select templet1, templet2, templet3, templet4, templet5, templet6, companyname, signature from oa_smsconfig"));
    ASSERT_TRUE(st.step());
    // The six templates and then the company name and signature; text made of blanks alone counts
    // as empty.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(st.text(i).trimmed().isEmpty()) << "column " << i;
    // The settings are a single row.
    EXPECT_FALSE(st.step());
}

} // namespace
