// Saves that share a transaction: each is kept or undone on its own, and a
// commit that fails is told to every save of its group.
#include "GuardedWrite.h"
#include "SaveGroup.h"
#include "SqliteDb.h"

#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <thread>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class SaveGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        path = m_dir.filePath(QStringLiteral("group.db"));
        SqliteDb db(path, SqliteDb::Mode::ReadWrite);
        db.exec(QStringLiteral(
            "pragma journal_mode=wal; create table parent (id integer primary key); "
            "insert into parent values (1); "
            "create table t (who text, parent integer references parent(id) deferrable initially deferred)"));
        SqliteDb writer(path, SqliteDb::Mode::ReadWrite);
        writer.exec(QStringLiteral("pragma foreign_keys=on"));
        writer.shareWriteTurn(std::make_shared<WriteTurn>());
        group = std::make_unique<SaveGroup>(std::move(writer));
    }

    // A save that writes its row (its parent deferred to the commit),
    // then keeps it, refuses it or throws.
    enum class End { Keep, Refuse, Throw, KeepNothing };
    static std::function<bool(SqliteDb &)> part(const QString &who, End end, int parent = 1)
    {
        return [=](SqliteDb &db) {
            GuardedWrite w(db, GuardedWrite::Scope::Savepoint);
            if (end == End::KeepNothing) {
                w.commit();
                return true;
            }
            SqliteStatement st = db.prepare(QStringLiteral("insert into t (who, parent) values (?, ?)"));
            st.bindAll({who, parent});
            st.run();
            if (end == End::Throw)
                throw std::runtime_error("part failed");
            if (end == End::Keep)
                w.commit();
            return w.committed();
        };
    }

    // The first part holds the connection until the others have queued
    // behind it, so all of them run in its transaction.
    std::vector<std::future<std::optional<SqliteError>>>
    runTogether(const std::vector<std::function<bool(SqliteDb &)>> &parts)
    {
        std::vector<std::future<std::optional<SqliteError>>> out;
        const int behind = int(parts.size()) - 1;
        auto running = std::make_shared<std::promise<void>>();
        auto first = [this, behind, running, head = parts.front()](SqliteDb &db) {
            running->set_value();
            while (group->waiting() < behind)
                QThread::usleep(200);
            return head(db);
        };
        out.push_back(std::async(std::launch::async, [this, first] { return group->run(first); }));
        running->get_future().wait();
        for (size_t i = 1; i < parts.size(); ++i)
            out.push_back(std::async(std::launch::async, [this, p = parts[i]] { return group->run(p); }));
        return out;
    }

    QStringList stored()
    {
        SqliteDb db(path, SqliteDb::Mode::ReadOnly);
        SqliteStatement st = db.prepare(QStringLiteral("select who from t order by who"));
        QStringList out;
        while (st.step())
            out << st.text(0);
        return out;
    }

    QTemporaryDir m_dir;
    QString path;
    std::unique_ptr<SaveGroup> group;
};

// The first of a group is all its transaction holds when it runs: undone,
// it ends the transaction and the others go on in one of their own.
TEST_F(SaveGroupTest, SavesInOneTransactionAreKeptOrUndoneEachAlone)
{
    auto runs =
        runTogether({part("a", End::Keep), part("b", End::Refuse), part("c", End::Throw), part("d", End::Keep)});
    EXPECT_FALSE(runs[0].get());
    EXPECT_FALSE(runs[1].get());
    EXPECT_THROW(runs[2].get(), std::runtime_error);
    EXPECT_FALSE(runs[3].get());
    EXPECT_EQ(stored(), QStringList({"a", "d"}));

    runs = runTogether({part("e", End::Refuse), part("f", End::Keep), part("g", End::Throw), part("h", End::Keep)});
    EXPECT_FALSE(runs[0].get());
    EXPECT_FALSE(runs[1].get());
    EXPECT_THROW(runs[2].get(), std::runtime_error);
    EXPECT_FALSE(runs[3].get());
    runs = runTogether({part("i", End::Throw), part("j", End::Keep)});
    EXPECT_THROW(runs[0].get(), std::runtime_error);
    EXPECT_FALSE(runs[1].get());
    EXPECT_EQ(stored(), QStringList({"a", "d", "f", "h", "j"}));

    // A save kept that wrote nothing is still the group's first: the one
    // refused after it is undone alone, and the first is told it is stored.
    runs = runTogether({part("k", End::KeepNothing), part("l", End::Refuse), part("m", End::Keep)});
    for (auto &r : runs)
        EXPECT_FALSE(r.get());
    EXPECT_EQ(stored(), QStringList({"a", "d", "f", "h", "j", "m"}));
}

TEST_F(SaveGroupTest, ACommitThatFailsIsEverySavesOfItsGroup)
{
    // b's row names a parent that is not there: the commit refuses the
    // whole transaction, a's row with it.
    auto runs = runTogether({part("a", End::Keep), part("b", End::Keep, 2), part("c", End::Refuse)});
    const std::optional<SqliteError> a = runs[0].get(), b = runs[1].get(), c = runs[2].get();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->message().contains(QStringLiteral("FOREIGN KEY"))) << a->message().toStdString();
    EXPECT_EQ(a->message(), b->message());
    EXPECT_FALSE(c) << "a refused save is told its own refusal, not the commit's";
    EXPECT_TRUE(stored().isEmpty());
    // The connection and the turn are free again.
    EXPECT_FALSE(group->run(part("e", End::Keep)));
    EXPECT_EQ(stored(), QStringList({"e"}));
}

// Saves that meet go through the account set's thread for a while; one
// alone after that runs on its own thread again. Many operators saving at
// once, some refused, some failing, are each answered with their own end.
TEST_F(SaveGroupTest, SavesThatMeetAreEachAnsweredAndOneAloneRunsOnItsOwnThread)
{
    auto ranOn = std::make_shared<std::thread::id>();
    auto alone = [&] {
        const std::function<bool(SqliteDb &)> keep = part("alone", End::Keep);
        return group->run([&, keep](SqliteDb &db) {
            *ranOn = std::this_thread::get_id();
            return keep(db);
        });
    };
    EXPECT_FALSE(alone());
    EXPECT_EQ(*ranOn, std::this_thread::get_id());

    constexpr int operators = 8, saves = 40;
    std::vector<std::future<int>> runs;
    for (int o = 0; o < operators; ++o)
        runs.push_back(std::async(std::launch::async, [&, o] {
            int kept = 0;
            for (int n = 0; n < saves; ++n) {
                const End end = n % 7 == 3 ? End::Refuse : n % 11 == 5 ? End::Throw : End::Keep;
                const std::function<bool(SqliteDb &)> p = part(QStringLiteral("%1-%2").arg(o).arg(n), end);
                try {
                    const std::optional<SqliteError> failure = group->run(p);
                    EXPECT_FALSE(failure);
                    EXPECT_NE(end, End::Throw);
                    if (end == End::Keep)
                        ++kept;
                } catch (const std::runtime_error &) {
                    EXPECT_EQ(end, End::Throw);
                }
            }
            return kept;
        }));
    int kept = 0;
    for (auto &r : runs) {
        ASSERT_EQ(r.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a save was never answered";
        kept += r.get();
    }
    EXPECT_EQ(stored().size(), kept + 1);

    // Once saves no longer meet, one alone runs on its own thread again:
    // the connection let go, and no save come beside another for longer
    // than the crowd's span.
    while (group->holding())
        QThread::usleep(200);
    std::this_thread::sleep_for(2 * SaveGroup::crowdSpan());
    EXPECT_FALSE(alone());
    EXPECT_EQ(*ranOn, std::this_thread::get_id());
    EXPECT_EQ(stored().size(), kept + 2);
}

}   // namespace
