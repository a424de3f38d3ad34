// Bill entry against the real stand-in server with 10,000 customers.
// Targets: a customer number typed to the fee lines filled and computed
// under 30 ms; saving a bill with 8 lines under 20 ms.

#include "billing/BillComputation.h"
#include "billing/BillSave.h"
#include "billing/CustomerLookup.h"
#include "billing/EntrySheet.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"

#include "BenchSession.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

std::vector<EntryConfigRow> Rows(const QStringList &keys)
{
    std::vector<EntryConfigRow> rows;
    for (const QString &k : keys)
        rows.push_back({80, k, k});
    return rows;
}

EntrySheet DeliveredSheet()
{
    EntrySheet s;
    s.columns.load(Rows({"项目", "上月计数", "本月计数", "损耗", "实用", "单价", "金额", "备注"}));
    s.fees.load(Rows({"客户户号", "户名", "联系人", "联系电话", "地址", "主管", "会计", "收款人", "收款方式", "业务部门", "备注",
                      "水费1", "水费2", "水费3", "水费4", "水费5", "水费6", "自定义费用1", "自定义费用2"}));
    s.reset();
    return s;
}

bool setUp()
{
    SessionState &s = Session();
    s.SessionId = NewBenchUser();
    s.Proxy = benchSession().start(s.SessionId);
    if (!s.Proxy)
        return false;
    s.OperatorId = 1;
    s.OperatorName = QStringLiteral("admin");
    s.DefaultFormula = QStringLiteral("实用*单价");
    s.AmountDecimals = 2;
    // The demo has 200 customers; the rest make 10,000.
    for (int n = 201; n <= 10000; ++n) {
        const QJsonArray r = s.Proxy->AA_Insert1(QJsonArray{
            "aa_company", "tablecode,name,namecode,linkman,phone,adr,s_curqty1,s_price1,s_curqty2,s_price2,q_qty1,q_price1",
            QStringLiteral("'KH%1','客户%1','KH%1','客户%1','1380000%1','幸福路%1号',%2,2.8,%3,0.8,1,5")
                .arg(n, 5, 10, QLatin1Char('0'))
                .arg(100 + n % 900)
                .arg(60 + n % 500),
            "companyid<0", "", "companyid"}).value();
        if (!r.at(0).toString().isEmpty()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(r.at(0).toString()));
            return false;
        }
    }
    return true;
}

// What 客户户号 does per keystroke and on Enter: search, apply, compute.
void BM_CustomerNumberToComputedLines(benchmark::State &state)
{
    EntrySheet sheet = DeliveredSheet();
    const int amount = sheet.columns.GridColumnOf(EntryKey::Amount);
    int found = 0;
    for (auto _ : state) {
        const rpc::DataSet customers = QueryCustomers(CustomerSearchWhere(QStringLiteral("KH05432")));
        found = customers.recordCount();
        Bill header;
        ApplyCustomerRow(customers, 0, header, sheet);
        for (int r = 1; r < EntrySheet::kRows; ++r)
            RecalcRow(sheet, amount, r, Session().DefaultFormula, 2);
        benchmark::DoNotOptimize(RecalcTotal(sheet, 2));
    }
    state.counters["matches"] = found;
}
BENCHMARK(BM_CustomerNumberToComputedLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

// Saving a new bill of 8 lines as 保存新增 sends it, the server numbering it.
// Every save commits a bill to disk, and on a busy machine one save can take
// many times as long as the first few did; a run sized by time from those
// first saves then went on for minutes without a figure. A fixed number of
// saves keeps the run, and the bills it leaves behind, bounded.
void BM_SaveBillWith8Lines(benchmark::State &state)
{
    EntrySheet sheet = DeliveredSheet();
    for (int r = 1; r <= 8; ++r) {
        sheet.setAt(EntryKey::LastQty, r, QString::number(100 * r));
        sheet.setAt(EntryKey::CurQty, r, QString::number(100 * r + 12));
        sheet.setAt(EntryKey::Price, r, QStringLiteral("2.5"));
        sheet.setAt(EntryKey::Qty, r, QStringLiteral("3"));
        RecalcRow(sheet, sheet.columns.GridColumnOf(EntryKey::CurQty), r, Session().DefaultFormula, 2);
    }
    BillDraft d;
    d.header.billdate = QDate::currentDate();
    d.header.billcode = kBillNumberPlaceholder;
    d.header.companyno = QStringLiteral("KH00201");
    d.header.companyname = QStringLiteral("客户00201");
    d.sheet = &sheet;
    d.operatorId = 1;
    d.operatorName = QStringLiteral("admin");
    const BillTotal t = RecalcTotal(sheet, 2);
    d.header.totalamt = t.total;
    d.header.cnamt = t.capitals;
    int saved = 0;
    for (auto _ : state) {
        const SaveReply reply = SendBillSave(BuildBillSaveRequest(d));
        if (!reply.answered || !reply.message.isEmpty() || reply.saleId < 1) {
            const std::string why = reply.answered ? "save refused: " + reply.message.toStdString()
                                                   : std::string("save not answered");
            state.SkipWithError(why.c_str());
            break;
        }
        ++saved;
    }
    state.counters["saved"] = saved;
}
BENCHMARK(BM_SaveBillWith8Lines)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "BM_CustomerNumberToComputedLines median < 30 ms with 10,000 customers; "
                         "BM_SaveBillWith8Lines median < 20 ms",
                         [] { Session().Proxy.reset(); });
}
