// The stand-in server under load it must shrug off.
// Targets: the SQL guard with its budget adds under 0.1 ms to a statement
// (BM_Statement/1 minus BM_Statement/0, BM_ClientWrite/1 minus
// BM_ClientWrite/0 for a write); a bill save for a customer with 200,000
// bills (BM_SaveBill/200000) within 1.5 times the save for one with 10
// (BM_SaveBill/10); EchoString stays under 50 ms (max_ms) while another
// client runs a statement at its budget; with 4 savers + 1 reader the saves
// per second of the last minute are at least 0.9 times those of the first
// (BM_SaversBesideReader last_vs_first); 4 savers beside 3 report reads of
// about 0.8 s save at least 0.8 times as fast as alone, the slowest save under
// 0.2 s, no read stopped at its budget (BM_SaversBesideReports
// beside_vs_alone, slowest_save_s, refused_reads); a save's server CPU at
// most twice its floor (the same rows in one transaction of prepared
// statements on SQLite's own file layer, BM_SaveRates cpu_vs_floor; the
// floor with the log's frames gathered as the server writes them is shown
// beside, gathered_floor_ms) and five operators saving at least
// three times as fast as one (five_vs_one); EchoString
// from one address stays under 1 s (max_ms) while another address holds 200
// slow connections and 4 bodies announced at the limit and dripped a byte at
// a time (BM_EchoBesideCrowd).

#include "AccountSchema.h"
#include "BenchSession.h"
#include "SaveFloor.h"
#include "SqlGuard.h"
#include "SqliteDb.h"

#include <QDate>
#include <QJsonArray>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<ServerProxy> proxyOfBench;

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

void BM_Statement(benchmark::State &state)
{
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    AccountSchema::create(db);
    db.exec(QStringLiteral("insert into aa_staff (staffid, name) values (1, 'a'), (2, 'b');"));
    const bool guarded = state.range(0) != 0;
    for (auto _ : state) {
        std::unique_ptr<SqlGuard> guard = guarded ? std::make_unique<SqlGuard>(db.handle(), SqlGuard::Purpose::Read) : nullptr;
        SqliteStatement st = db.prepare(QStringLiteral("select name from aa_staff where staffid = 2"));
        benchmark::DoNotOptimize(st.step());
    }
}
BENCHMARK(BM_Statement)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// A client's write under the write guard that lets its fragments read no
// other table: 0 without a guard, 1 with it.
void BM_ClientWrite(benchmark::State &state)
{
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    AccountSchema::create(db);
    db.exec(QStringLiteral("insert into aa_staff (staffid, name) values (1, 'a'), (2, 'b');"));
    const bool guarded = state.range(0) != 0;
    for (auto _ : state) {
        std::unique_ptr<SqlGuard> guard =
            guarded ? std::make_unique<SqlGuard>(db.handle(), SqlGuard::Purpose::Write, QStringLiteral("aa_staff")) : nullptr;
        if (guard)
            guard->clientStatement(0);
        SqliteStatement st = db.prepare(QStringLiteral("update aa_staff set idlemin = idlemin + 1 where (staffid = 2)"));
        st.run();
    }
}
BENCHMARK(BM_ClientWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Bills of the demo's first customer straight into the account set's file
// beside the running server, up to count, dated before the bills the bench
// saves, each day its own numbers as saving them would have given.
void topUpBills(int count)
{
    SqliteDb db(benchSession().server->dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadWrite);
    db.exec(QStringLiteral("pragma busy_timeout = 10000; begin immediate"));
    const qint64 have = db.scalar(QStringLiteral("select count(*) from ss_sale where companyno = 'KH0001'")).toLongLong();
    SqliteStatement st = db.prepare(QStringLiteral(
        "insert into ss_sale (billtype, billdate, billcode, companyno, totalamt, billstate) values (0, ?, ?, 'KH0001', 28, 1)"));
    SqliteStatement line = db.prepare(QStringLiteral(
        "insert into ss_saledetail (saleid, defaultname, name, lastqty, curqty, qty, price, amt, printno) "
        "values (?, '水费1', '自来水费', ?, ?, 10, 2.8, 28, 0)"));
    for (qint64 i = have; i < count; ++i) {
        const QDate day = QDate(2001, 1, 1).addDays(i / 500);
        st.bindAll({day.toString(Qt::ISODate), QStringLiteral("SF%1%2").arg(day.toString(QStringLiteral("yyyyMMdd"))).arg(i % 500 + 1, 4, 10, QLatin1Char('0'))});
        st.run();
        sqlite3_reset(st.handle());
        line.bindAll({db.lastInsertId(), double(10 * i), double(10 * i + 10)});
        line.run();
        sqlite3_reset(line.handle());
    }
    db.exec(QStringLiteral("commit"));
}

// A bill of the demo's first customer, with its water line's readings, at
// 10 and at 200,000 bills of his on file: the save's lookups of his latest
// bills (next payment date, current readings) seek, whatever his history.
void BM_SaveBill(benchmark::State &state)
{
    topUpBills(int(state.range(0)));
    const QString lineColumns = QStringLiteral("defaultname,name,lastqty,curqty,qty,price,amt,printno");
    const QJsonArray header = texts({"0", "0", "1", "0", "saleid",
                                     "billtype,billdate,companyno,companyname,departmentname,amt1,totalamt,cnamt",
                                     "0,'2024-05-06','KH0001','王伟','营业厅',28,28,'贰拾捌元整'", "2", "", "1"});
    const QJsonArray line = texts({lineColumns, "'水费1','自来水费',2000,2010,10,2.8,28,0", "saledetailid=0", "", "saledetailid"});
    for (auto _ : state) {
        const QJsonArray r = proxyOfBench->AA_EditBill(header, texts({"1"}), line, texts({"0"}), {}, texts({"0"}), {}).value();
        if (!r.at(0).toString().isEmpty()) {
            state.SkipWithError(qPrintable(r.at(0).toString()));
            break;
        }
    }
}
// Timed by the wall clock: a save is the server's work, which this process's
// CPU time does not see (by it a repetition ran for many seconds).
BENCHMARK(BM_SaveBill)->Arg(10)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

void BM_EchoBesideBudgetStatement(benchmark::State &state)
{
    // Another client runs a statement that only its budget stops, again and again.
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        rpc::Connection conn;
        conn.setParams({NewBenchUser(), QStringLiteral("PC[bench]"), benchSession().server->host(), benchSession().server->port()});
        conn.open();
        ServerProxy proxy(&conn);
        proxy.XT_LoginAccout(1).value();
        proxy.XT_LoginUser(QJsonArray{"1", "1", "1", benchSession().server->options().demoPassword, "1", conn.params().User_Name}).value();
        const QJsonArray endless = texts({"0", "ss_saledetail a", "count(*) as n", "", "1",
                                          "exists(select 1 from ss_saledetail b, ss_saledetail c, ss_saledetail d "
                                          "where b.amt + c.amt + d.amt = a.amt + 1000000)"});
        while (!stop) {
            try {
                proxy.AA_GetDataSet(endless).value();
            } catch (const std::exception &) {
                // stopped at its budget, as meant
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double longest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(proxyOfBench->EchoString(QString()).value());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    other.join();
    state.counters["max_ms"] = longest;
}
BENCHMARK(BM_EchoBesideBudgetStatement)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// A connection from another loopback address than the bench's client.
int crowdSocket(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to);
    return fd;
}

void BM_EchoBesideCrowd(benchmark::State &state)
{
    const int port = benchSession().server->port();
    std::vector<int> crowd;
    const std::string announced = "POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nHost: x\r\n"
                                  "Content-Length: 67108864\r\n\r\n{";
    for (int i = 0; i < 204; ++i) {
        crowd.push_back(crowdSocket(port));
        const std::string first = i < 4 ? announced : std::string("P");
        (void)::send(crowd.back(), first.data(), first.size(), MSG_NOSIGNAL);
    }
    std::atomic<bool> stop{false};
    std::thread dripper([&] {
        while (!stop) {
            for (const int fd : crowd)
                (void)::send(fd, "[", 1, MSG_NOSIGNAL);
            for (int i = 0; i < 30 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    double longest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(proxyOfBench->EchoString(QString(1024, QLatin1Char('e'))).value());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    dripper.join();
    for (const int fd : crowd)
        ::close(fd);
    state.counters["max_ms"] = longest;
}
BENCHMARK(BM_EchoBesideCrowd)->Unit(benchmark::kMillisecond)->MinTime(5.0)->UseRealTime();

// An operator of the bench's server on a connection of his own, logged in.
std::unique_ptr<ServerProxy> login(rpc::Connection &conn)
{
    conn.setParams({NewBenchUser(), QStringLiteral("PC[bench]"), benchSession().server->host(), benchSession().server->port()});
    conn.open();
    auto proxy = std::make_unique<ServerProxy>(&conn);
    proxy->XT_LoginAccout(1).value();
    proxy->XT_LoginUser(QJsonArray{"1", "1", "1", benchSession().server->options().demoPassword, "1", conn.params().User_Name}).value();
    return proxy;
}

// The insert items of a bill's eight water lines, as bill entry sends them.
QStringList eightLineItems()
{
    const QString lineColumns = QStringLiteral("defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,"
                                               "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");
    QStringList items;
    for (int i = 1; i <= 8; ++i)
        items << lineColumns << QStringLiteral("'水费%1','水费%1',0,10,0,10,1,10,'','0','0','0','0','0','0','0','0','0','0',%1").arg(i)
              << "saledetailid=0" << "" << "saledetailid";
    return items;
}

// The header of bill n, for the next of the demo's 200 customers, as an
// office's saves spread over its customers.
QJsonArray header(int n)
{
    return texts({"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,departmentname,amt1,totalamt,cnamt",
                  QStringLiteral("0,'2024-05-06','KH%1','王伟','营业厅',80,80,'捌拾元整'").arg(n % 200 + 1, 4, 10, QLatin1Char('0')),
                  "2", "", "1"});
}

// Four operators saving bills of eight lines and one paging the bill list,
// none of them pausing, for two minutes: the saves per second of the last
// minute against the first (the log that never started over made them
// fall by half).
void BM_SaversBesideReader(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const auto minute = std::chrono::seconds(60);
    const QStringList items = eightLineItems();
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<long> first{0}, last{0};
        std::atomic<int> failures{0};
        // Logged in one after the other, before the clock starts.
        std::vector<std::unique_ptr<rpc::Connection>> connections;
        std::vector<std::unique_ptr<ServerProxy>> proxies;
        for (int i = 0; i < 5; ++i) {
            connections.push_back(std::make_unique<rpc::Connection>());
            proxies.push_back(login(*connections.back()));
        }
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, proxy = proxies[i].get(), i] {
                for (int n = i; !stop; n += 4) {
                    const auto r = proxy->AA_EditBill(header(n), texts({"8"}), texts(items), texts({"0"}), {}, texts({"0"}), {});
                    if (!r || !r.value().at(0).toString().isEmpty()) {
                        ++failures;
                        continue;
                    }
                    const auto at = Clock::now() - start;
                    if (at < minute)
                        ++first;
                    else if (at < 2 * minute)
                        ++last;
                }
            });
        }
        threads.emplace_back([&, proxy = proxies[4].get()] {
            const QJsonArray list = texts({"1", "v_ss_sale a", "", "a.saleid desc", "1", ""});
            while (!stop)
                if (!proxy->AA_GetDataSet(list))
                    ++failures;
        });
        std::this_thread::sleep_for(2 * minute);
        stop = true;
        for (auto &t : threads)
            t.join();
        proxies.clear();
        connections.clear();
        state.counters["first_per_s"] = double(first) / 60;
        state.counters["last_per_s"] = double(last) / 60;
        state.counters["last_vs_first"] = first ? double(last) / double(first) : 0;
        state.counters["failures"] = double(failures.load());
        std::printf("4 savers + 1 reader, saves per second, first vs last minute: %.1f vs %.1f (ratio %.2f), %d failed\n",
                    double(first) / 60, double(last) / 60, first ? double(last) / double(first) : 0.0, int(failures));
    }
}
BENCHMARK(BM_SaversBesideReader)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Operators saving eight-line bills side by side for span, each on a
// connection of his own (the first operators of proxies), bill numbers from
// first: the saves, the failures, the slowest save, the saves per second and
// the server's CPU time per save.
struct SaveRun {
    long count = 0;
    int failures = 0;
    double slowest = 0;
    double perSecond = 0;
    double cpuPerSave = 0;
};

SaveRun saveSideBySide(std::vector<std::unique_ptr<ServerProxy>> &proxies, int operators, std::chrono::milliseconds span,
                       int first = 0)
{
    using Clock = std::chrono::steady_clock;
    const QStringList items = eightLineItems();
    std::atomic<long> count{0};
    std::atomic<int> failures{0};
    std::atomic<long long> slowestUs{0};
    const double cpu0 = serverCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + span;
    std::vector<std::thread> threads;
    for (int i = 0; i < operators; ++i) {
        threads.emplace_back([&, proxy = proxies[size_t(i)].get(), i] {
            for (int n = first + i; Clock::now() < end; n += operators) {
                const auto t0 = Clock::now();
                const auto r = proxy->AA_EditBill(header(n), texts({"8"}), texts(items), texts({"0"}), {}, texts({"0"}), {});
                const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
                long long seen = slowestUs;
                while (us > seen && !slowestUs.compare_exchange_weak(seen, us)) {
                }
                if (!r || !r.value().at(0).toString().isEmpty())
                    ++failures;
                else
                    ++count;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = serverCpuSeconds() - cpu0;
    return SaveRun{count.load(), failures.load(), double(slowestUs.load()) / 1e6, double(count) / took,
                   count ? cpu / double(count) : 0};
}

// Four operators saving while three supervisors run reports of about 0.8 s
// each, overlapping so one is always under way (a guarded read counting line
// triples of the demo's data, sized on this machine beside the saves to take
// 0.8 s, so that none meets the 2 s budget): the saves per second against the
// same four saving alone, and the slowest save.
void BM_SaversBesideReports(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    auto report = [](qint64 triples) {
        return texts({"0", "ss_sale a", "count(*) as n", "", "1",
                      QStringLiteral("a.saleid = (select min(saleid) from ss_sale) and (select count(*) from (select 1 from "
                                     "ss_saledetail b, ss_saledetail c, ss_saledetail d limit %1)) > 0")
                          .arg(triples)});
    };
    const QStringList items = eightLineItems();
    for (auto _ : state) {
        std::vector<std::unique_ptr<rpc::Connection>> connections;
        std::vector<std::unique_ptr<ServerProxy>> proxies;
        for (int i = 0; i < 7; ++i) {
            connections.push_back(std::make_unique<rpc::Connection>());
            proxies.push_back(login(*connections.back()));
        }
        auto saveFor = [&](std::chrono::seconds span) { return saveSideBySide(proxies, 4, span); };
        // Sized on this machine under the load they meet: three at once
        // beside the four savers, the slowest of them taking the target,
        // well within the 2 s budget that would stop them.
        const double target = 0.8;
        qint64 triples = 1000000;
        auto slowestOfThree = [&](qint64 n) {
            std::vector<std::future<double>> reads;
            for (int i = 0; i < 3; ++i)
                reads.push_back(std::async(std::launch::async, [&, i] {
                    const auto t0 = Clock::now();
                    const bool done = bool(proxies[size_t(4 + i)]->AA_GetDataSet(report(n)));
                    return done ? std::chrono::duration<double>(Clock::now() - t0).count() : -1.0;
                }));
            double slowest = 0;
            for (auto &r : reads) {
                const double took = r.get();
                slowest = took < 0 || slowest < 0 ? -1 : std::max(slowest, took);
            }
            return slowest;
        };
        {
            auto warming = std::async(std::launch::async, [&] { return saveFor(std::chrono::seconds(14)); });
            for (int round = 0; round < 6; ++round) {
                const double slowest = slowestOfThree(triples);
                if (slowest < 0) {
                    triples /= 3;   // stopped at its budget
                    continue;
                }
                triples = std::min<qint64>(qint64(double(triples) * target / std::max(0.001, slowest)), 300000000);
                if (slowest > target * 0.7 && slowest < target * 1.3)
                    break;
            }
            warming.get();
        }

        const auto span = std::chrono::seconds(20);
        const SaveRun alone = saveFor(span);
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0}, refused{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&, proxy = proxies[4 + i].get(), i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500 * i));
                while (!stop) {
                    if (proxy->AA_GetDataSet(report(triples)))
                        ++reads;
                    else
                        ++refused;
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const SaveRun beside = saveFor(span);
        stop = true;
        for (auto &t : readers)
            t.join();
        proxies.clear();
        connections.clear();
        const double aloneRate = double(alone.count) / double(span.count());
        const double besideRate = double(beside.count) / double(span.count());
        state.counters["alone_per_s"] = aloneRate;
        state.counters["beside_per_s"] = besideRate;
        state.counters["beside_vs_alone"] = aloneRate > 0 ? besideRate / aloneRate : 0;
        state.counters["slowest_save_s"] = beside.slowest;
        state.counters["slowest_alone_s"] = alone.slowest;
        state.counters["reads"] = reads.load();
        state.counters["refused_reads"] = refused.load();
        state.counters["failures"] = double(alone.failures + beside.failures);
        std::printf("4 savers beside 3 report reads of 0.8 s: %.1f saves/s against %.1f alone (ratio %.2f), slowest save "
                    "%.3f s (alone %.3f s); %d reads done, %d refused; %d saves failed\n",
                    besideRate, aloneRate, aloneRate > 0 ? besideRate / aloneRate : 0.0, beside.slowest, alone.slowest,
                    reads.load(), refused.load(), alone.failures + beside.failures);
    }
}
BENCHMARK(BM_SaversBesideReports)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// In one run, interleaved round by round: a save's floor in process, one
// operator saving alone, five operators saving side by side. Ratios of the
// medians: the server's CPU per save (one operator) against the floor, and
// five operators' saves per second against one operator's.
void BM_SaveRates(benchmark::State &state)
{
    QTemporaryDir folder;
    std::vector<std::unique_ptr<rpc::Connection>> connections;
    std::vector<std::unique_ptr<ServerProxy>> proxies;
    for (int i = 0; i < 5; ++i) {
        connections.push_back(std::make_unique<rpc::Connection>());
        proxies.push_back(login(*connections.back()));
    }
    SaveFloor floor(folder.filePath(QStringLiteral("floor.db")), 8);
    // The same floor with the log's frames gathered as the server's writers
    // gather them: shown beside, what SQLite's own work is on this file layer.
    SaveFloor gathered(folder.filePath(QStringLiteral("gathered.db")), 8, SqliteDb::LogWrites::Gathered);
    const auto span = std::chrono::milliseconds(4000);
    int next = 0;   // the bills' numbers, spreading them over the customers
    for (auto _ : state) {
        // Warmed up: connections, statements and the file's pages.
        floor.perSave(200);
        gathered.perSave(200);
        saveSideBySide(proxies, 5, std::chrono::milliseconds(1000), next);
        next += 100000;
        std::vector<double> floors, gatheredFloors, ones, fives, cpus;
        int failures = 0;
        for (int round = 0; round < 3; ++round) {
            floors.push_back(floor.perSave(1000));
            gatheredFloors.push_back(gathered.perSave(1000));
            const SaveRun one = saveSideBySide(proxies, 1, span, next);
            next += 100000;
            const SaveRun five = saveSideBySide(proxies, 5, span, next);
            next += 100000;
            ones.push_back(one.perSecond);
            cpus.push_back(one.cpuPerSave);
            fives.push_back(five.perSecond);
            failures += one.failures + five.failures;
            std::printf("round %d: floor %.3f ms (gathered %.3f ms), 1 operator %.0f saves/s at %.3f ms server CPU, "
                        "5 operators %.0f saves/s at %.3f ms\n",
                        round + 1, floors.back() * 1e3, gatheredFloors.back() * 1e3, one.perSecond,
                        one.cpuPerSave * 1e3, five.perSecond, five.cpuPerSave * 1e3);
        }
        state.counters["floor_ms"] = median(floors) * 1e3;
        state.counters["save_cpu_ms"] = median(cpus) * 1e3;
        state.counters["cpu_vs_floor"] = median(cpus) / median(floors);
        state.counters["gathered_floor_ms"] = median(gatheredFloors) * 1e3;
        state.counters["cpu_vs_gathered_floor"] = median(cpus) / median(gatheredFloors);
        state.counters["one_per_s"] = median(ones);
        state.counters["five_per_s"] = median(fives);
        state.counters["five_vs_one"] = median(fives) / median(ones);
        state.counters["failures"] = failures;
    }
    proxies.clear();
    connections.clear();
}
BENCHMARK(BM_SaveRates)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(
        argc, argv, [] { return (proxyOfBench = benchSession().start(NewBenchUser())) != nullptr; },
        "BM_Statement/1 - BM_Statement/0 < 0.1 ms; BM_SaveBill/200000 < 1.5 x BM_SaveBill/10; "
        "BM_EchoBesideBudgetStatement max_ms < 50; BM_EchoBesideCrowd max_ms < 1000; "
        "BM_SaversBesideReader last_vs_first >= 0.9; "
        "BM_SaversBesideReports beside_vs_alone >= 0.8, slowest_save_s < 0.2, refused_reads = 0; "
        "BM_SaveRates cpu_vs_floor <= 2, five_vs_one >= 3",
        [] { proxyOfBench.reset(); });
}
