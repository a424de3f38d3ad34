#include "platform/report/FunctionRegistry.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExporter.h"
#include "platform/report/TableDataSource.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace report;

namespace {

QString sampleTemplate()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../data/Print_bak/Sample_sale.fr3"));
}

void registerAmountFunctions()
{
    // The client's own functions live in the core; cheap stand-ins keep the
    // work per memo comparable.
    auto &r = FunctionRegistry::instance();
    r.add({QStringLiteral("AmtToCN"), {}, {}, {}, [](const QVariantList &a) {
               return QVariant(QStringLiteral("壹佰贰拾叁元肆角伍分") + QString::number(a.value(0).toDouble()));
           }});
    r.add({QStringLiteral("AmtToNum"), {}, {}, {}, [](const QVariantList &a) {
               const QString s = QString::number(a.value(1).toDouble(), 'f', 2).remove(QLatin1Char('.'));
               const int pos = a.value(0).toInt();
               return QVariant(pos < s.size() ? QString(s.at(s.size() - 1 - pos)) : QString());
           }});
}

// 100 one-page receipts prepared into one combined report, then written as PDF.
void BM_HundredReceiptsToPdf(benchmark::State &state)
{
    registerAmountFunctions();
    Report report;
    report.loadFile(sampleTemplate());
    report.setObjectText(QStringLiteral("Title"), QStringLiteral("城东水厂水费收据"));
    report.setObjectVisible(QStringLiteral("Title"), true);
    QTemporaryDir dir;
    for (auto _ : state) {
        PreparedReport combined;
        for (int bill = 0; bill < 100; ++bill) {
            // The columns the server's print datasets carry.
            TableDataSource master({QStringLiteral("companyname"), QStringLiteral("companyno"), QStringLiteral("adr"),
                                    QStringLiteral("billcode"), QStringLiteral("billdate"), QStringLiteral("opname"),
                                    QStringLiteral("totalamt"), QStringLiteral("skfsname"), QStringLiteral("remark"),
                                    QStringLiteral("skrname")},
                                   {{QStringLiteral("用户%1").arg(bill), QStringLiteral("%1").arg(10000 + bill),
                                     QStringLiteral("幸福路 %1 号").arg(bill), QStringLiteral("SF2024%1").arg(bill, 5, 10, QLatin1Char('0')),
                                     QDate(2024, 3, 5), QStringLiteral("李收费"), 123.45 + bill, QStringLiteral("现金"), QString(),
                                     QStringLiteral("李收费")}});
            TableDataSource detail({QStringLiteral("name"), QStringLiteral("lastqty"), QStringLiteral("curqty"),
                                    QStringLiteral("lostqty"), QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amt")},
                                   {{QStringLiteral("居民生活用水"), 120, 140, 0, 20, 3.5, 70.0},
                                    {QStringLiteral("污水处理费"), 120, 140, 0, 20, 1.2, 24.0},
                                    {QStringLiteral("水资源费"), 120, 140, 0, 20, 1.4725, 29.45 + bill}});
            ReportEngine engine(report);
            engine.setDataSource(QStringLiteral("frxDBDataset1"), &master);
            engine.setDataSource(QStringLiteral("frxDBDataset2"), &detail);
            engine.prepare(combined, bill > 0);
        }
        ReportExporter::exportTo(combined, ExportFormat::Pdf, dir.filePath(QStringLiteral("bills.pdf")));
        if (combined.pageCount() != 100)
            state.SkipWithError("expected 100 pages");
    }
}
BENCHMARK(BM_HundredReceiptsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// A template of about 200 KB: the sample's detail band repeated.
QByteArray bigTemplate()
{
    QFile f(sampleTemplate());
    f.open(QIODevice::ReadOnly);
    QByteArray data = f.readAll();
    const int start = data.indexOf("<TfrxMasterData");
    const int end = data.indexOf("</TfrxMasterData>") + int(qstrlen("</TfrxMasterData>"));
    const QByteArray band = data.mid(start, end - start);
    QByteArray extra;
    for (int i = 0; extra.size() + data.size() < 200 * 1024; ++i) {
        QByteArray copy = band;
        copy.replace("Name=\"MasterData1\"", "Name=\"MasterDataX" + QByteArray::number(i) + "\"");
        copy.replace("Name=\"Detail", "Name=\"D" + QByteArray::number(i) + "_");
        extra += copy + "\n";
    }
    data.insert(end, "\n" + extra);
    return data;
}

void BM_Load200KTemplate(benchmark::State &state)
{
    const QByteArray data = bigTemplate();
    state.counters["bytes"] = double(data.size());
    for (auto _ : state) {
        Report report;
        report.loadData(data);
        benchmark::DoNotOptimize(report.pages().size());
    }
}
BENCHMARK(BM_Load200KTemplate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
