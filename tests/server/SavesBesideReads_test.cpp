// Saves beside long reads, against the stand-in over loopback: four
// operators saving while three supervisors run reports of about a second
// each, overlapping, keep saving at much their rate alone, no save waits
// for a read, and none fails. The figures for an office's machine are in
// bench/server_bench (BM_SaversBesideReports); here they are held loosely,
// for a loaded machine.

#include "OfficeClient.h"
#include "ServerSuite.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace office;
using Clock = std::chrono::steady_clock;

// A read that takes its time on the demo's data by counting line triples:
// its one statement keeps its snapshot of the file from start to end.
QStringList longRead(qint64 triples)
{
    return {"0",
            "ss_sale a",
            "count(*) as n",
            "",
            "1",
            QStringLiteral("a.saleid = (select min(saleid) from ss_sale) and (select count(*) from (select 1 from "
                           "ss_saledetail b, ss_saledetail c, ss_saledetail d limit %1)) > 0")
                .arg(triples)};
}

// How many triples take about target on this machine now.
qint64 calibrate(RpcTestClient &c, std::chrono::milliseconds target)
{
    qint64 triples = 1000000;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), longRead(triples));
        const qint64 ms = qMax<qint64>(1, t.elapsed());
        if (!r.ok()) {
            triples /= 4;   // stopped at its budget: far too long for now
            continue;
        }
        const qint64 next = qMin<qint64>(triples * target.count() / ms, 300000000);
        if (ms > target.count() / 2)
            return next;
        triples = next;
    }
    return triples;
}

struct Saves {
    int count = 0;
    int failures = 0;
    double slowest = 0;   // seconds
};

Saves saveFor(const std::vector<std::unique_ptr<RpcTestClient>> &savers, std::chrono::seconds span)
{
    std::atomic<int> count{0}, failures{0};
    std::atomic<long long> slowestUs{0};
    const auto end = Clock::now() + span;
    std::vector<std::future<void>> work;
    for (size_t i = 0; i < savers.size(); ++i) {
        work.push_back(std::async(std::launch::async, [&, c = savers[i].get(), i] {
            for (int n = int(i); Clock::now() < end; n += int(savers.size())) {
                const QString customer = QStringLiteral("KH%1").arg(n % 200 + 1, 4, 10, QLatin1Char('0'));
                const auto t0 = Clock::now();
                const auto r = c->call(QStringLiteral("AA_EditBill"),
                                       newBill(customer, "2024-09-01", {{"水费1", 0, 10}, {"水费2", 0, 6}}));
                const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
                long long seen = slowestUs;
                while (us > seen && !slowestUs.compare_exchange_weak(seen, us)) {
                }
                if (r.ok() && r.text(0).isEmpty())
                    ++count;
                else
                    ++failures;
            }
        }));
    }
    for (auto &w : work)
        w.get();
    return {count.load(), failures.load(), double(slowestUs.load()) / 1e6};
}

class SavesBesideReadsTest : public ServerSuite
{};

TEST_F(SavesBesideReadsTest, SavesDoNotWaitForLongReads)
{
    std::vector<std::unique_ptr<RpcTestClient>> savers, readers;
    for (int i = 0; i < 4; ++i)
        savers.push_back(login(*server));
    for (int i = 0; i < 3; ++i)
        readers.push_back(login(*server));
    // Sized beside saves, which take their share of the machine.
    const auto readTime = std::chrono::milliseconds(800);
    auto warming = std::async(std::launch::async, [&] { return saveFor(savers, std::chrono::seconds(3)); });
    const qint64 triples = calibrate(*readers[0], readTime);
    EXPECT_EQ(warming.get().failures, 0);

    const auto aloneSpan = std::chrono::seconds(3);
    const Saves alone = saveFor(savers, aloneSpan);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, refusedReads{0};
    std::mutex refusalLock;
    QString refusal;
    std::vector<std::future<void>> reporting;
    for (size_t i = 0; i < readers.size(); ++i) {
        reporting.push_back(std::async(std::launch::async, [&, c = readers[i].get(), i] {
            // Staggered, so a read is always under way.
            std::this_thread::sleep_for(readTime * int(i) / int(readers.size()));
            while (!stop) {
                const auto r = c->callTexts(QStringLiteral("AA_GetDataSet"), longRead(triples));
                if (r.ok()) {
                    ++reads;
                } else {
                    ++refusedReads;
                    std::lock_guard guard(refusalLock);
                    refusal = r.error();
                }
            }
        }));
    }
    std::this_thread::sleep_for(readTime);
    const auto besideSpan = std::chrono::seconds(6);
    const Saves beside = saveFor(savers, besideSpan);
    stop = true;
    for (auto &r : reporting)
        r.get();

    const double rateAlone = alone.count / double(aloneSpan.count());
    const double rateBeside = beside.count / double(besideSpan.count());
    RecordProperty("saves_per_s_alone", std::to_string(rateAlone));
    RecordProperty("saves_per_s_beside_reads", std::to_string(rateBeside));
    RecordProperty("slowest_save_s", std::to_string(beside.slowest));
    RecordProperty("slowest_save_alone_s", std::to_string(alone.slowest));
    RecordProperty("reads", reads.load());
    RecordProperty("refused_reads", refusedReads.load());
    RecordProperty("read_refusal", refusal.toStdString());
    EXPECT_EQ(alone.failures + beside.failures, 0);
    ASSERT_GT(alone.count, 20) << "too few saves to compare";
    EXPECT_GT(reads + refusedReads, 3) << "the reads did not run beside the saves";
    // A save that waited for the reads took seconds and the rate fell to a
    // tenth; a busy machine's own jitter is well inside these bounds.
    EXPECT_GE(rateBeside, 0.35 * rateAlone)
        << rateBeside << " saves a second beside the reads, " << rateAlone << " alone";
    EXPECT_LT(beside.slowest, 1.5) << "the slowest save beside the reads";
}

}   // namespace
