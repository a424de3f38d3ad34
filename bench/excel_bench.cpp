// The workbook reader on the sizes an import meets: a full .xls sheet of
// 65,535 rows with a date column, an .xlsx of 200,000 rows by 8 columns
// (shared strings, numbers, dates), and a million bills by 12 columns in
// .xlsx with shared strings, with inline strings (as streaming writers
// save them) and in .xls as sixteen sheets of 65,536 rows, each read
// within the 256 MiB budget; and on the files made to hurt it, each
// read or refused within 10 s and 512 MiB: an .xlsx of 1 MB whose sheet
// would inflate to 1 GB, 20,000 full-column merges in a 3 KB .xlsx,
// 400,000 merges of all 65,536 rows in an .xls, 2,400 rows with a value in
// column XFD, and 10 million shared strings. Each reports its peak memory
// ("peak_MiB": the high-water mark of a fresh process that reads the
// workbook once; the files are written in children of their own; "read"
// 1 when it read, 0 when it was refused).

#include "BiffRecords.h"
#include "platform/excel/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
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

// The cells of bill r (from 1) of a million: 50,000 customers of twenty
// bills each, their own number, date, readings, price and amount.
const char *const kBillHeads[] = {"客户户号", "户名", "地址", "单据编号", "开单日期", "上月计数",
                                  "本月计数", "实用", "单价", "金额", "收款人", "单据备注"};
const char *const kPayees[] = {"张敏", "王芳", "李静", "刘洋", "陈杰", "杨帆", "赵磊", "黄丽"};

void WriteBill(lxw_worksheet *sheet, lxw_row_t row, int r, lxw_format *date)
{
    const int customer = (r - 1) % 50000 + 1;
    const double last = 100 + (r / 50000) * 12.5, used = 10 + r % 23;
    worksheet_write_string(sheet, row, 0, QStringLiteral("KH%1").arg(customer, 6, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
    worksheet_write_string(sheet, row, 1, QStringLiteral("客户%1").arg(customer).toUtf8().constData(), nullptr);
    worksheet_write_string(sheet, row, 2, QStringLiteral("幸福路%1号").arg(customer).toUtf8().constData(), nullptr);
    worksheet_write_string(sheet, row, 3, QStringLiteral("SJ%1").arg(r, 8, 10, QLatin1Char('0')).toUtf8().constData(), nullptr);
    worksheet_write_number(sheet, row, 4, 45000 + r % 900, date);
    worksheet_write_number(sheet, row, 5, last, nullptr);
    worksheet_write_number(sheet, row, 6, last + used, nullptr);
    worksheet_write_number(sheet, row, 7, used, nullptr);
    worksheet_write_number(sheet, row, 8, 2.8, nullptr);
    worksheet_write_number(sheet, row, 9, used * 2.8, nullptr);
    worksheet_write_string(sheet, row, 10, kPayees[r % 8], nullptr);
    if (r % 7 == 0)
        worksheet_write_string(sheet, row, 11, "补交", nullptr);
}

// A million bills in one sheet: shared strings, or inline strings as a
// writer that keeps nothing in memory saves them.
QString XlsxMillion(bool inlineStrings)
{
    static QString paths[2];
    QString &path = paths[inlineStrings];
    if (!path.isEmpty())
        return path;
    path = QDir(Dir().path()).filePath(inlineStrings ? QStringLiteral("million-inline.xlsx") : QStringLiteral("million.xlsx"));
    InChild([&] {
        lxw_workbook_options options{};
        options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, "收据");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        for (int c = 0; c < 12; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), kBillHeads[c], nullptr);
        for (int r = 1; r <= 1000000; ++r)
            WriteBill(sheet, lxw_row_t(r), r, date);
        workbook_close(book);
        return 0.0;
    });
    return path;
}

// The same million bills in .xls, 65,535 to a sheet under its header, as
// Excel writes them: texts in the shared string table, numbers as RK.
QString XlsMillion()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("million.xls"));
        InChild([&] {
            QStringList strings;
            QHash<QString, int> index;
            auto sst = [&](const QString &t) {
                const auto it = index.constFind(t);
                if (it != index.constEnd())
                    return *it;
                index.insert(t, int(strings.size()));
                strings << t;
                return int(strings.size() - 1);
            };
            auto label = [&](int row, int col, const QString &t) { return Rec(0x00FD, Cell(row, col, 0) + U32(quint32(sst(t)))); };
            auto number = [](int row, int col, double v, int xf = 0) { return Number(row, col, v, xf); };
            std::vector<XlsSheet> sheets;
            for (int first = 1, n = 1; first <= 1000000; first += 65535, ++n) {
                QByteArray cells;
                for (int c = 0; c < 12; ++c)
                    cells += label(0, c, QString::fromUtf8(kBillHeads[c]));
                for (int r = first; r < first + 65535 && r <= 1000000; ++r) {
                    const int row = r - first + 1, customer = (r - 1) % 50000 + 1;
                    const double last = 100 + (r / 50000) * 12.5, used = 10 + r % 23;
                    cells += label(row, 0, QStringLiteral("KH%1").arg(customer, 6, 10, QLatin1Char('0'))) +
                             label(row, 1, QStringLiteral("客户%1").arg(customer)) + label(row, 2, QStringLiteral("幸福路%1号").arg(customer)) +
                             label(row, 3, QStringLiteral("SJ%1").arg(r, 8, 10, QLatin1Char('0'))) + number(row, 4, 45000 + r % 900, 1) +
                             number(row, 5, last) + number(row, 6, last + used) + number(row, 7, used) + number(row, 8, 2.8) +
                             number(row, 9, used * 2.8) + label(row, 10, QString::fromUtf8(kPayees[r % 8]));
                    if (r % 7 == 0)
                        cells += label(row, 11, QStringLiteral("补交"));
                }
                sheets.push_back(Sheet8(QStringLiteral("收据%1").arg(n), cells));
            }
            // The string table in records of at most 8,224 bytes, each string whole.
            QByteArray table = Rec(0x00FC, U32(quint32(strings.size())) + U32(quint32(strings.size())));
            QByteArray record;
            for (const QString &t : strings) {
                const QByteArray s = U16(quint16(t.size())) + QByteArray(1, '\1') + Wide(t);
                if (record.size() + s.size() > 8224) {
                    table += Rec(0x003C, record);
                    record.clear();
                }
                record += s;
            }
            table += Rec(0x003C, record);
            QFile f(p);
            f.open(QIODevice::WriteOnly);
            f.write(xlstest::XlsFile::compoundFile(Stream(Xfs({0, 14}) + table, sheets)));
            return 0.0;
        });
        return p;
    }();
    return path;
}

// A part of a head, a block again and again, and a tail, deflated as it
// is made: by default a sheet of "<row><c><v>1</v></c></row>" to 1 GiB.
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

// A package of one sheet, "s", whose part generated is made by state, or
// is whole when state is null; with shared strings when sharedStrings is
// given or generated.
void WriteGenerated(const QString &p, const char *generated, Inflating *state, const QByteArray &sheet = {},
                    const QByteArray &whole = {})
{
    const bool strings = std::strcmp(generated, "xl/sharedStrings.xml") == 0;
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
        "Target=\"worksheets/sheet1.xml\"/>" +
            QByteArray(strings ? "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                               : "") +
            "</Relationships>");
    if (!sheet.isEmpty())
        add("xl/worksheets/sheet1.xml", sheet);
    zip_int64_t i = -1;
    if (state) {
        state->total = state->head.size() + state->total * state->block.size() + state->tail.size();
        i = zip_file_add(zip, generated, zip_source_function(zip, InflatingSource, state), 0);
    } else {
        i = zip_file_add(zip, generated, zip_source_buffer(zip, whole.constData(), zip_uint64_t(whole.size()), 0), 0);
    }
    zip_set_file_compression(zip, zip_uint64_t(i), ZIP_CM_DEFLATE, state ? 9 : 1);
    zip_close(zip);
}

QString Bomb()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("bomb.xlsx"));
        InChild([&] {
            Inflating state;
            state.block = "<row><c><v>1</v></c></row>";
            state.total = ((qint64(1) << 30) - state.head.size() - state.tail.size()) / state.block.size();
            WriteGenerated(p, "xl/worksheets/sheet1.xml", &state);
            return 0.0;
        });
        return p;
    }();
    return path;
}

QString FullColumnMerges()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("merges.xlsx"));
        InChild([&] {
            Inflating state;
            state.head += "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                          "<row r=\"1048576\"><c r=\"A1048576\"><v>3</v></c></row></sheetData><mergeCells count=\"20000\">";
            state.block = "<mergeCell ref=\"B1:B1048576\"/>";
            state.tail = "</mergeCells></worksheet>";
            state.total = 20000;
            WriteGenerated(p, "xl/worksheets/sheet1.xml", &state);
            return 0.0;
        });
        return p;
    }();
    return path;
}

QString LastColumnRows()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("xfd.xlsx"));
        InChild([&] {
            Inflating state;
            state.head += "<row><c r=\"A1\"><v>1</v></c></row>";
            state.block = "<row><c><v>1</v></c><c r=\"XFD1\"><v>1</v></c></row>";
            state.total = 2400;
            WriteGenerated(p, "xl/worksheets/sheet1.xml", &state);
            return 0.0;
        });
        return p;
    }();
    return path;
}

QString TenMillionSharedStrings()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("strings.xlsx"));
        InChild([&] {
            // One character each, of thousands: the package is not so
            // small that the part's inflating bound refuses it first.
            QByteArray strings = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 "count=\"10000000\" uniqueCount=\"10000000\">";
            strings.reserve(200 * 1024 * 1024);
            quint32 x = 12345;
            for (int i = 0; i < 10'000'000; ++i) {
                x = x * 1103515245 + 12345;
                strings += "<si><t>" + QString(QChar(0x4E00 + (x >> 16) % 8000)).toUtf8() + "</t></si>";
            }
            strings += "</sst>";
            WriteGenerated(p, "xl/sharedStrings.xml", nullptr,
                           "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
                           strings);
            return 0.0;
        });
        return p;
    }();
    return path;
}

QString XlsRowMerges()
{
    static const QString path = [] {
        const QString p = QDir(Dir().path()).filePath(QStringLiteral("merges.xls"));
        QByteArray cells = Number(0, 0, 1) + Number(0, 1, 2) + Number(65535, 0, 3) + Number(65535, 1, 4);
        // 1,000 ranges of all rows over columns B and C to a record.
        QByteArray record = U16(1000);
        for (int i = 0; i < 1000; ++i)
            record += U16(0) + U16(65535) + U16(1) + U16(2);
        record = Rec(0x00E5, record);
        cells.reserve(400 * record.size() + cells.size());
        for (int i = 0; i < 400; ++i)
            cells += record;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(xlstest::XlsFile::compoundFile(Stream(Xfs({0}), {Sheet8(QStringLiteral("s"), cells)})));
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

// expectRead empty: read or refused, both within the budget.
void Report(benchmark::State &state, const QString &path, std::optional<bool> expectRead)
{
    int records = 0;
    bool read = false;
    for (auto _ : state) {
        read = ReadFirst(path, &records);
        if (expectRead && read != *expectRead)
            state.SkipWithError(*expectRead ? "the workbook did not read" : "the bomb was read");
    }
    state.counters["read"] = read;
    state.counters["records"] = records;
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024 * 1024);
    state.counters["peak_MiB"] = PeakOfReading(path);
}

void BM_Xls65535RowsWithDates(benchmark::State &state) { Report(state, XlsWithDates(), true); }
BENCHMARK(BM_Xls65535RowsWithDates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Xlsx200000RowsBy8(benchmark::State &state) { Report(state, Xlsx200k(), true); }
BENCHMARK(BM_Xlsx200000RowsBy8)->Unit(benchmark::kMillisecond)->Iterations(3);

// A million bills by 12 columns: the time of a reading, its peak and the budget's.
void BM_Xlsx1000000RowsBy12SharedStrings(benchmark::State &state) { Report(state, XlsxMillion(false), true); }
BENCHMARK(BM_Xlsx1000000RowsBy12SharedStrings)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Xlsx1000000RowsBy12InlineStrings(benchmark::State &state) { Report(state, XlsxMillion(true), true); }
BENCHMARK(BM_Xlsx1000000RowsBy12InlineStrings)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sixteen sheets of 65,536 rows: the workbook opened, its first sheet read.
void BM_Xls1000000RowsBy12In65536RowSheets(benchmark::State &state) { Report(state, XlsMillion(), true); }
BENCHMARK(BM_Xls1000000RowsBy12In65536RowSheets)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_XlsxSheetInflatingTo1GiBRefused(benchmark::State &state) { Report(state, Bomb(), false); }
BENCHMARK(BM_XlsxSheetInflatingTo1GiBRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20,000 full-column merges over a sheet whose last row holds a cell.
void BM_Xlsx20000FullColumnMerges(benchmark::State &state) { Report(state, FullColumnMerges(), true); }
BENCHMARK(BM_Xlsx20000FullColumnMerges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Xls400000MergesOf65536Rows(benchmark::State &state) { Report(state, XlsRowMerges(), true); }
BENCHMARK(BM_Xls400000MergesOf65536Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// A value in column XFD of 2,400 rows: refused by the memory budget.
void BM_Xlsx2400RowsToColumnXfdRefused(benchmark::State &state) { Report(state, LastColumnRows(), false); }
BENCHMARK(BM_Xlsx2400RowsToColumnXfdRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10 million shared strings: packed, they may fit the budget.
void BM_Xlsx10MillionSharedStrings(benchmark::State &state) { Report(state, TenMillionSharedStrings(), std::nullopt); }
BENCHMARK(BM_Xlsx10MillionSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(3);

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
