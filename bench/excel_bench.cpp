// The workbook reader on the sizes an import meets: a full .xls sheet of
// 65,535 rows with a date column, an .xlsx of 200,000 rows by 8 columns
// (shared strings, numbers, dates), and an .xlsx of 1 MB whose sheet would
// inflate to 1 GB. Each reports its peak memory ("peak_MiB": the
// high-water mark of a fresh process that reads the workbook once; the
// files are written in children of their own).

#include "BiffRecords.h"
#include "platform/excel/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

using namespace xlstest::biff;

namespace {

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs fn in a child process: the writers' memory stays out of the
// benchmark's own.
double InChild(const std::function<double()> &fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double v = fn();
        (void)!write(fds[1], &v, sizeof v);
        _exit(0);
    }
    close(fds[1]);
    double v = -1;
    (void)!read(fds[0], &v, sizeof v);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return v;
}

double PeakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// Opens the workbook, lists its sheets and reads the first: what the import does.
bool ReadFirst(const QString &path, int *records = nullptr)
{
    QString error;
    const std::unique_ptr<excel::Workbook> book = excel::Workbook::open(path, &error);
    if (!book)
        return false;
    const QStringList names = book->sheetNames();
    const auto table = names.isEmpty() ? std::nullopt : book->readSheet(names.first(), &error);
    if (records)
        *records = table ? table->recordCount() : -1;
    return bool(table);
}

QString XlsWithDates()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("dates.xls"));
        QByteArray cells = Label(0, 0, QStringLiteral("客户户号")) + Label(0, 1, QStringLiteral("开单日期")) +
                           Label(0, 2, QStringLiteral("金额")) + Label(0, 3, QStringLiteral("户名"));
        cells.reserve(6 * 1024 * 1024);
        for (int r = 1; r < 65535; ++r)
            cells += Label(r, 0, QStringLiteral("KH%1").arg(r, 5, 10, QLatin1Char('0'))) + Number(r, 1, 43000 + r % 700, 1) +
                     Number(r, 2, r * 0.25) + Label(r, 3, QStringLiteral("张三"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(xlstest::XlsFile::compoundFile(Stream(Xfs({0, 14}), {Sheet8(QStringLiteral("收据"), cells)})));
        return p;
    }();
    return path;
}

QString Xlsx200k()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("rows.xlsx"));
        InChild([&] {
            lxw_workbook *book = workbook_new(QFile::encodeName(p).constData());
            lxw_worksheet *sheet = workbook_add_worksheet(book, "收据");
            lxw_format *date = workbook_add_format(book);
            format_set_num_format(date, "yyyy-mm-dd");
            const char *heads[] = {"客户户号", "户名", "开单日期", "上期读数", "本期读数", "单价", "金额", "备注"};
            for (int c = 0; c < 8; ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), heads[c], nullptr);
            for (lxw_row_t r = 1; r <= 200000; ++r) {
                worksheet_write_string(sheet, r, 0, QStringLiteral("KH%1").arg(r, 6, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
                worksheet_write_string(sheet, r, 1, r % 2 ? "张三" : "李四", nullptr);
                worksheet_write_number(sheet, r, 2, 43000 + r % 700, date);
                worksheet_write_number(sheet, r, 3, r, nullptr);
                worksheet_write_number(sheet, r, 4, r + 12.5, nullptr);
                worksheet_write_number(sheet, r, 5, 3.5, nullptr);
                worksheet_write_number(sheet, r, 6, 43.75, nullptr);
                worksheet_write_string(sheet, r, 7, "正常", nullptr);
            }
            workbook_close(book);
            return 0.0;
        });
        return p;
    }();
    return path;
}

// A sheet of "<row><c><v>1</v></c></row>" to 1 GiB, deflated as it is made.
struct Inflating {
    QByteArray head = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<sheetData>";
    QByteArray tail = "</sheetData></worksheet>";
    QByteArray block;
    qint64 total = qint64(1) << 30;
    qint64 done = 0;
};

zip_int64_t InflatingSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *s = static_cast<Inflating *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 left = s->total - s->done;
        if (left <= 0)
            return 0;
        const qint64 n = std::min<qint64>(qint64(len), left);
        for (qint64 i = 0; i < n; ++i) {
            const qint64 at = s->done + i;
            char c;
            if (at < s->head.size())
                c = s->head[at];
            else if (at >= s->total - s->tail.size())
                c = s->tail[at - (s->total - s->tail.size())];
            else
                c = s->block[(at - s->head.size()) % s->block.size()];
            static_cast<char *>(data)[i] = c;
        }
        s->done += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(s->total);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

QString Bomb()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("bomb.xlsx"));
        InChild([&] {
            Inflating state;
            state.block = "<row><c><v>1</v></c></row>";
            int rc = 0;
            zip_t *zip = zip_open(QFile::encodeName(p).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
            auto add = [&](const char *name, const QByteArray &data) {
                zip_file_add(zip, name, zip_source_buffer(zip, qstrdup(data.constData()), zip_uint64_t(data.size()), 1), 0);
            };
            add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
            add("xl/workbook.xml",
                "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                "<sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
            add("xl/_rels/workbook.xml.rels",
                "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/></Relationships>");
            const zip_int64_t i =
                zip_file_add(zip, "xl/worksheets/sheet1.xml", zip_source_function(zip, InflatingSource, &state), 0);
            zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
            zip_close(zip);
            return 0.0;
        });
        return p;
    }();
    return path;
}

// The peak memory of a fresh process that reads the workbook once: this
// program again, told to do only that.
double PeakOfReading(const QString &path)
{
    const QByteArray command = "/proc/" + QByteArray::number(getpid()) + "/exe --peak-of=" + QFile::encodeName(path);
    FILE *p = popen(command.constData(), "r");
    if (!p)
        return -1;
    double v = -1;
    if (fscanf(p, "%lf", &v) != 1)
        v = -1;
    pclose(p);
    return v;
}

void Report(benchmark::State &state, const QString &path, bool expectRead)
{
    int records = 0;
    for (auto _ : state) {
        const bool read = ReadFirst(path, &records);
        if (read != expectRead)
            state.SkipWithError(expectRead ? "the workbook did not read" : "the bomb was read");
    }
    state.counters["records"] = records;
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["peak_MiB"] = PeakOfReading(path);
}

void BM_Xls65535RowsWithDates(benchmark::State &state) { Report(state, XlsWithDates(), true); }
BENCHMARK(BM_Xls65535RowsWithDates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Xlsx200000RowsBy8(benchmark::State &state) { Report(state, Xlsx200k(), true); }
BENCHMARK(BM_Xlsx200000RowsBy8)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxSheetInflatingTo1GiBRefused(benchmark::State &state) { Report(state, Bomb(), false); }
BENCHMARK(BM_XlsxSheetInflatingTo1GiBRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strncmp(argv[1], "--peak-of=", 10) == 0) {
        ReadFirst(QFile::decodeName(argv[1] + 10));
        std::printf("%.1f\n", PeakMiB());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
