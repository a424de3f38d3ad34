// The customer lists against the real stand-in server with 100,000
// customers, seeded straight into the account set's database.
// Targets: a page of the customer list (rows, page counts and the texts the
// list shows of every row) under 60 ms median; a keyword search of each of the seven modes under 150 ms median;
// the reminder list of 5,000 due customers under 200 ms median.

#include "BenchSession.h"
#include "basedata/CustomerFilters.h"
#include "core/ui/ServerListModel.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCustomers = 100000;
constexpr int kDue = 5000;   // every twentieth customer
constexpr int kDaysAhead = 7;   // the demo account set's jfahead

// The columns of 客户目录查询主表 that the delivered rows show.
const QStringList kListColumns{"tablecode", "name", "namecode", "by_companytype", "linkman", "phone", "adr",
                               "s_curqty1", "s_lostqty1", "s_price1", "q_qty1", "q_price1", "by_chargetype",
                               "cycledays", "nextdate", "remark", "newdate"};
const QStringList kReminderColumns{"tablecode", "name", "linkman", "phone", "adr", "by_companytype", "by_chargetype",
                                   "cycledays", "nextdate", "newdate", "remark"};

std::unique_ptr<ServerProxy> proxyOfBench;

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

// One statement for all customers: the demo's own customers lose their next
// dates so that exactly kDue are due.
bool seed(const QString &file)
{
    const QString sql = QStringLiteral(
        "begin immediate;"
        "update aa_company set nextdate = null;"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < {count}) "
        "insert into aa_company (tablecode, name, namecode, companytypeid, linkman, phone, adr, remark, "
        "s_curqty1, s_lostqty1, s_price1, q_qty1, q_price1, chargetype, cycledays, nextdate, jf_smsqty) "
        "select printf('B%06d', i), "
        "substr('王李张刘陈杨黄赵吴周', i % 10 + 1, 1) || substr('伟芳娜敏静强磊军洋勇', i / 10 % 10 + 1, 1) || (i % 97), "
        "'W' || (i % 97), (select min(companytypeid) from aa_companytype) + i % 13, "
        "'联系人' || (i % 500), printf('139%08d', i), '人民路' || (i % 300) || '号', "
        "case when i % 5 = 0 then '旧表' else '' end, "
        "i % 3000, 0, 2.8, 0, 0, i % 16, case when i % 16 = 0 then 30 else 1 + i % 28 end, "
        "case when i % 20 = 0 then date('now', 'localtime', '-' || (i / 20 % 30) || ' days') "
        "else date('now', 'localtime', '+' || ({ahead} + 1 + i % 300) || ' days') end, 0 from n;"
        "commit;")
                            .replace(QStringLiteral("{count}"), QString::number(kCustomers))
                            .replace(QStringLiteral("{ahead}"), QString::number(kDaysAhead));
    return ExecOnServerFile(file, sql);
}

bool setUp()
{
    proxyOfBench = benchSession().start(NewBenchUser());
    if (!proxyOfBench)
        return false;
    return seed(QDir(benchSession().server->dataDir()).filePath(QStringLiteral("account_1.db")));
}

// The list's columns: the delivered ones of 客户目录查询主表.
std::vector<ListColumnInfo> listColumns()
{
    std::vector<ListColumnInfo> columns;
    for (const QString &c : kListColumns)
        columns.push_back({c, c, 80, 0});
    return columns;
}

// What the customer list does for one page: the rows, the counts of its
// status bar, then the rows into the list's model and every cell's text,
// as painting the page asks for them.
void fetchPage(ServerProxy &proxy, const QString &where, int page, int &rows, int &records)
{
    const QString p = QString::number(page);
    const rpc::DataSet d = proxy.AA_GetDataSet(
        texts({QStringLiteral("1"), kCustomerView, CustomerListFields(kListColumns), kCustomerOrder, p, where})).value();
    const QJsonArray counts =
        proxy.AA_GetRowsPages(texts({QStringLiteral("2"), kCustomerView, QStringLiteral("*"), kCustomerOrder, p, where})).value();
    static ServerListModel *model = [] {
        auto *m = new ServerListModel;
        m->setColumns(listColumns());
        m->setCheckable(true);
        return m;
    }();
    model->setRows(d);
    for (int r = 0; r < model->dataRowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            benchmark::DoNotOptimize(model->text(r, c));
    rows = model->dataRowCount();
    records = counts.at(1).toString().toInt();
}

void BM_CustomerListPage(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    int rows = 0, records = 0;
    for (auto _ : state)
        fetchPage(proxy, QString(), int(state.range(0)), rows, records);
    state.counters["rows"] = rows;
    state.counters["records"] = records;
}
BENCHMARK(BM_CustomerListPage)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

// 查询 with a keyword in each mode (显示全部 with the empty keyword, which is
// what it searches), then page 1 and its counts.
void BM_CustomerSearch(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    const auto mode = static_cast<CustomerSearchMode>(state.range(0));
    // A keyword each mode finds some customers by; 显示全部 searches with none.
    static const QStringList keywords{"B0012", "王伟1", "联系人12", "1390001", "人民路12", "王伟1", ""};
    const QString keyword = keywords.value(int(state.range(0)));
    const QString where = *CustomerSearchWhere(mode, keyword, nullptr);
    int rows = 0, records = 0;
    for (auto _ : state)
        fetchPage(proxy, where, 1, rows, records);
    state.counters["rows"] = rows;
    state.counters["records"] = records;
}
BENCHMARK(BM_CustomerSearch)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ReminderList(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    const QJsonArray request = texts({QStringLiteral("0"), kCustomerView, ReminderListFields(kReminderColumns), kReminderOrder,
                                      QStringLiteral("1"), ReminderWhere(kDaysAhead)});
    int rows = 0;
    for (auto _ : state) {
        const rpc::DataSet d = proxy.AA_GetDataSet(request).value();
        rows = d.recordCount();
        benchmark::DoNotOptimize(d.value(rows - 1, 0));
    }
    state.counters["rows"] = rows;
    if (rows != kDue)
        state.SkipWithError("the reminder list does not hold the due customers");
}
BENCHMARK(BM_ReminderList)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "BM_CustomerListPage median < 60 ms; BM_CustomerSearch (each mode) median < 150 ms; "
                         "BM_ReminderList (5,000 rows) median < 200 ms",
                         [] { proxyOfBench.reset(); });
}
