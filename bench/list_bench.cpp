// The shared server list: sorting, a page of bills from the real stand-in
// server shown, and a list of 100,000 rows shown whole and scrolled.
// Targets: sorting 10,000 rows by a numeric column under 30 ms median; a
// page of 1,000 bills fetched and shown under 40 ms median; 100,000 rows
// shown under 100 ms and each scroll step of them painted under 16 ms.

#include "BenchSession.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/ui/ServerListView.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Times a ServerListView over rows made in memory and over bills queried from the server that
// setUp starts. The in-memory benchmarks put MadeRows straight into the model, while
// BM_BillPageShown goes through runQuery and so needs setUp to have succeeded. There the proxy
// comes first, because SeedBills reads the table's columns through it before writing to the
// database file. kBills ties three settings together: the copies inserted, the session's PageSize
// and the server's stored page size must agree for one query to bring a full page.
constexpr int kBills = 1000;

// Rows as the server sends a customer list: texts and numbers.
rpc::DataSet MadeRows(int count)
{
    QVector<rpc::Column> columns;
    for (const char *name : {"tablecode", "name", "adr", "s_curqty1", "s_price1", "totalamt", "nextdate"}) {
        rpc::Column c;
        c.name = QString::fromLatin1(name);
        columns << c;
    }
    QVector<QVector<QVariant>> rows;
    rows.reserve(count);
    // The fixed seed gives the same values in each run, so timings compare like with like. Rows
    // are drawn in order, so a shorter list equals the start of a longer one.
    QRandomGenerator random(42);
    // Row 13 gets tablecode B000013 and nextdate 2026-02-14, from 1 + 13 % 12 and 1 + 13 % 28.
    // Days stop at 28, so the date exists in February too. The values must stay in the order of
    // the column names above.
    for (int i = 0; i < count; ++i)
        rows << QVector<QVariant>{QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0')),
                                  QStringLiteral("客户%1").arg(random.bounded(100000)),
                                  QStringLiteral("人民路%1号").arg(i % 300), random.bounded(3000), 2.8,
                                  random.bounded(100000) / 100.0,
                                  QStringLiteral("2026-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'))};
    return rpc::DataSet(columns, rows);
}

// Same names and order as the columns of MadeRows. The last number is 1 for the columns filled
// with numbers there and 0 for the texts.
const std::vector<ListColumnInfo> kColumns = {{"tablecode", "客户户号", 80, 0}, {"name", "户名", 120, 0},
                                              {"adr", "地址", 160, 0},      {"s_curqty1", "本月计数", 80, 1},
                                              {"s_price1", "单价", 60, 1},   {"totalamt", "金额", 80, 1},
                                              {"nextdate", "下次交费", 100, 0}};

// Shared base of the lists here. BM_BillPageShown adds the query settings; the others load the
// model directly and need none.
ServerListOptions CustomerListOptions()
{
    ServerListOptions options;
    options.paged = true;
    options.checkBoxes = true;
    options.statusBar = ListStatusBar::Paged;
    return options;
}

// A customer list on the screen, as large as the main window's client area.
struct ShownList {
    ServerListView list{CustomerListOptions()};
    ShownList()
    {
        list.setFixedColumns(kColumns);
        list.resize(1300, 700);
        list.show();
    }
    // grab() renders the viewport at once instead of waiting for a paint event from the event
    // loop, which does not run here, so the painting falls inside the measured time.
    void paint() { benchmark::DoNotOptimize(list.m_tree->viewport()->grab()); }
};

void BM_SortTenThousandRowsByNumber(benchmark::State &state)
{
    ServerListView list(CustomerListOptions());
    list.setFixedColumns(kColumns);
    // Built once outside the loop, so making the 10,000 rows is not measured.
    const rpc::DataSet rows = MadeRows(10000);
    for (auto _ : state) {
        // Fresh rows each time: the values are parsed inside the measured sort.
        state.PauseTiming();
        list.model()->setRows(rows);
        state.ResumeTiming();
        list.sortByColumn(5);
        benchmark::DoNotOptimize(list.rowAt(0));
    }
}
BENCHMARK(BM_SortTenThousandRowsByNumber)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

// The page the bill query reads with the columns it shows, then painted.
void BM_BillPageShown(benchmark::State &state)
{
    ServerListOptions options = CustomerListOptions();
    options.multiSelect = true;
    options.from = QStringLiteral("v_ss_sale a");
    options.baseFields = QStringLiteral("a.billcode,a.saleid,a.opname,a.billstate,a.printqty,a.billtype");
    options.order = QStringLiteral("saleid desc");
    options.countOrder = QStringLiteral("saleid asc");
    ServerListView list(options);
    list.setFixedColumns({{"billcode", "单据编号", 130, 0}, {"billdate", "开单日期", 140, 0}, {"companyno", "客户户号", 80, 0},
                          {"companyname", "户名", 120, 0}, {"amt1", "水费1", 70, 1}, {"totalamt", "总金额", 80, 1},
                          {"opname", "开单人", 70, 0}, {"skrname", "收款人", 70, 0}, {"remark", "备注", 120, 0}});
    // Starts with a comma because it is appended to an existing field list. baseFields already
    // names billcode and opname; these are the other seven columns shown.
    list.m_fields += QStringLiteral(",a.billdate,a.companyno,a.companyname,a.amt1,a.totalamt,a.skrname,a.remark");
    // The order matters: rowColour below reads the state as key 2, so moving billstate here means
    // changing the index there.
    list.model()->keyReader = [](const rpc::DataSet &row) {
        return QStringList{row.text(QStringLiteral("billcode")), row.text(QStringLiteral("saleid")),
                           row.text(QStringLiteral("billstate"))};
    };
    // State 0 is red and state 2 blue; another state returns an invalid QColor, meaning no colour
    // of its own. SeedBills spreads its copies over 0, 1 and 2, so all three branches run.
    list.model()->rowColour = [](const ServerListModel &m, int row) {
        const QString state = m.key(row, 2);
        return state == QLatin1String("0") ? QColor(Qt::red) : state == QLatin1String("2") ? QColor(Qt::blue) : QColor();
    };
    list.resize(1300, 700);
    list.show();
    int rows = 0;
    for (auto _ : state) {
        // The measured time holds the query and the painting after it. A failed read ends the
        // benchmark with an error rather than timing an empty page.
        if (!list.runQuery(QStringLiteral("saleid>0"))) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(list.m_tree->viewport()->grab());
        rows = list.rowCount();
    }
    // Shows whether the timed page really held the expected number of bills; it stays 0 if the
    // first read fails.
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BillPageShown)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_HundredThousandRowsShown(benchmark::State &state)
{
    ShownList shown;
    const rpc::DataSet rows = MadeRows(100000);
    // The data set is ready before the loop, so an iteration costs handing it to the model,
    // selecting the first row and painting.
    for (auto _ : state) {
        shown.list.model()->setRows(rows);
        shown.list.selectRow(shown.list.rowAt(0));
        shown.paint();
    }
}
BENCHMARK(BM_HundredThousandRowsShown)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_HundredThousandRowsScrolled(benchmark::State &state)
{
    ShownList shown;
    shown.list.model()->setRows(MadeRows(100000));
    QScrollBar *bar = shown.list.m_tree->verticalScrollBar();
    // A fixed seed repeats the same sequence of jumps from run to run.
    QRandomGenerator random(7);
    for (auto _ : state) {
        // bounded() excludes its upper limit, hence the + 1: with a maximum of 99 the positions
        // are 0 to 99, and with a maximum of 0 the call still gets a valid limit of 1.
        bar->setValue(random.bounded(bar->maximum() + 1));
        shown.paint();
    }
}
BENCHMARK(BM_HundredThousandRowsScrolled)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

// 1,000 copies of demo bill 1 in all three states, every field copied but
// the key, the bill number and the state.
bool SeedBills(const QString &file)
{
    // Only the column names of the reply are used, so the condition asks for negative keys, which
    // the bills wanted here do not have. Reading the names from the server keeps the copy in step
    // with the table.
    const rpc::DataSet shape = Session().Proxy->AA_GetDataSet(QJsonArray{
        QStringLiteral("0"), QStringLiteral("ss_sale"), QStringLiteral("*"), QStringLiteral("saleid asc"), QStringLiteral("1"),
        QStringLiteral("saleid<0")}).value();
    QStringList columns, copied;
    for (const rpc::Column &c : shape.columns()) {
        const QString name = c.name.toLower();
        // Left out of both lists, so the copies do not repeat the key of bill 1.
        if (name == QLatin1String("saleid"))
            continue;
        columns << name;
        // columns and copied grow together and match by position. Copy 7 gets the number
        // BENCH000007 and state 7 % 3 = 1.
        copied << (name == QLatin1String("billcode")    ? QStringLiteral("printf('BENCH%06d', i)")
                   : name == QLatin1String("billstate") ? QStringLiteral("i % 3")
                                                        : name);
    }
    // The recursive query counts from 1 to kBills and is joined with the single bill 1, giving one
    // copy per number; without that bill nothing would be inserted. The two-argument arg() fills
    // both lists in one pass, so the % signs inside the copied expressions are not taken for place
    // markers. The immediate transaction takes SQLite's write lock at the start.
    return ExecOnServerFile(file, QStringLiteral("begin immediate;"
                                                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                                 "insert into ss_sale (%2) select %3 from n, ss_sale where saleid = 1;"
                                                 "commit;")
                                      .arg(kBills)
                                      .arg(columns.join(QLatin1Char(',')), copied.join(QLatin1Char(','))));
}

bool setUp()
{
    SessionState &s = Session();
    s.SessionId = NewBenchUser();
    s.Proxy = benchSession().start(s.SessionId);
    if (!s.Proxy)
        return false;
    s.PageSize = kBills;
    if (!SeedBills(QDir(benchSession().server->dataDir()).filePath(QStringLiteral("account_1.db"))))
        return false;
    // The server pages by the account set's page size.
    const QJsonArray reply = s.Proxy->AA_Update1(QJsonArray{QStringLiteral("xt_accountset"),
                                                            QStringLiteral("cfgvalues='%1'").arg(kBills),
                                                            QStringLiteral("cfgkey='pagesize'"), QString(), QString()}).value();
    // An empty first element counts as success; other text is printed as the error and makes setUp
    // fail, since the page would not have the intended size.
    if (!reply.at(0).toString().isEmpty()) {
        std::fprintf(stderr, "page size not set: %s\n", qPrintable(reply.at(0).toString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the application object before the first widget, and the benchmarks create their
    // lists inside RunBenchmarks.
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, setUp,
                         "BM_SortTenThousandRowsByNumber median < 30 ms; BM_BillPageShown median < 40 ms with 1,000 "
                         "rows; BM_HundredThousandRowsShown median < 100 ms; BM_HundredThousandRowsScrolled median < 16 ms",
                         [] { Session().Proxy.reset(); });
}
