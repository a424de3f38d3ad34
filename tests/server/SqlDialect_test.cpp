/*
 * Checks the rewriting of SQL Server expressions for SQLite from three sides. Pairs of fragments
 * are compared with the exact text expected, fragments outside the supported set must raise
 * SqlDialectError, and a last group is rewritten and run on an in-memory database, so that the
 * answer counts and not the spelling.
 */
#include "SqlDialect.h"
#include "SqliteDb.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *fragment;
    const char *expected;
};

// gtest finds this by argument-dependent lookup, so a failing case is shown by its fragment
// instead of the bytes of its two pointers.
void PrintTo(const Case &c, std::ostream *os) { *os << c.fragment; }

class SqlDialectRewrite : public ::testing::TestWithParam<Case>
{
};

TEST_P(SqlDialectRewrite, TurnsTheConstructIntoSqlite)
{
    const Case &c = GetParam();
    // Spacing counts too: isnull(amt1,0) has to come out as ifnull(amt1, 0), with the blank after
    // the comma.
    EXPECT_EQ(SqlDialect::rewrite(QString::fromUtf8(c.fragment)).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, SqlDialectRewrite,
    ::testing::Values(
        Case{"convert(nvarchar,billdate,23)>='2024-01-01'", "date(billdate)>='2024-01-01'"},
        Case{"convert(varchar(10), billdate, 120)", "date(billdate)"},
        Case{"convert(nvarchar(19),billdate,120)", "datetime(billdate)"},
        Case{"convert(int, tablecode)", "cast(tablecode as integer)"},
        Case{"getdate()", "datetime('now','localtime')"},
        Case{"convert(nvarchar,getdate(),23)", "date(datetime('now','localtime'))"},
        Case{"Year(billdate)=2024", "cast(strftime('%Y', billdate) as integer)=2024"},
        Case{"Month(a.billdate)", "cast(strftime('%m', a.billdate) as integer)"},
        Case{"datediff(d,a.billdate,nextdate)", "cast(julianday(date(nextdate)) - julianday(date(a.billdate)) as integer)"},
        Case{"isnull(amt1,0)+isnull(amt2,0)", "ifnull(amt1, 0)+ifnull(amt2, 0)"},
        Case{"name like N'%王%'", "name like '%王%'"},
        Case{"tablecode+'-'+name", "tablecode||'-'||name"},
        Case{"len(name)>2", "length(rtrim(name))>2"},
        // A construct inside a quoted literal is text and stays as written.
        Case{"remark='getdate() isnull(a,b) it''s'", "remark='getdate() isnull(a,b) it''s'"},
        Case{"billstate<>2 and saleid in (1,2)", "billstate<>2 and saleid in (1,2)"}));

TEST(SqlDialect, RefusesWhatItCannotRunFaithfully)
{
    for (const char *fragment : {"charindex('a', name)>0", "datediff(hh,a,b)", "convert(nvarchar,billdate,112)",
                                 "saleid=1; delete from ss_sale", "saleid=1 -- rest", "name=@x", "saleid=1 /* c */",
                                 "name='unterminated", "select * from #tmp"}) {
        EXPECT_THROW(SqlDialect::rewrite(QString::fromUtf8(fragment)), SqlDialectError) << fragment;
    }
}

// The rewritten date arithmetic answers what SQL Server would.
TEST(SqlDialect, RewrittenDateArithmeticRunsOnSqlite)
{
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    // scalar takes a whole statement, so the rewritten fragment becomes the one column of a
    // select.
    auto eval = [&](const char *fragment) {
        return db.scalar(QStringLiteral("select ") + SqlDialect::rewrite(QString::fromUtf8(fragment)));
    };
    // Two minutes apart but across midnight: datediff counts day boundaries, so both sides are cut
    // to their dates first and the answer is 1, not 0.
    EXPECT_EQ(eval("datediff(d,'2024-01-31 23:59:00','2024-02-01 00:01:00')").toLongLong(), 1);
    EXPECT_EQ(eval("datediff(m,'2023-12-31','2024-02-01')").toLongLong(), 2);
    EXPECT_EQ(eval("Year('2024-03-05 10:00:00')*100+Month('2024-03-05 10:00:00')").toLongLong(), 202403);
    EXPECT_EQ(eval("convert(nvarchar,'2024-03-05 10:11:12',23)").toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(eval("isnull(null,'x')").toString(), QStringLiteral("x"));
    // 2024 is a leap year, so three days on from 27 February is 1 March; the result carries a time
    // even though the argument had none.
    EXPECT_EQ(eval("dateadd(d,3,'2024-02-27')").toString(), QStringLiteral("2024-03-01 00:00:00"));
    // The current date changes from run to run, so only the length of yyyy-mm-dd is checked.
    EXPECT_EQ(eval("convert(nvarchar,getdate(),23)").toString().size(), 10);
}

} // namespace
