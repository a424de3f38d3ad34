// What a connection keeps of the statements it compiled, in process: a kept
// statement never carries a client's statement past the guard, a refused
// text is refused every time, nothing kept outlives a schema change, and a
// client's compile stops at its deadline.

#include "SqlGuard.h"
#include "SqliteDb.h"
#include "StatementCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

class StatementKeepingTest : public ::testing::Test
{
protected:
    void SetUp() override { db.exec(QStringLiteral("create table secret (x); insert into secret values (7);")); }
    SqliteDb db{QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite};
};

// The server's own statement of a text is kept; a client's statement of the
// same text still meets the guard, which refuses it.
TEST_F(StatementKeepingTest, AKeptTextStillMeetsTheGuard)
{
    const QString sql = QStringLiteral("select x from secret");
    for (int i = 0; i < 2; ++i) {
        SqliteStatement own = db.prepare(sql);
        ASSERT_TRUE(own.step());
        EXPECT_EQ(own.integer(0), 7);
    }
    EXPECT_GE(db.statementCache().counts().hits, 1);
    SqlGuard guard(db.handle(), SqlGuard::Purpose::Read);
    EXPECT_THROW(db.prepare(sql), SqliteError);
    EXPECT_TRUE(guard.refusal().contains(QStringLiteral("secret"))) << guard.refusal().toStdString();
}

TEST_F(StatementKeepingTest, ATextWithMoreThanOneStatementIsRefusedEveryTime)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(db.prepare(QStringLiteral("select 1; delete from secret")), SqliteError) << "try " << i;
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from secret")).toLongLong(), 1);
}

// A kept statement would still answer the old table's columns until its
// first step: the server's own schema change drops what is kept.
TEST_F(StatementKeepingTest, NothingKeptOutlivesASchemaChange)
{
    const QString sql = QStringLiteral("select * from secret");
    EXPECT_EQ(db.prepare(sql).columnCount(), 1);
    db.exec(QStringLiteral("drop table secret; create table secret (x, y);"));
    EXPECT_EQ(db.prepare(sql).columnCount(), 2);
    // And one changed by another connection: its first step compiles it
    // again, and after that nothing of the old is kept.
    const QString file = QDir::tempPath() + QStringLiteral("/statement-keeping-%1.db").arg(QCoreApplication::applicationPid());
    QFile::remove(file);
    {
        SqliteDb mine(file, SqliteDb::Mode::ReadWrite);
        mine.exec(QStringLiteral("create table t (a);"));
        EXPECT_EQ(mine.prepare(QStringLiteral("select * from t")).columnCount(), 1);
        SqliteDb other(file, SqliteDb::Mode::ReadWrite);
        other.exec(QStringLiteral("drop table t; create table t (a, b, c);"));
        SqliteStatement st = mine.prepare(QStringLiteral("select * from t"));
        st.step();
        EXPECT_EQ(st.columnCount(), 3);
    }
    QFile::remove(file);
}

// Two users of one text at once get a statement each.
TEST_F(StatementKeepingTest, OneTextInUseTwiceIsTwoStatements)
{
    db.exec(QStringLiteral("insert into secret values (8);"));
    const QString sql = QStringLiteral("select x from secret order by x");
    SqliteStatement outer = db.prepare(sql);
    ASSERT_TRUE(outer.step());
    {
        SqliteStatement inner = db.prepare(sql);
        EXPECT_NE(inner.handle(), outer.handle());
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.integer(0), 7);
    }
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.integer(0), 8);
}

// A statement in use keeps its place while the cache lets go of others (more
// texts than it keeps) or of everything (a schema change): it goes on
// working, nobody else is given it, and once back a forgotten one is
// finalized, not kept.
TEST_F(StatementKeepingTest, AStatementInUseOutlivesWhatTheCacheLetsGo)
{
    auto live = [&] {
        int n = 0;
        for (sqlite3_stmt *st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st))
            ++n;
        return n;
    };
    db.exec(QStringLiteral("insert into secret values (8);"));
    db.statementCache().setCapacity(2);
    const QString sql = QStringLiteral("select x from secret order by x");
    {
        db.prepare(sql).step();
    }
    std::optional<SqliteStatement> lent(db.prepare(sql));
    ASSERT_TRUE(lent->step());
    EXPECT_EQ(lent->integer(0), 7);
    for (int i = 0; i < 5; ++i)
        db.prepare(QStringLiteral("select %1").arg(i)).step();
    EXPECT_LE(live(), 3) << "the cache kept more than it may beside the one lent";
    ASSERT_TRUE(lent->step());
    EXPECT_EQ(lent->integer(0), 8);
    {
        SqliteStatement second = db.prepare(sql);
        EXPECT_NE(second.handle(), lent->handle());
    }

    StatementCache::schemaChanged();
    const sqlite3_stmt *forgotten = lent->handle();
    {
        SqliteStatement fresh = db.prepare(sql);
        EXPECT_NE(fresh.handle(), forgotten);
        ASSERT_TRUE(fresh.step());
        EXPECT_EQ(fresh.integer(0), 7);
    }
    EXPECT_FALSE(lent->step());
    const int before = live();
    lent.reset();
    EXPECT_EQ(live(), before - 1) << "a statement forgotten while lent was kept when it came back";
    SqliteStatement after = db.prepare(sql);
    EXPECT_NE(after.handle(), forgotten);
    ASSERT_TRUE(after.step());
    EXPECT_EQ(after.integer(0), 7);
}

// What the next user of a kept statement leaves unbound is NULL, as on a
// statement just compiled, not the last user's value, small or large.
TEST_F(StatementKeepingTest, AValueLeftUnboundIsNullNotTheLastUsers)
{
    const QString sql = QStringLiteral("select ?1, ?2, ?3, length(?4)");
    const sqlite3_stmt *first = nullptr;
    auto use = [&](const std::function<void(SqliteStatement &)> &bind) {
        SqliteStatement st = db.prepare(sql);
        if (!first)
            first = st.handle();
        EXPECT_EQ(st.handle(), first) << "not the kept statement";
        bind(st);
        EXPECT_TRUE(st.step());
        QStringList row;
        for (int i = 0; i < 4; ++i)
            row << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
        return row.join(QLatin1Char(','));
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(use([](SqliteStatement &st) {
                      st.bindAll({1, QStringLiteral("two"), 3.5, QStringLiteral("abc")});
                  }),
                  QStringLiteral("1,two,3.5,3"));
    EXPECT_EQ(use([](SqliteStatement &st) { st.bind(2, QStringLiteral("again")); }),
              QStringLiteral("NULL,again,NULL,NULL"));
    EXPECT_EQ(use([](SqliteStatement &st) {
                  st.bindAll({7, QStringLiteral("x"), 1, QString(10000, QLatin1Char('y'))});
              }),
              QStringLiteral("7,x,1,10000"));
    EXPECT_EQ(use([](SqliteStatement &) {}), QStringLiteral("NULL,NULL,NULL,NULL"));
    EXPECT_EQ(use([](SqliteStatement &st) { st.bind(3, 9); }), QStringLiteral("NULL,NULL,9,NULL"));
}

// A kept statement's texts are bound where they were written, not copied:
// each reads back as bound, whether it fits the statement's room, fills it
// or is larger than it grows, when one use binds again after a reset, and
// from use to use as the room grows.
TEST_F(StatementKeepingTest, TextsBoundInPlaceReadBackAsBound)
{
    const QString sql = QStringLiteral("select ?1, ?2, ?3");
    auto text = [](int n, int seed) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += i % 3 == 0 ? QChar(0x6C34 + (i + seed) % 7) : QChar(u'a' + (i + seed) % 26);
        return t;
    };
    const sqlite3_stmt *first = nullptr;
    for (int use = 0; use < 4; ++use) {
        SqliteStatement st = db.prepare(sql);
        if (!first)
            first = st.handle();
        ASSERT_EQ(st.handle(), first) << "not the kept statement";
        for (int n : {0, 1, 7, 90, 300, 1400, 5000, 2}) {
            const QString x = text(n, use), y = text(n / 2 + 3, use + 1), z = text(1400 - n % 1400, use + 2);
            st.bind(1, x);
            st.bind(2, y);
            st.bind(3, z);
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.text(0), x) << "use " << use << ", " << n;
            EXPECT_EQ(st.text(1), y) << "use " << use << ", " << n;
            EXPECT_EQ(st.text(2), z) << "use " << use << ", " << n;
            sqlite3_reset(st.handle());
        }
    }
}

// A client's statement whose compile alone would outrun its deadline
// (spacing throughout, where SQLite looks for an interrupt) stops there; one
// past its deadline is not compiled at all.
TEST_F(StatementKeepingTest, AClientsCompileStopsAtItsDeadline)
{
    QString list = QStringLiteral("select x from secret where x in (1");
    for (int i = 0; i < 2'000'000; ++i)
        list += QStringLiteral(" , 1");
    list += QLatin1Char(')');
    {
        SqliteDb::ClientStatements client(db.handle(), Clock::now() + std::chrono::milliseconds(100));
        const auto start = Clock::now();
        try {
            db.prepare(list);
            ADD_FAILURE() << "compiled whole";
        } catch (const SqliteError &e) {
            EXPECT_EQ(e.code() & 0xff, SQLITE_INTERRUPT) << e.message().toStdString();
        }
        RecordProperty("stopped_after_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    }
    {
        SqliteDb::ClientStatements late(db.handle(), Clock::now() - std::chrono::milliseconds(1));
        try {
            db.prepare(QStringLiteral("select 1"));
            ADD_FAILURE() << "compiled past its deadline";
        } catch (const SqliteError &e) {
            EXPECT_EQ(e.code(), SQLITE_INTERRUPT);
        }
    }
    // The connection is sound afterwards.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from secret")).toLongLong(), 1);
}

} // namespace
