// The server keeps its own statements compiled, per connection: what it
// keeps never outlives the views it was compiled against, and two operators
// whose saves run the same statements side by side still store each bill
// whole and apart, while the views are made again beside them.

#include "OfficeClient.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"
#include "StaffInfo.h"
#include "StaffPeer.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

class StatementCacheTest : public ServerSuite
{
protected:
    static QString accountFile() { return server->dataDir() + QStringLiteral("/account_1.db"); }

    // The columns a read of the customer view answers with, or "failed: ...".
    static QStringList viewColumns(RpcTestClient &c)
    {
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", "v_aa_company a", "*", "", "1", "a.companyid=1"});
        if (!r.ok())
            return {QStringLiteral("failed: ") + r.error()};
        QStringList names;
        for (const QJsonValue column : r.result().toObject().value(QStringLiteral("table")).toArray())
            names << column.toArray().at(0).toString();
        return names;
    }
};

// The view is given another definition beside the server (as another build
// of it would leave it): every reader sees the new columns at once, and after
// 刷新视图 the server's own again, read after read on every worker.
TEST_F(StatementCacheTest, ReadsSeeTheViewsAsTheyAreAfterRefresh)
{
    std::vector<StaffPeer> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(*server, 1);
    StaffPeer refresher(*server, 1);
    const QStringList own = viewColumns(readers[0].c);
    ASSERT_FALSE(own.isEmpty());
    ASSERT_FALSE(own.value(0).startsWith(QLatin1String("failed"))) << own.value(0).toStdString();
    ASSERT_FALSE(own.contains(QStringLiteral("stalemark")));

    // Each reader reads several times side by side, so every worker place
    // that serves them has compiled and kept what it runs.
    auto everyReaderSees = [&](const QStringList &expected, const char *when) {
        std::vector<std::future<QStringList>> reads;
        for (StaffPeer &r : readers)
            reads.push_back(std::async(std::launch::async, [&r, expected] {
                QStringList wrong;
                for (int n = 0; n < 8; ++n)
                    if (const QStringList seen = viewColumns(r.c); seen != expected)
                        wrong << seen.join(QLatin1Char(','));
                return wrong;
            }));
        for (auto &f : reads) {
            const QStringList wrong = f.get();
            EXPECT_TRUE(wrong.isEmpty()) << when << ": " << wrong.value(0).toStdString();
        }
    };
    everyReaderSees(own, "before");
    for (int round = 0; round < 2; ++round) {
        {
            SqliteDb beside(accountFile(), SqliteDb::Mode::ReadWrite);
            beside.exec(QStringLiteral("pragma busy_timeout = 10000; begin immediate; drop view v_aa_company; "
                                       "create view v_aa_company as select a.*, 'old' as stalemark from aa_company a; commit;"));
        }
        const QStringList redefined = viewColumns(readers[0].c);
        EXPECT_TRUE(redefined.contains(QStringLiteral("stalemark"))) << redefined.join(QLatin1Char(',')).toStdString();
        everyReaderSees(redefined, "redefined beside the server");

        const auto r = refresher.c.call(QStringLiteral("XT_Refresh"), {0});
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(r.text(0), QString());
        everyReaderSees(own, "after 刷新视图");
    }
}

// Two operators save bills of different lengths side by side while a third
// makes the views again now and then: every bill holds exactly the lines its
// own save sent, under its own operator and number.
TEST_F(StatementCacheTest, TwoOperatorsSavesSideBySideStayDistinctAndWhole)
{
    constexpr int kBillsEach = 30;
    StaffPeer admin(*server, 1);
    StaffPeer clerk(*server, 2);
    StaffPeer refresher(*server, 1);
    StaffPeer *savers[] = {&admin, &clerk};

    struct Sent {
        int saver;
        int bill;
    };
    std::atomic<bool> saving{true};
    std::vector<std::future<QHash<qint64, Sent>>> work;
    for (int s = 0; s < 2; ++s) {
        work.push_back(std::async(std::launch::async, [&, s] {
            QHash<qint64, Sent> out;
            for (int n = 0; n < kBillsEach; ++n) {
                // Bill n of saver s: 1 to 8 lines, each reading telling whose it is.
                QList<office::Line> lines;
                for (int j = 0; j < 1 + (n + 3 * s) % 8; ++j)
                    lines.append({QStringLiteral("水费%1").arg(j + 1), 0, double((s + 1) * 100000 + n * 10 + j)});
                const qint64 id = office::save(savers[s]->c, office::newBill(QStringLiteral("KH0001"), QStringLiteral("2024-05-06"), lines));
                if (id > 0)
                    out.insert(id, {s, n});
            }
            return out;
        }));
    }
    auto refreshing = std::async(std::launch::async, [&] {
        int refreshes = 0;
        while (saving || refreshes < 3) {
            const auto r = refresher.c.call(QStringLiteral("XT_Refresh"), {0});
            EXPECT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString();
            ++refreshes;
        }
        return refreshes;
    });
    QHash<qint64, Sent> sent = work[0].get();
    const QHash<qint64, Sent> second = work[1].get();
    saving = false;
    EXPECT_GE(refreshing.get(), 3);
    ASSERT_EQ(sent.size(), kBillsEach);
    ASSERT_EQ(second.size(), kBillsEach);
    sent.insert(second);
    ASSERT_EQ(sent.size(), 2 * kBillsEach) << "two saves answered with the same bill";

    // As stored: each bill's operator, number and lines.
    SqliteDb db(accountFile(), SqliteDb::Mode::ReadOnly);
    const QString names[] = {StaffInfo::load(db, 1).name, StaffInfo::load(db, 2).name};
    QSet<QString> codes;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        const Sent &k = it.value();
        SqliteStatement head = db.prepare(QStringLiteral("select opname, billcode from ss_sale where saleid = ?"));
        head.bind(1, it.key());
        ASSERT_TRUE(head.step()) << "bill " << it.key() << " is missing";
        EXPECT_EQ(head.text(0), names[k.saver]) << "bill " << it.key();
        codes.insert(head.text(1));
        SqliteStatement lines = db.prepare(QStringLiteral("select curqty from ss_saledetail where saleid = ? order by printno"));
        lines.bind(1, it.key());
        QList<double> stored, expected;
        while (lines.step())
            stored << lines.real(0);
        for (int j = 0; j < 1 + (k.bill + 3 * k.saver) % 8; ++j)
            expected << double((k.saver + 1) * 100000 + k.bill * 10 + j);
        EXPECT_EQ(stored, expected) << "bill " << it.key() << " of saver " << k.saver << ", number " << k.bill;
    }
    EXPECT_EQ(codes.size(), 2 * kBillsEach) << "two bills share a number";
}

} // namespace
