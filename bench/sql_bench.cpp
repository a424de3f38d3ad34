// What a client's SQL costs the stand-in, and what keeping the server's own
// statements compiled saves.
// Targets: an IN list of 1 MB (past the fragments' bound) is refused at
// once, before and after login: seconds < 0.1 and the server's peak resident
// memory (VmHWM) grows by less than 8 MB (BM_InList/1024); one of 16 MB is
// refused as soon as its body is read and parsed: seconds < 2, growth under
// 64 MB, what the body and its parsed text take (BM_InList/16384); one at the bound (BM_InList/64) is answered or refused
// within the 2 s budget, with as little growth; 32 peers sending 1 MB at
// once are all answered within 2 s (BM_InListCrowd slowest_s); a bill save in process on a
// copy of the demo account set (BM_SaveInProcess) is at least 1.3 times as
// fast with the statement cache (/1) as without it (/0).

#include "AccountDb.h"
#include "BenchSession.h"
#include "BillPlan.h"
#include "BillWriter.h"
#include "GuardedWrite.h"
#include "SqlDialect.h"
#include "StaffInfo.h"
#include "StatementCache.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <vector>
#include <sqlite3.h>

namespace {

std::unique_ptr<ServerProxy> proxyOfBench;

// A figure of the server's /proc/<pid>/status in MB (VmHWM, VmRSS); 0 when unreadable.
double statusMb(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QByteArray kb = line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0);
            return kb.toDouble() / 1024.0;
        }
    }
    return 0;
}

// Starts the peak (VmHWM) over from the resident memory of now.
void resetPeak(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// staffid in (1,1,...) of kb kilobytes: the cheapest way to a long list.
QString inList(qsizetype kb)
{
    const qsizetype items = (kb * 1024 - 12) / 2;
    QString where;
    where.reserve(kb * 1024 + 16);
    where += QStringLiteral("staffid in (");
    for (qsizetype i = 0; i < items; ++i)
        where += i ? QStringLiteral(",1") : QStringLiteral("1");
    where += QLatin1Char(')');
    return where;
}

QJsonArray staffRead(const QString &where)
{
    return {QStringLiteral("0"), QStringLiteral("aa_staff"), QStringLiteral("staffid"), QString(), QStringLiteral("1"), where};
}

// A connection of its own that has only chosen its account set: a peer before login.
struct Anonymous {
    std::unique_ptr<rpc::Connection> conn;
    std::unique_ptr<ServerProxy> proxy;

    Anonymous()
    {
        conn = std::make_unique<rpc::Connection>();
        conn->setParams({NewBenchUser(), QStringLiteral("PC[<bench> <linux> <26.0.6498.35721(Build2017101601)>]"),
                         benchSession().server->host(), benchSession().server->port()});
        conn->open();
        proxy = std::make_unique<ServerProxy>(conn.get());
        proxy->XT_LoginAccout(1).value();
    }
};

// Arg 0: the list's size in KB; arg 1: after login (1) or before (0).
void BM_InList(benchmark::State &state)
{
    const qsizetype kb = state.range(0);
    const bool loggedIn = state.range(1) != 0;
    const qint64 pid = benchSession().server->pid();
    const QString where = inList(kb);
    const QJsonArray request = staffRead(where);
    std::optional<Anonymous> anonymous;
    if (!loggedIn)
        anonymous.emplace();
    ServerProxy &proxy = loggedIn ? *proxyOfBench : *anonymous->proxy;
    double worstSeconds = 0, worstGrowth = 0;
    int refused = 0, runs = 0;
    for (auto _ : state) {
        const double before = statusMb(pid, "VmRSS:");
        resetPeak(pid);
        const auto start = std::chrono::steady_clock::now();
        const rpc::Result<rpc::DataSet> r = proxy.AA_GetDataSet(request);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worstSeconds = std::max(worstSeconds, seconds);
        worstGrowth = std::max(worstGrowth, statusMb(pid, "VmHWM:") - before);
        ++runs;
        if (!r)
            ++refused;
    }
    state.counters["seconds"] = worstSeconds;
    state.counters["peak_growth_mb"] = worstGrowth;
    state.counters["refused"] = double(refused) / std::max(runs, 1);
    state.counters["fragment_kb"] = double(where.size()) / 1024.0;
}
BENCHMARK(BM_InList)
    ->ArgsProduct({{64, 1024, 16384}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 32 peers before login sending a 1 MB list each at once: the slowest
// answer and the server's peak memory growth.
void BM_InListCrowd(benchmark::State &state)
{
    constexpr int kPeers = 32;
    const qint64 pid = benchSession().server->pid();
    const QJsonArray request = staffRead(inList(1024));
    std::vector<Anonymous> peers(kPeers);
    double slowest = 0, growth = 0;
    for (auto _ : state) {
        const double before = statusMb(pid, "VmRSS:");
        resetPeak(pid);
        std::vector<std::future<double>> calls;
        for (Anonymous &peer : peers)
            calls.push_back(std::async(std::launch::async, [&peer, &request] {
                const auto start = std::chrono::steady_clock::now();
                (void)peer.proxy->AA_GetDataSet(request);
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }));
        for (auto &c : calls)
            slowest = std::max(slowest, c.get());
        growth = std::max(growth, statusMb(pid, "VmHWM:") - before);
    }
    state.counters["slowest_s"] = slowest;
    state.counters["peak_growth_mb"] = growth;
}
BENCHMARK(BM_InListCrowd)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();


// A new bill of the demo's first customer with eight lines, as the entry
// window sends it.
QVector<QStringList> newBill()
{
    const QString columns = QStringLiteral("defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,"
                                           "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno");
    QStringList items;
    for (int i = 1; i <= 8; ++i)
        items << columns
              << QStringLiteral("'水费%1','水费%1',0,10,0,10,1,10,'','0','0','0','0','0','0','0','0','0','0',%1").arg(i)
              << QStringLiteral("saledetailid=0") << QString() << QStringLiteral("saledetailid");
    return {{"0", "0", "1", "0", "saleid", "billtype,billdate,companyno,companyname,departmentname,amt1,totalamt,cnamt",
             "0,'2024-05-06','KH0001','王伟','营业厅',80,80,''", "2", "", "1"},
            {"8"}, items, {"0"}, {}, {"0"}, {}};
}

// A copy of the demo account set of the bench's server, in dir.
QString copyOfAccountSet(const QTemporaryDir &dir)
{
    const QString copy = dir.filePath(QStringLiteral("account_1.db"));
    {
        sqlite3 *from = nullptr, *to = nullptr;
        sqlite3_open_v2(QFile::encodeName(benchSession().server->dataDir() + QStringLiteral("/account_1.db")).constData(),
                        &from, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open(QFile::encodeName(copy).constData(), &to);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(to);
        sqlite3_close(from);
    }
    return copy;
}

// The statements of the server's own a bill save runs, with their values
// bound, in one transaction: arg 1 with the statement cache, 0 without.
void BM_SaveLikeStatements(benchmark::State &state)
{
    QTemporaryDir dir;
    SqliteDb db(copyOfAccountSet(dir), SqliteDb::Mode::ReadWrite);
    db.statementCache().setCapacity(state.range(0) ? StatementCache::capacity() : 0);
    const QString lineColumns = QStringLiteral("saleid,defaultname,name,curqty,qty,price,amt,printno");
    qint64 statements = 0;
    qint64 saleId = 0;
    for (auto _ : state) {
        db.beginWrite();
        auto run = [&](const QString &sql, const QVariantList &values) {
            SqliteStatement st = db.prepare(sql);
            st.bindAll(values);
            st.run();
            ++statements;
        };
        db.scalar(QStringLiteral("select codetype from xt_billconfig where billtype = ? order by billconfigid limit 1"), {QStringLiteral("收费单")});
        db.scalar(QStringLiteral("select ifnull(billmark, '') from aa_department where name = ? order by departmentid limit 1"), {QStringLiteral("营业厅")});
        statements += 2;
        run(QStringLiteral("insert into ss_sale (billtype, billdate, companyno, companyname, opname, totalamt) values (?, ?, ?, ?, ?, ?)"),
            {0, QStringLiteral("2024-05-06"), QStringLiteral("KH0001"), QStringLiteral("王伟"), QStringLiteral("admin"), 80});
        saleId = db.lastInsertId();
        for (int i = 1; i <= 8; ++i)
            run(QStringLiteral("insert into ss_saledetail (%1) values (?, ?, ?, ?, ?, ?, ?, ?)").arg(lineColumns),
                {saleId, QStringLiteral("水费%1").arg(i), QStringLiteral("水费%1").arg(i), 10, 10, 1, 10, i});
        db.scalar(QStringLiteral("select count(*) from ss_saledetail where saleid = ?"), {saleId});
        db.scalar(QStringLiteral("select billstate, billcode from ss_sale where saleid = ?"), {saleId});
        statements += 2;
        run(QStringLiteral("update ss_sale set billcode = ? where saleid = ?"), {QStringLiteral("SF%1").arg(saleId), saleId});
        run(QStringLiteral("update aa_company set nextdate = ? where tablecode = ?"), {QStringLiteral("2024-06-06"), QStringLiteral("KH0001")});
        run(QStringLiteral("insert into xt_log (billid, logflag, opname, opdate, billcode, opcontent) values (?, ?, ?, datetime('now', 'localtime'), ?, ?)"),
            {saleId, 1, QStringLiteral("admin"), QStringLiteral("SF%1").arg(saleId), QStringLiteral("新增")});
        db.commitWrite();
    }
    state.counters["statements_per_s"] = benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveLikeStatements)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

// The bill save's server work alone (BillWriter, with its client fragments
// under the guard), on a copy of the demo account set in this process: arg 1
// with the statement cache, 0 without.
void BM_SaveInProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    AccountDb db(copyOfAccountSet(dir));
    const int capacity = state.range(0) ? StatementCache::capacity() : 0;
    db.writer().statementCache().setCapacity(capacity);
    db.reader().statementCache().setCapacity(capacity);
    const StaffInfo op = StaffInfo::load(db.writer(), 1);
    const QVector<QStringList> bill = newBill();
    const StatementCache::Counts before = db.writer().statementCache().counts();
    qint64 saves = 0;
    for (auto _ : state) {
        BillPlan plan = BillPlan::make(bill);
        GuardedWrite w(db.writer());
        const BillWriter::Result r = BillWriter(db, op).edit(plan, w);
        if (!r.error.isEmpty()) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
        ++saves;
    }
    const StatementCache::Counts after = db.writer().statementCache().counts();
    state.counters["saves_per_s"] = benchmark::Counter(double(saves), benchmark::Counter::kIsRate);
    state.counters["own_statements_per_save"] =
        double(after.hits + after.misses - before.hits - before.misses) / double(std::max<qint64>(saves, 1));
    state.counters["compiled_per_save"] = double(after.misses - before.misses) / double(std::max<qint64>(saves, 1));
}
BENCHMARK(BM_SaveInProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(
        argc, argv, [] { return (proxyOfBench = benchSession().start(NewBenchUser())) != nullptr; },
        "BM_InList/1024 seconds < 0.1, peak_growth_mb < 8; BM_InList/16384 seconds < 2, peak_growth_mb < 64; "
        "BM_InList/64 seconds < 2; "
        "BM_InListCrowd slowest_s < 2; "
        "BM_SaveInProcess/1 saves_per_s >= 1.3 x BM_SaveInProcess/0",
        [] { proxyOfBench.reset(); });
}
