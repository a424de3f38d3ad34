// The checkpointer's connection fails (a test fault, as a disk error would
// make it): at its opening, or after a few checkpoints. The server says so on
// its log, and two operators saving side by side beside a reader keep the
// write-ahead log within its bound: the commits copy it themselves.

#include "OfficeClient.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"

#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class CheckpointerFallbackTest : public ::testing::TestWithParam<int>
{
};

TEST_P(CheckpointerFallbackTest, CommitsKeepTheLogBoundAndTheFailureIsLogged)
{
    qputenv("LANLI_TEST_CHECKPOINTER_FAULT", QByteArray::number(GetParam()));
    ServerHarness server;
    server.start();
    qunsetenv("LANLI_TEST_CHECKPOINTER_FAULT");

    // The account set (and its checkpointer) opens with the first login.
    std::vector<std::unique_ptr<RpcTestClient>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(office::login(server));
    QByteArray log;
    for (const auto giveUp = Clock::now() + std::chrono::seconds(60);
         !log.contains("checkpointer") && Clock::now() < giveUp;) {
        log += server.readStandardError();
        QThread::msleep(20);
    }
    EXPECT_TRUE(log.contains("checkpointer of account_1.db stopped")) << log.toStdString();
    EXPECT_TRUE(log.contains("disk I/O error")) << log.toStdString();

    // Each save of eight lines writes some fifty kilobytes of pages: with
    // nobody copying the log these saves take it past 20 MB.
    constexpr int kSavesEach = 200;
    const auto wal = [&] { return QFileInfo(server.dataDir() + QStringLiteral("/account_1.db-wal")).size(); };
    const QList<office::Line> lines{{"水费1", 0, 1}, {"水费2", 0, 2}, {"水费3", 0, 3}, {"水费4", 0, 4},
                                    {"水费5", 0, 5}, {"水费6", 0, 6}, {"垃圾费", 0, 7}, {"污水费", 0, 8}};
    std::atomic<int> savers{2}, saved{0}, failures{0};
    std::vector<std::future<void>> workers;
    for (int i = 0; i < 2; ++i) {
        workers.push_back(std::async(std::launch::async, [&, c = clients[i].get()] {
            for (int n = 0; n < kSavesEach; ++n) {
                const auto r = c->call(QStringLiteral("AA_EditBill"), office::newBill(QStringLiteral("KH0001"), QStringLiteral("2024-05-06"), lines));
                if (r.ok() && r.text(0).isEmpty())
                    ++saved;
                else
                    ++failures;
            }
            --savers;
        }));
    }
    // A reader beside them, as the bill query would be: reads are never held
    // at a gate nobody opens.
    workers.push_back(std::async(std::launch::async, [&, c = clients[2].get()] {
        while (savers > 0)
            if (office::column(*c, QStringLiteral("v_ss_sale a"), QStringLiteral("saleid"), QStringLiteral("a.saleid < 0")).value(0).startsWith(QLatin1String("failed")))
                ++failures;
    }));
    qint64 largest = 0;
    for (const auto giveUp = Clock::now() + std::chrono::seconds(240); savers > 0 && Clock::now() < giveUp;) {
        largest = std::max(largest, wal());
        QThread::msleep(10);
    }
    for (auto &w : workers)
        w.get();
    largest = std::max(largest, wal());
    RecordProperty("largest_wal_bytes", std::to_string(largest));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(saved, 2 * kSavesEach);
    // The commits copy the log every thousand pages: it is never far above 4 MB.
    EXPECT_LT(largest, 12 * 1024 * 1024) << largest;
}

// 0: the connection fails as it opens; 3: at the third checkpoint, with the
// thread under way.
INSTANTIATE_TEST_SUITE_P(Faults, CheckpointerFallbackTest, ::testing::Values(0, 3));

} // namespace
