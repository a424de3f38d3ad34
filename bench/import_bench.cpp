// The Excel import against the real stand-in server.
// Targets: reading a 10,000-row sheet under 150 ms, as .xls and as .xlsx
// alike; importing 10,000 one-line bills under 10 s, 1,000 in a tenth of
// that (the time grows linearly with the bills); BM_ImportBills/10000 within
// 1.5 times its floor, 10,000 round trips and save floors (vs_floor).

#include "import/BillImport.h"
#include "import/ImportLayouts.h"
#include "platform/excel/WorkbookReader.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"

#include "BenchSession.h"
#include "SaveFloor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

constexpr int kRows = 10000;

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString XlsPath() { return QDir(Folder().path()).filePath(QStringLiteral("bills.xls")); }
QString XlsxPath() { return QDir(Folder().path()).filePath(QStringLiteral("bills.xlsx")); }

// The cells of sheet row r (from 1) of a one-line bill, in key order.
QStringList BillRow(int r)
{
    QStringList cells(BillImportKeys().size());
    cells[0] = QStringLiteral("1");
    cells[1] = QStringLiteral("0");
    cells[5] = QStringLiteral("KH%1").arg((r - 1) % 200 + 1, 4, 10, QLatin1Char('0'));
    cells[6] = QStringLiteral("客户%1").arg(r);
    cells[9] = QStringLiteral("幸福路%1号").arg(r);
    cells[15] = QStringLiteral("批量导入");
    cells[16] = QStringLiteral("水费1");
    cells[17] = QStringLiteral("自来水费");
    cells[18] = QString::number(100 + r % 900);
    cells[19] = QString::number(130 + r % 900);
    cells[22] = QStringLiteral("2.8");
    return cells;
}

bool IsNumberKey(int c) { return c == 0 || c == 1 || (c >= 18 && c <= 22); }

// The .xls through Debian's python3-xlwt, the way the samples are written.
bool WriteXls()
{
    QString script = QStringLiteral("import sys, xlwt\nb = xlwt.Workbook(encoding='utf-8')\ns = b.add_sheet('收据')\n"
                                    "for r, line in enumerate(sys.stdin.read().split('\\n')):\n"
                                    "    for c, v in enumerate(line.split('\\t')):\n"
                                    "        if v == '':\n            continue\n"
                                    "        s.write(r, c, float(v) if r > 0 and c in (0, 1, 18, 19, 20, 21, 22) else v)\n"
                                    "b.save(sys.argv[1])\n");
    QString input = BillImportKeys().join(QLatin1Char('\t'));
    for (int r = 1; r <= kRows; ++r)
        input += QLatin1Char('\n') + BillRow(r).join(QLatin1Char('\t'));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, XlsPath()});
    python.write(input.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        std::fprintf(stderr, "python3-xlwt failed: %s\n", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool WriteXlsx()
{
    lxw_workbook *book = workbook_new(QFile::encodeName(XlsxPath()).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "收据");
    const QStringList &keys = BillImportKeys();
    for (int c = 0; c < keys.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), keys[c].toUtf8().constData(), nullptr);
    for (int r = 1; r <= kRows; ++r) {
        const QStringList cells = BillRow(r);
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty())
                continue;
            if (IsNumberKey(c))
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].toDouble(), nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].toUtf8().constData(), nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool setUp()
{
    if (!Folder().isValid() || !WriteXls() || !WriteXlsx())
        return false;
    SessionState &s = Session();
    s.SessionId = NewBenchUser();
    s.Proxy = benchSession().start(s.SessionId);
    if (!s.Proxy)
        return false;
    s.OperatorId = 1;
    s.OperatorName = QStringLiteral("admin");
    s.AmountDecimals = 2;
    s.SmsSendType = SmsSendMode::Off;
    return true;
}

void ReadSheet(benchmark::State &state, const QString &path)
{
    int records = 0;
    for (auto _ : state) {
        const auto table = excel::WorkbookReader::readSheet(path, QStringLiteral("收据"));
        if (!table) {
            state.SkipWithError("sheet not readable");
            break;
        }
        records = table->recordCount();
    }
    state.counters["records"] = records;
}

void BM_ReadXlsSheet10000Rows(benchmark::State &state) { ReadSheet(state, XlsPath()); }
BENCHMARK(BM_ReadXlsSheet10000Rows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ReadXlsxSheet10000Rows(benchmark::State &state) { ReadSheet(state, XlsxPath()); }
BENCHMARK(BM_ReadXlsxSheet10000Rows)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

// The import's floor per bill: one round trip of a logged-in call
// (EchoString) and the floor of a one-line save (SaveFloor), both timed
// over count of them, in seconds.
double FloorPerBill(SaveFloor &floor, int count)
{
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(Session().Proxy->EchoString(QString()).value());
    const double roundTrip = std::chrono::duration<double>(Clock::now() - t0).count() / count;
    return roundTrip + floor.perSave(count);
}

// The first state.range(0) bills of the sheet, each saved with its own
// request and numbered by the server. The time is the wall time: the
// import mostly waits for the server, whose work this process's CPU time
// does not see, so bills/s is counted over the wall time too. Against its
// floor, timed before and after the import: the bills times the round
// trip and the save's floor. client_cpu_ms is this process's CPU a bill:
// the sheet's reading, on a thread of its own, with the saves'.
void BM_ImportBills(benchmark::State &state)
{
    auto table = excel::WorkbookReader::readSheet(XlsxPath(), QStringLiteral("收据"));
    if (!table) {
        state.SkipWithError("sheet not readable");
        return;
    }
    table->rows.resize(size_t(state.range(0)));
    const ImportMapping mapping = AutoMapping(ImportKind::Bills, table->columns);
    QTemporaryDir folder;
    SaveFloor floor(QDir(folder.path()).filePath(QStringLiteral("floor.db")), 1);
    floor.perSave(200);
    int saved = 0, refused = 0;
    double took = 0, serverCpu = 0, clientCpu = 0;
    const double floorBefore = FloorPerBill(floor, 1000);
    for (auto _ : state) {
        const double server0 = serverCpuSeconds(), client0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const ImportOutcome out = ImportBillRows(*table, mapping);
        took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        serverCpu = serverCpuSeconds() - server0;
        clientCpu = processCpuSeconds() - client0;
        saved = int(out.successes.size());
        refused = int(out.errors.size());
        if (refused) {
            state.SkipWithError(("refused: " + out.errors.first().toStdString()).c_str());
            break;
        }
    }
    const double floorPerBill = (floorBefore + FloorPerBill(floor, 1000)) / 2;
    state.counters["saved"] = saved;
    state.counters["bills_per_s"] = benchmark::Counter(saved, benchmark::Counter::kIsIterationInvariantRate);
    if (saved > 0) {
        state.counters["floor_s"] = floorPerBill * saved;
        state.counters["vs_floor"] = took / (floorPerBill * saved);
        state.counters["server_cpu_ms"] = serverCpu * 1e3 / saved;
        state.counters["client_cpu_ms"] = clientCpu * 1e3 / saved;
    }
}
BENCHMARK(BM_ImportBills)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "BM_ReadXlsSheet10000Rows and BM_ReadXlsxSheet10000Rows median < 150 ms; "
                         "BM_ImportBills/10000 < 10 s, about ten times BM_ImportBills/1000, vs_floor <= 1.5",
                         [] { Session().Proxy.reset(); });
}
