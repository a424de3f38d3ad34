/*
 * Sends a prepared report to a printer. print() hands the job to the installed sink; the default
 * one looks up a system printer and calls printOn, which paints page by page. Failures come back
 * as false. Painting uses a layout without margins, while setUpPaper and paperLayout carry the
 * page's own.
 */
#include "ReportPrinter.h"

#include "MemoLayout.h"
#include "PageRenderer.h"
#include "PreparedReport.h"
#include "ReportLog.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

namespace {

QPageLayout layoutOf(const PreparedPage &page)
{
    const double w = page.widthMm, h = page.heightMm;
    const bool wide = w > h;
    return QPageLayout(QPageSize(QSizeF(wide ? h : w, wide ? w : h), QPageSize::Millimeter),
                       wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

class SystemPrinterSink : public PrintSink
{
public:
    bool print(const PreparedReport &report, const PrintOptions &options) override
    {
        const QPrinterInfo info = options.printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                                : QPrinterInfo::printerInfo(options.printerName);
        // Reached when no printer has the given name, or when the name is empty and there is no
        // default printer.
        if (info.isNull()) {
            ReportLog::warnOnce(QStringLiteral("没有可用的打印机%1").arg(options.printerName));
            return false;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setCopyCount(qMax(1, options.copies));
        if (!options.jobName.isEmpty())
            printer.setDocName(options.jobName);
        return ReportPrinter::printOn(report, printer);
    }
};

std::shared_ptr<PrintSink> &installed()
{
    static std::shared_ptr<PrintSink> sink;
    return sink;
}

} // namespace

bool ReportPrinter::print(const PreparedReport &report, const PrintOptions &options)
{
    if (report.isEmpty())
        return false;
    return sink()->print(report, options);
}

void ReportPrinter::setUpPaper(const PreparedReport &report, QPrinter &printer)
{
    printer.setPageLayout(report.isEmpty() ? paperLayout(PreparedPage()) : paperLayout(report.page(0)));
}

QPageLayout ReportPrinter::paperLayout(const PreparedPage &page)
{
    const QMarginsF margins(page.leftMargin, page.topMargin, page.rightMargin, page.bottomMargin);
    const QSizeF size(page.widthMm, page.heightMm);
    const QSizeF turned = size.transposed();
    const QPageSize asTurned(turned, QPageSize::Millimeter);
    // A wide page is turned only if that yields a standard size: 297 x 210 mm becomes landscape
    // A4, while 300 x 100 stays portrait with its width of 300. The landscape flag turns the page
    // regardless.
    if (page.landscape || (size.width() > size.height() && asTurned.id() != QPageSize::Custom))
        return QPageLayout(asTurned, QPageLayout::Landscape, margins, QPageLayout::Millimeter);
    return QPageLayout(QPageSize(size, QPageSize::Millimeter), QPageLayout::Portrait, margins, QPageLayout::Millimeter);
}

bool ReportPrinter::printOn(const PreparedReport &report, QPrinter &printer, int fromPage, int toPage)
{
    if (report.isEmpty())
        return false;
    // Page numbers count from 1, and zero or less leaves that end open. Of five pages, 2 to 0
    // prints indexes 1 to 4, and 2 to 9 does the same.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? qMin(toPage, report.pageCount()) - 1 : report.pageCount() - 1;
    if (first > last)
        return false;
    // Puts the origin at the paper's corner; otherwise the content would shift by the printer's
    // unprintable margin.
    printer.setFullPage(true);
    // Must come before begin(), which starts the first page.
    printer.setPageLayout(layoutOf(report.page(first)));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    MemoLayoutCache layouts;
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            printer.setPageLayout(layoutOf(report.page(i)));
            printer.newPage();
        }
        painter.save();
        const double scale = printer.resolution() / 96.0;
        painter.scale(scale, scale);
        PageRenderer::paintPage(&painter, report, i, &layouts);
        painter.restore();
    }
    return painter.end();
}

void ReportPrinter::setSink(std::shared_ptr<PrintSink> sink)
{
    installed() = std::move(sink);
}

std::shared_ptr<PrintSink> ReportPrinter::sink()
{
    // The system sink is created on first use, so installing a null sink brings it back.
    if (!installed())
        installed() = std::make_shared<SystemPrinterSink>();
    return installed();
}

} // namespace report
