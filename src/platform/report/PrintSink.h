#pragma once

#include <QString>

namespace report {

class PreparedReport;

struct PrintOptions {
    QString printerName;   // empty: the system's default printer
    int copies = 1;
    QString jobName;
};

// Where prints go. The default sink is the system's printers; tests install
// a sink that writes a PDF file, so they never need a printer.
class PrintSink
{
public:
    virtual ~PrintSink() = default;
    // False when nothing could be printed (no printer, device error).
    virtual bool print(const PreparedReport &report, const PrintOptions &options) = 0;
};

} // namespace report
