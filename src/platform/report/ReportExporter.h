#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace report {

class PreparedReport;

enum class ExportFormat { Pdf, Jpeg, Bmp, Png, Gif };

// Writes prepared reports to files. An existing file is replaced without a
// question. Images are one file per page: the path itself for a one-page
// report, else "<name>.<page><ext>". Throws ReportError when a file cannot be
// written.
class ReportExporter
{
public:
    struct Options {
        double imageDpi = 96;
        int jpegQuality = 90;
        QString title;
    };

    static QStringList exportTo(const PreparedReport &report, ExportFormat format, const QString &path,
                                const Options &options);
    static QStringList exportTo(const PreparedReport &report, ExportFormat format, const QString &path)
    {
        return exportTo(report, format, path, Options());
    }
    // The format a file name's extension stands for; Pdf when unknown.
    static ExportFormat formatForPath(const QString &path);

    static void writePdf(const PreparedReport &report, const QString &path, const QString &title = QString());
    static void writeJpeg(const QImage &image, const QString &path, int quality);
    static void writeGif(const QImage &image, const QString &path);
};

} // namespace report
