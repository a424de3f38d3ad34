#pragma once

#include "PrintSink.h"

#include <QString>

namespace report {

// Prints into a PDF file instead of a printer (each job replaces the file;
// copies are written out as pages). For tests and for machines without a
// printer.
class PdfPrintSink : public PrintSink
{
public:
    explicit PdfPrintSink(QString path) : m_path(std::move(path)) {}
    bool print(const PreparedReport &report, const PrintOptions &options) override;

    const QString &path() const { return m_path; }
    int jobs() const { return m_jobs; }
    const PrintOptions &lastOptions() const { return m_lastOptions; }

private:
    QString m_path;
    int m_jobs = 0;
    PrintOptions m_lastOptions;
};

} // namespace report
