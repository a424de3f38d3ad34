/*
 * Drives a live server through RPC clients on several threads and checks the bill numbers it hands
 * out. One test compares the numbers in the replies with the full run expected for the day. The
 * other kills and restarts the server over eight rounds, gathers the acknowledged numbers, and
 * then looks for them in the database file. Both send the same one-line bill, so the date in it
 * fixes the prefix the first test expects.
 */
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"

#include <QSet>
#include <atomic>
#include <thread>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

// A new bill of one line for the demo's first customer, numbered by the server.
QJsonArray newBill()
{
    const QString lineColumns = QStringLiteral("defaultname,name,qty,price,amt,printno");
    // The amounts agree with the line below: 10 at 2.8 makes 28. No bill number is sent, so the
    // tests read it from the reply.
    return {texts({"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,departmentname,amt1,totalamt,cnamt",
                   "0,'2024-05-06','KH0001','王伟','营业厅',28,28,'贰拾捌元整'", "2", "", "1"}),
            texts({"1"}), texts({lineColumns, "'水费','自来水费',10,2.8,28,1", "saledetailid=0", "", "saledetailid"}),
            texts({"0"}), texts({}), texts({"0"}), texts({})};
}

class BillNumberingTest : public ServerSuite
{
};

// Clients saving at the same time never get the same number, and the
// numbers of a day run on without gaps.
TEST_F(BillNumberingTest, ConcurrentSavesGetUniqueNumbers)
{
    constexpr int clients = 6, billsEach = 10;
    std::vector<std::future<QStringList>> savers;
    for (int i = 0; i < clients; ++i) {
        savers.push_back(std::async(std::launch::async, [this] {
            RpcTestClient c(server->host(), server->port());
            c.connect();
            c.call(QStringLiteral("XT_LoginAccout"), {1});
            c.callTexts(QStringLiteral("XT_LoginUser"),
                        {"1", "1", "1", server->options().demoPassword, "1", c.userName()});
            QStringList codes;
            for (int b = 0; b < billsEach; ++b) {
                const auto r = c.call(QStringLiteral("AA_EditBill"), newBill());
                // A failed save still adds an entry, so the count stays at 60 and the prefix check
                // below prints the error.
                codes << (r.ok() && r.text(0).isEmpty() ? r.text(2) : QStringLiteral("failed: ") + r.error() + r.text(0));
            }
            return codes;
        }));
    }
    QStringList all;
    for (auto &s : savers)
        all += s.get();
    ASSERT_EQ(all.size(), clients * billsEach);
    QSet<QString> unique;
    for (const QString &code : all) {
        EXPECT_TRUE(code.startsWith(QLatin1String("SF20240506"))) << code.toStdString();
        unique.insert(code);
    }
    EXPECT_EQ(unique.size(), all.size());
    // Padded to four digits, the numbers run from SF202405060001 to SF202405060060. With 60
    // distinct codes, finding each of these leaves no room for a gap or a stray.
    for (int n = 1; n <= clients * billsEach; ++n)
        EXPECT_TRUE(unique.contains(QStringLiteral("SF20240506%1").arg(n, 4, 10, QLatin1Char('0')))) << n;
}

// Killed in the middle of saves, again and again: every bill the server
// acknowledged is on file whole, and no number is given twice.
TEST(BillNumberingKills, AcknowledgedBillsSurviveKillsWithUniqueNumbers)
{
    ServerHarness server;
    server.start();
    QStringList acknowledged;
    for (int round = 0; round < 8; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0};
        std::vector<std::future<QStringList>> savers;
        for (int i = 0; i < 3; ++i) {
            savers.push_back(std::async(std::launch::async, [&server, &stop, &saved] {
                RpcTestClient c(server.host(), server.port());
                c.connect();
                c.call(QStringLiteral("XT_LoginAccout"), {1});
                c.callTexts(QStringLiteral("XT_LoginUser"), {"1", "1", "1", server.options().demoPassword, "1", c.userName()});
                QStringList codes;
                while (!stop) {
                    const auto r = c.call(QStringLiteral("AA_EditBill"), newBill());
                    // A save cut off here may or may not be on file, so its number is unknown and
                    // not recorded.
                    if (r.status == 0)
                        break;   // the server is gone
                    if (r.ok() && r.text(0).isEmpty()) {
                        codes << r.text(2);
                        ++saved;
                    } else
                        ADD_FAILURE() << r.status << r.error().toStdString() << r.text(0).toStdString();
                }
                return codes;
            }));
        }
        // Killed while the saves run, a little later each round.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for three saves among all the clients, so the kill lands after logins and not
        // before any work.
        while (saved < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The extra delay grows from 0 to 91 ms over the rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(13 * round));
        server.kill();
        // Set only after the kill, so that the savers are still sending when it strikes.
        stop = true;
        // Joins every saver before the restart, as they hold references to this round's flag and
        // counter.
        for (auto &s : savers)
            acknowledged += s.get();
        server.start();
    }
    ASSERT_FALSE(acknowledged.isEmpty());
    SqliteDb db(server.dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    // Five bills with four distinct codes would give 1. A null code also counts as a difference,
    // and unacknowledged bills are covered too.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) - count(distinct billcode) from ss_sale")).toLongLong(), 0);
    for (const QString &code : acknowledged) {
        // The bill has one line, so the join yields one row; a bill saved without its line yields
        // 0.
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from ss_sale s join ss_saledetail d on d.saleid = s.saleid "
                                           "where s.billcode = ?"),
                            {code})
                      .toLongLong(),
                  1)
            << code.toStdString();
    }
}

} // namespace
