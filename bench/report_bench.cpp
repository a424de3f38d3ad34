/*
 * Measures how long the report engine takes to turn 100 receipts into a PDF, what the same drawing
 * costs without the engine, and how fast a large template loads. The sample template is loaded
 * once, filled from two small tables per bill and prepared into one combined report. One benchmark
 * prepares and exports that report in each iteration; another prepares it beforehand and replays
 * its items with QPainter, so the gap between them is what the engine adds. The load benchmark
 * feeds an enlarged copy of the same template to the parser. The application object must exist
 * before any of them runs, since they work with fonts and painting.
 */
#include "platform/report/Attributes.h"
#include "platform/report/FontMapper.h"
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
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace report;

namespace {

// Built from the path of this source file, so the working directory doesn't matter, but the source
// tree must still be where it was compiled.
QString sampleTemplate()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../data/Print_bak/Sample_sale.fr3"));
}

void registerAmountFunctions()
{
    // The client's own functions live in the core; cheap stand-ins keep the
    // work per memo comparable.
    auto &r = FunctionRegistry::instance();
    // The number is appended so that the text changes with the amount.
    r.add({QStringLiteral("AmtToCN"), {}, {}, {}, [](const QVariantList &a) {
               return QVariant(QStringLiteral("壹佰贰拾叁元肆角伍分") + QString::number(a.value(0).toDouble()));
           }});
    // Gives one digit of the amount, counted from the right with the point removed: 123.45 becomes
    // "12345", so position 0 is "5", 2 is "3", and 5 is past the end and gives an empty text.
    r.add({QStringLiteral("AmtToNum"), {}, {}, {}, [](const QVariantList &a) {
               const QString s = QString::number(a.value(1).toDouble(), 'f', 2).remove(QLatin1Char('.'));
               const int pos = a.value(0).toInt();
               return QVariant(pos < s.size() ? QString(s.at(s.size() - 1 - pos)) : QString());
           }});
}

// The functions are registered before the template is used, and the title is set once here, so the
// 100 receipts share it.
Report receiptTemplate()
{
    registerAmountFunctions();
    Report report;
    report.loadFile(sampleTemplate());
    report.setObjectText(QStringLiteral("Title"), QStringLiteral("城东水厂水费收据"));
    report.setObjectVisible(QStringLiteral("Title"), true);
    return report;
}

// 100 one-page receipts prepared into one combined report.
PreparedReport hundredReceipts(const Report &report)
{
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
        // The third amount grows with the bill so that the rows add up to the master's totalamt:
        // 70 + 24 + 29.45 + bill = 123.45 + bill.
        TableDataSource detail({QStringLiteral("name"), QStringLiteral("lastqty"), QStringLiteral("curqty"),
                                QStringLiteral("lostqty"), QStringLiteral("qty"), QStringLiteral("price"), QStringLiteral("amt")},
                               {{QStringLiteral("居民生活用水"), 120, 140, 0, 20, 3.5, 70.0},
                                {QStringLiteral("污水处理费"), 120, 140, 0, 20, 1.2, 24.0},
                                {QStringLiteral("水资源费"), 120, 140, 0, 20, 1.4725, 29.45 + bill}});
        // The engine gets pointers to the two tables, so they have to live until prepare returns.
        // The flag is false for the first bill and true for the other 99, whose pages join those
        // already in combined.
        ReportEngine engine(report);
        engine.setDataSource(QStringLiteral("frxDBDataset1"), &master);
        engine.setDataSource(QStringLiteral("frxDBDataset2"), &detail);
        engine.prepare(combined, bill > 0);
    }
    return combined;
}

// The engine's whole way: 100 receipts prepared, then written as PDF.
void BM_HundredReceiptsToPdf(benchmark::State &state)
{
    // Loaded before the loop, so parsing the template is not part of the time.
    const Report report = receiptTemplate();
    QTemporaryDir dir;
    for (auto _ : state) {
        const PreparedReport combined = hundredReceipts(report);
        ReportExporter::exportTo(combined, ExportFormat::Pdf, dir.filePath(QStringLiteral("bills.pdf")));
        // A receipt that spills onto a second page, or a missing one, would make the time mean
        // something else, so the run is marked as failed.
        if (combined.pageCount() != 100)
            state.SkipWithError("expected 100 pages");
    }
}
BENCHMARK(BM_HundredReceiptsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor the engine is measured against: the same texts and lines of the
// same 100 pages drawn straight with QPainter onto QPdfWriter, with no
// template, no data, no layout of our own. The items are taken from one
// prepared run before the clock starts.
void BM_HundredReceiptsPlainQPainterFloor(benchmark::State &state)
{
    const Report report = receiptTemplate();
    const PreparedReport combined = hundredReceipts(report);
    QTemporaryDir dir;
    // Lives across iterations, so each font is mapped once, in the first of them.
    QHash<QString, QFont> fonts;
    for (auto _ : state) {
        const QString path = dir.filePath(QStringLiteral("floor.pdf"));
        QPdfWriter writer(path);
        writer.setResolution(600);
        // The size of the first page serves for the whole document.
        const PreparedPage &first = combined.page(0);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(first.widthMm, first.heightMm), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        // Item positions count 96 to the inch and the writer 600, so the scale is 6.25.
        const double scale = writer.resolution() / 96.0;
        for (int p = 0; p < combined.pageCount(); ++p) {
            // The writer starts with its first page open; calling newPage there too would leave a
            // blank page in front.
            if (p > 0)
                writer.newPage();
            // scale multiplies into the current transform. Without save and restore the second
            // page would be drawn at 6.25 x 6.25, about 39 times.
            painter.save();
            painter.scale(scale, scale);
            for (const PreparedItem &item : combined.page(p).items) {
                const ReportObject &o = *item.object;
                if (o.type == ObjectType::Line) {
                    painter.setPen(QPen(Qt::black, o.frame.width));
                    // The longer side of the box gives the direction: 200 by 0 is drawn along the
                    // top, 0 by 50 down the left edge. The continue below keeps lines from getting
                    // a fill or text.
                    painter.drawLine(item.rect.topLeft(), item.rect.height() < item.rect.width()
                                                              ? QPointF(item.rect.right(), item.rect.top())
                                                              : QPointF(item.rect.left(), item.rect.bottom()));
                    continue;
                }
                const QColor fill = attr::color(o.color);
                if (fill.isValid())
                    painter.fillRect(item.rect, fill);
                // Name, height and style choose the font; the pen is set apart from it.
                const QString key = o.font.name + QString::number(o.font.height) + QString::number(o.font.style);
                auto f = fonts.find(key);
                if (f == fonts.end())
                    f = fonts.insert(key, FontMapper::font(o.font));
                painter.setFont(*f);
                painter.setPen(Qt::black);
                // One horizontal and one vertical flag are combined; other values fall back to
                // left and top.
                const int align = (o.hAlign == HAlign::Right ? Qt::AlignRight : o.hAlign == HAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft)
                                | (o.vAlign == VAlign::Bottom ? Qt::AlignBottom : o.vAlign == VAlign::Center ? Qt::AlignVCenter : Qt::AlignTop);
                painter.drawText(item.rect.adjusted(o.gapX, o.gapY, -o.gapX, -o.gapY), align | Qt::TextWordWrap,
                                 combined.text(item, p));
                if (o.frame.sides) {
                    painter.setPen(QPen(Qt::black, o.frame.width));
                    painter.drawRect(item.rect);
                }
            }
            painter.restore();
        }
        // Finishes the PDF, so that work is inside the measured iteration.
        painter.end();
    }
    state.counters["pages"] = combined.pageCount();
}
BENCHMARK(BM_HundredReceiptsPlainQPainterFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A template of about 200 KB: the sample's detail band repeated.
QByteArray bigTemplate()
{
    QFile f(sampleTemplate());
    f.open(QIODevice::ReadOnly);
    QByteArray data = f.readAll();
    // Cuts out the first detail band with both its tags; end is the position just after the
    // closing tag.
    const int start = data.indexOf("<TfrxMasterData");
    const int end = data.indexOf("</TfrxMasterData>") + int(qstrlen("</TfrxMasterData>"));
    const QByteArray band = data.mid(start, end - start);
    QByteArray extra;
    // Stops at 204,800 bytes or just above, by less than one copy and its line breaks.
    for (int i = 0; extra.size() + data.size() < 200 * 1024; ++i) {
        QByteArray copy = band;
        // Each copy gets names of its own: in copy 0 MasterData1 becomes MasterDataX0 and Detail1
        // would become D0_1.
        copy.replace("Name=\"MasterData1\"", "Name=\"MasterDataX" + QByteArray::number(i) + "\"");
        copy.replace("Name=\"Detail", "Name=\"D" + QByteArray::number(i) + "_");
        extra += copy + "\n";
    }
    // Placed right behind the original band, so the copies are its siblings in the XML.
    data.insert(end, "\n" + extra);
    return data;
}

void BM_Load200KTemplate(benchmark::State &state)
{
    const QByteArray data = bigTemplate();
    state.counters["bytes"] = double(data.size());
    for (auto _ : state) {
        // A new Report for each iteration, so no load starts from one already filled. Its
        // destruction is timed too.
        Report report;
        report.loadData(data);
        benchmark::DoNotOptimize(report.pages().size());
    }
}
BENCHMARK(BM_Load200KTemplate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication, which picks its platform when constructed, so the run needs no
    // display. A value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
