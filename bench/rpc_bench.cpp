// Round trips of the remote-call layer against the real stand-in server.
// Targets: EchoString under 0.5 ms median; AA_GetDataSet of 1,000 rows by 40
// columns, parsed into a dataset, under 15 ms median.

#include "BenchSession.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

// The bill columns a bill list reads, 40 of them.
const QString kBillFields = QStringLiteral(
    "saleid,billtype,billdate,billcode,opname,companyno,companyname,linkman,phone,adr,zgname,kjname,skrname,"
    "skfsname,departmentname,remark,amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,f1,j1,y1,s1,b1,"
    "q1,w1,sw1,bw1,qw1,billstate,printqty,smsqty,empdate");

std::unique_ptr<ServerProxy> proxyOfBench;

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

int billCount(ServerProxy &proxy)
{
    return proxy
        .AA_GetRowsPages(texts({QStringLiteral("2"), QStringLiteral("ss_sale a"), QStringLiteral("*"),
                                QStringLiteral("saleid"), QStringLiteral("1"), QString()}))
        .value()
        .at(1)
        .toString()
        .toInt();
}

// Starts the demo server, logs the administrator in and tops the bills up to
// 1,000 rows.
bool setUp()
{
    proxyOfBench = benchSession().start(NewBenchUser());
    if (!proxyOfBench)
        return false;
    ServerProxy &proxy = *proxyOfBench;
    for (int n = billCount(proxy); n < 1000; ++n) {
        const QString code = QStringLiteral("BENCH%1").arg(n, 5, 10, QLatin1Char('0'));
        // Bills are saved the way bill entry saves them; a plain insert is refused.
        const QJsonArray r = proxy.AA_EditBill(
            texts({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("saleid"),
                   QStringLiteral("billtype,billdate,companyno,companyname,adr,amt1,totalamt,cnamt"),
                   QStringLiteral("1,'2024-03-05 10:00:00','KH0001','王伟','幸福路 8 号',12.5,12.5,'壹拾贰元伍角'"),
                   QStringLiteral("1"), code, QStringLiteral("1")}),
            texts({QStringLiteral("0")}), QJsonArray(), texts({QStringLiteral("0")}), QJsonArray(), texts({QStringLiteral("0")}),
            QJsonArray()).value();
        if (!r.at(0).toString().isEmpty()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(r.at(0).toString()));
            return false;
        }
    }
    return true;
}

void BM_EchoString(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    for (auto _ : state)
        benchmark::DoNotOptimize(proxy.EchoString(QString()).value());
}
BENCHMARK(BM_EchoString)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetDataSet1000x40(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    const QJsonArray request = texts({QStringLiteral("0"), QStringLiteral("ss_sale a"), kBillFields,
                                      QStringLiteral("saleid desc"), QStringLiteral("1"), QString()});
    int rows = 0;
    int columns = 0;
    for (auto _ : state) {
        const rpc::DataSet d = proxy.AA_GetDataSet(request).value();
        rows = d.recordCount();
        columns = d.fieldCount();
        benchmark::DoNotOptimize(d.value(rows - 1, columns - 1));
    }
    state.counters["rows"] = rows;
    state.counters["columns"] = columns;
}
BENCHMARK(BM_GetDataSet1000x40)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "BM_EchoString median < 0.5 ms (500 us); BM_GetDataSet1000x40 median < 15 ms",
                         [] { proxyOfBench.reset(); });
}
