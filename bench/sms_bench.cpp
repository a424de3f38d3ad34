// The batch SMS preview against the real stand-in server: 1,000 ticked
// customers, seeded straight into the account set's database, read and
// filled with the reminder template as the batch window does on show.
// Target: the preview of 1,000 customers under 2 s median.

#include "BenchSession.h"
#include "admin/BatchSmsRows.h"
#include "core/SessionState.h"

#include <QDir>
#include "platform/localdb/LocalDb.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kCustomers = 1000;

std::vector<qint64> seededIds;

// kCustomers customers with mobile numbers, written straight into the
// account set's file; their ids in list order.
void seed(const QString &file)
{
    localdb::LocalDb db(file);
    db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < ") + QString::number(kCustomers) +
            QStringLiteral(") "
                           "insert into aa_company (tablecode, name, linkman, phone, adr, cycledays, nextdate, jf_smsqty) "
                           "select printf('SMS%05d', i), '批量户' || i, '联系人' || (i % 50), printf('139%08d', i), "
                           "'人民路' || i || '号', 30, date('now', 'localtime', '+3 days'), i % 4 from n"));
    for (const localdb::LocalRow &row :
         db.query(QStringLiteral("select companyid from aa_company where tablecode like 'SMS%' order by tablecode desc")))
        seededIds.push_back(row.value(0).toLongLong());
}

bool setUp()
{
    SessionState &s = Session();
    s.Proxy = benchSession().start(NewBenchUser());
    if (!s.Proxy)
        return false;
    s.OperatorId = 1;
    s.OperatorName = QStringLiteral("admin");
    s.SmsTemplates[4] = QStringLiteral("尊敬的<户名>：您的下次交费日期为<下次交费>，地址<地址>，请及时交费。");
    s.SmsSignature = QStringLiteral("【演示水务】");
    seed(QDir(benchSession().server->dataDir()).filePath(QStringLiteral("account_1.db")));
    return int(seededIds.size()) == kCustomers;
}

void BM_BatchPreviewOfCustomers(benchmark::State &state)
{
    int rows = 0, steps = 0;
    for (auto _ : state) {
        steps = 0;
        const BatchSmsPreview preview = BuildBatchSmsPreview(BatchSmsSource::Reminders, seededIds, [&] { ++steps; });
        rows = int(preview.rows.size());
        benchmark::DoNotOptimize(preview);
    }
    state.counters["rows"] = rows;
    if (rows != kCustomers || steps != kCustomers)
        state.SkipWithError("the preview does not hold every seeded customer");
}
BENCHMARK(BM_BatchPreviewOfCustomers)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp, "BM_BatchPreviewOfCustomers (1,000 customers) median < 2 s",
                         [] { Session().Proxy.reset(); });
}
