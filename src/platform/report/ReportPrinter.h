#pragma once

#include "PrintSink.h"

#include <QPageLayout>
#include <memory>

class QPrinter;

namespace report {

class PreparedReport;
struct PreparedPage;

// Sends prepared reports to a printer: each page on paper of its own size,
// at the printer's resolution.
class ReportPrinter
{
public:
    // Prints through the installed sink, by default the system's printers
    // without any dialog.
    static bool print(const PreparedReport &report, const PrintOptions &options = PrintOptions());
    // Paints the report on a printer the caller set up (e.g. from the print
    // dialog); pages fromPage..toPage, 1-based, 0 meaning all.
    static bool printOn(const PreparedReport &report, QPrinter &printer, int fromPage = 0, int toPage = 0);

    // Before a print or page setup dialog: the printer takes the paper of the
    // report's first page (A4 unless its template says otherwise), with its
    // orientation and margins, not the printer's or the desktop's default
    // (Letter with a C locale).
    static void setUpPaper(const PreparedReport &report, QPrinter &printer);
    // The page as its template describes it, in millimetres: a standard
    // sheet laid wider than tall is that sheet turned; any other paper (a
    // receipt form) is as wide and as tall as the template says.
    static QPageLayout paperLayout(const PreparedPage &page);

    // Replaces where print() sends jobs; null restores the system's printers.
    static void setSink(std::shared_ptr<PrintSink> sink);
    static std::shared_ptr<PrintSink> sink();
};

} // namespace report
