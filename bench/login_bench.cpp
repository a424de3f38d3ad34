// Logins at the stand-in server.
// Target: of 8 operators logging in at the same moment the slowest is in
// within 1 s (BM_SimultaneousLogins/8 slowest_ms < 1000). The floor is the
// password hash itself: every login costs one (BM_PasswordCheck), and eight
// at once take BM_PasswordChecksAtOnce/8 (they share the cores and the
// memory bandwidth; at most StaffPasswords::hashesAtOnce run side by side).

#include "AccountSchema.h"
#include "BenchSession.h"
#include "SqliteDb.h"
#include "StaffPasswords.h"

#include <QJsonArray>
#include <barrier>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Times logins that start together, and the password check alone as a yardstick, once and n at a
// time. The login benchmark first writes its operators into the account database, then opens a
// connection per operator, and only then starts the clock. In both parallel benchmarks a barrier
// releases the threads together and the time is reported by hand. proxyOfBench keeps the proxy of
// the run's own session until the end.
std::unique_ptr<ServerProxy> proxyOfBench;
// Seeding and login both count up from this id, so 8 operators are 101 to 108.
constexpr int kFirstSeeded = 101;

void BM_PasswordCheck(benchmark::State &state)
{
    // The database lives in memory and is filled before the loop, so neither the server nor
    // setting the password is part of the time.
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    AccountSchema::create(db);
    StaffPasswords::set(db, 1, QStringLiteral("demo123"));
    for (auto _ : state)
        benchmark::DoNotOptimize(StaffPasswords::verify(db, 1, QStringLiteral("demo123")));
    state.counters["at_once"] = StaffPasswords::hashesAtOnce();
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// n checks started at the same moment, without the server, until the last
// is done: the floor of n simultaneous logins.
void BM_PasswordChecksAtOnce(benchmark::State &state)
{
    const int n = int(state.range(0));
    SqliteDb db(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite);
    AccountSchema::create(db);
    StaffPasswords::set(db, 1, QStringLiteral("demo123"));
    // The finished hash is copied into the other databases with store, so the password is hashed
    // for storage once and all threads check against the same hash.
    const QString hash = db.scalar(QStringLiteral("select hash from %1 where staffid = 1").arg(AccountSchema::passwordTable())).toString();
    std::vector<std::unique_ptr<SqliteDb>> own;
    // Each thread gets a database of its own, as every SQLite :memory: connection is separate; no
    // connection is shared between threads.
    for (int i = 0; i < n; ++i) {
        own.push_back(std::make_unique<SqliteDb>(QStringLiteral(":memory:"), SqliteDb::Mode::ReadWrite));
        AccountSchema::create(*own.back());
        StaffPasswords::store(*own.back(), 1, hash);
    }
    for (auto _ : state) {
        std::barrier start(n);
        std::vector<std::thread> threads;
        // Taken before the threads are created, so the result includes starting and joining them,
        // unlike the logins below, where each thread times itself after the barrier.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                benchmark::DoNotOptimize(StaffPasswords::verify(*own[size_t(i)], 1, QStringLiteral("demo123")));
            });
        for (std::thread &t : threads)
            t.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
BENCHMARK(BM_PasswordChecksAtOnce)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Operators with the demo administrator's password, so that n of them can
// log in at once as n people would.
bool seedOperators(int n)
{
    QString sql = QStringLiteral("begin;");
    for (int i = 0; i < n; ++i) {
        const int id = kFirstSeeded + i;
        // The library may call the benchmark more than once while finding its iteration count, so
        // rows that already exist are ignored instead of failing. The second insert copies the
        // hash of staff member 1, which makes the same password valid for the new id.
        sql += QStringLiteral("insert or ignore into aa_staff (staffid, tablecode, name, departmentname, type, loginflag) "
                              "values (%1, 'B%1', '压测%1', '营业厅', '收款人', 1);"
                              "insert or ignore into %2 (staffid, hash) select %1, hash from %2 where staffid = 1;")
                   .arg(id)
                   .arg(AccountSchema::passwordTable());
    }
    return ExecOnServerFile(benchSession().server->dataDir() + QStringLiteral("/account_1.db"), sql + QStringLiteral("commit;"));
}

// The proxy holds a plain pointer to the connection. Members are destroyed in reverse order, so
// keep conn declared first: the proxy then goes before the connection it uses.
struct Operator {
    std::unique_ptr<rpc::Connection> conn;
    std::unique_ptr<ServerProxy> proxy;
};

void BM_SimultaneousLogins(benchmark::State &state)
{
    const int n = int(state.range(0));
    if (!seedOperators(n)) {
        state.SkipWithError("cannot seed the operators");
        return;
    }
    std::vector<Operator> ops(static_cast<size_t>(n));
    // Connecting and the XT_LoginAccout call happen one after another before the loop, leaving
    // XT_LoginUser as the timed call.
    for (Operator &op : ops) {
        op.conn = std::make_unique<rpc::Connection>();
        op.conn->setParams({NewBenchUser(), QStringLiteral("PC[bench]"), benchSession().server->host(), benchSession().server->port()});
        op.conn->open();
        op.proxy = std::make_unique<ServerProxy>(op.conn.get());
        op.proxy->XT_LoginAccout(1).value();
    }
    const QString password = benchSession().server->options().demoPassword;
    double slowest = 0;
    for (auto _ : state) {
        std::barrier start(n);
        // Each thread writes only its own element of took and codes, so no lock is needed; they
        // are read after all threads have been joined.
        std::vector<double> took(size_t(n), 0);
        std::vector<QString> codes(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                const QString id = QString::number(kFirstSeeded + i);
                start.arrive_and_wait();
                const auto t0 = std::chrono::steady_clock::now();
                // An exception leaving a thread function would terminate the program. Its text is
                // kept as the code instead, and the check after the join reports it as a refused
                // login.
                try {
                    codes[size_t(i)] = ops[size_t(i)]
                                           .proxy->XT_LoginUser(QJsonArray{"1", id, id, password, "1", ops[size_t(i)].conn->params().User_Name})
                                           .value()
                                           .at(0)
                                           .toString();
                } catch (const std::exception &e) {
                    codes[size_t(i)] = QString::fromUtf8(e.what());
                }
                took[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            });
        for (std::thread &t : threads)
            t.join();
        double round = 0;
        for (int i = 0; i < n; ++i) {
            // Only the code 0 counts as a login. One refusal ends the benchmark, because a round
            // with failed logins says nothing about the time of n successful ones.
            if (codes[size_t(i)] != QLatin1String("0")) {
                state.SkipWithError(qPrintable(QStringLiteral("login refused: ") + codes[size_t(i)]));
                return;
            }
            round = std::max(round, took[size_t(i)]);
        }
        // The round's time is that of its slowest operator. Rounds of 600 and 700 ms report a mean
        // of 650 ms, but slowest_ms is 700.
        slowest = std::max(slowest, round);
        state.SetIterationTime(round);
    }
    state.counters["slowest_ms"] = slowest * 1000;
}
BENCHMARK(BM_SimultaneousLogins)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    // The assignment stores the proxy and its result is the success test: a null proxy makes the
    // setup return false.
    return RunBenchmarks(
        argc, argv, [] { return (proxyOfBench = benchSession().start(NewBenchUser())) != nullptr; },
        "BM_SimultaneousLogins/8 slowest_ms < 1000 (floor: BM_PasswordChecksAtOnce/8)",
        [] { proxyOfBench.reset(); });
}
