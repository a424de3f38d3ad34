/*
 * Writes a print job to a PDF file, repeating the whole report once per copy, and records the job
 * and its options only after writing succeeds.
 */
#include "PdfPrintSink.h"

#include "PreparedReport.h"
#include "ReportError.h"
#include "ReportExporter.h"

namespace report {

bool PdfPrintSink::print(const PreparedReport &report, const PrintOptions &options)
{
    PreparedReport copies;
    for (int i = 0; i < qMax(1, options.copies); ++i)
        copies.append(report);
    try {
        ReportExporter::writePdf(copies, m_path, options.jobName);
    } catch (const ReportError &) {
        return false;
    }
    ++m_jobs;
    m_lastOptions = options;
    return true;
}

} // namespace report
