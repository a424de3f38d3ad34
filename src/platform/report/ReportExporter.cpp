/*
 * Turns a prepared report into files: a PDF holds all pages in one document, while an image format
 * gives one file per page. exportTo picks between the two; writePdf paints straight onto a PDF
 * writer, whereas pages bound for images are rendered to a QImage first and then encoded. One
 * layout cache is handed to the renderer for all pages of an export. A failed write ends the
 * export with ReportError, and image files already written for earlier pages stay on disk.
 */
#include "ReportExporter.h"

#include "MemoLayout.h"
#include "PageRenderer.h"
#include "PreparedReport.h"
#include "ReportError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <gif_lib.h>

namespace report {

namespace {

QPageLayout pageLayout(const PreparedPage &page)
{
    // The page size is given in portrait terms; landscape pages already
    // carry swapped measures, so the orientation follows from them.
    const double w = page.widthMm, h = page.heightMm;
    const bool wide = w > h;
    // A 297 x 210 mm page becomes a 210 x 297 size turned to landscape; a square page counts as
    // portrait.
    const QPageSize size(QSizeF(wide ? h : w, wide ? w : h), QPageSize::Millimeter);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

ExportFormat ReportExporter::formatForPath(const QString &path)
{
    // Only the part after the last dot counts, in any case: "a.b.PNG" is Png, and a name without
    // an extension ends up as Pdf.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return ExportFormat::Jpeg;
    if (ext == QLatin1String("bmp")) return ExportFormat::Bmp;
    if (ext == QLatin1String("png")) return ExportFormat::Png;
    if (ext == QLatin1String("gif")) return ExportFormat::Gif;
    return ExportFormat::Pdf;
}

void ReportExporter::writePdf(const PreparedReport &report, const QString &path, const QString &title)
{
    // Once the old file is gone, it cannot satisfy the existence check at the end.
    QFile::remove(path);
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("澜栎客户端"));
    if (!title.isEmpty())
        writer.setTitle(title);
    writer.setResolution(600);
    // The first page's layout has to be set before the painter begins, because begin() opens that
    // page.
    if (report.pageCount() > 0)
        writer.setPageLayout(pageLayout(report.page(0)));
    QPainter painter;
    if (!painter.begin(&writer))
        throw ReportError(QStringLiteral("无法写入文件 %1").arg(path));
    // Pages are painted in 96 dpi pixels: at 600 dpi the scale is 6.25, so 96 px become 600 device
    // units, one inch.
    const double scale = writer.resolution() / 96.0;
    MemoLayoutCache layouts;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
            // A layout applies to the page started next, so it must precede newPage().
            writer.setPageLayout(pageLayout(report.page(i)));
            writer.newPage();
        }
        // Without save and restore the scale would pile up from page to page.
        painter.save();
        painter.scale(scale, scale);
        PageRenderer::paintPage(&painter, report, i, &layouts);
        painter.restore();
    }
    painter.end();
    if (!QFileInfo::exists(path))
        throw ReportError(QStringLiteral("无法写入文件 %1").arg(path));
}

void ReportExporter::writeJpeg(const QImage &source, const QString &path, int quality)
{
    // Encoded in memory first: a full disk must show as a failed export,
    // and the image writer does not look at the file's last flush. The
    // image keeps its resolution in the file's density fields.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(quality);
    QFile file(path);
    // The conditions run left to right, so an existing file is truncated only after the encoding
    // has succeeded. RGB888 drops the alpha channel, which JPEG cannot hold.
    if (!writer.write(source.convertToFormat(QImage::Format_RGB888)) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw ReportError(QStringLiteral("无法写入文件 %1").arg(path));
}

void ReportExporter::writeGif(const QImage &source, const QString &path)
{
    // A GIF colour table holds at most 256 colours. Threshold dithering picks the closest one for
    // each pixel instead of scattering dots around text and lines.
    const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        throw ReportError(QStringLiteral("无法写入文件 %1：%2").arg(path, QString::fromLatin1(GifErrorString(error))));
    const QList<QRgb> table = image.colorTable();
    // The table's size must be a power of two: 200 colours need 8 bits, and the 56 entries left
    // over are filled with black.
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    ColorMapObject *map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table.at(i) : qRgb(0, 0, 0);
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    bool ok = EGifPutScreenDesc(gif, image.width(), image.height(), bits, 0, map) == GIF_OK
           && EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(image.constScanLine(y)), image.width()) == GIF_OK;
    GifFreeMapObject(map);
    // Closing stands first in the condition so that the handle is released even when a line has
    // failed.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        throw ReportError(QStringLiteral("无法写入文件 %1").arg(path));
}

QStringList ReportExporter::exportTo(const PreparedReport &report, ExportFormat format, const QString &path,
                                     const Options &options)
{
    if (format == ExportFormat::Pdf) {
        writePdf(report, path, options.title);
        return {path};
    }
    QStringList written;
    const QFileInfo info(path);
    MemoLayoutCache layouts;
    for (int i = 0; i < report.pageCount(); ++i) {
        QString file = path;
        // Three pages to "a.b.png" give "a.b.1.png" to "a.b.3.png"; completeBaseName() keeps the
        // inner dots.
        if (report.pageCount() > 1)
            file = info.dir().filePath(QStringLiteral("%1.%2.%3").arg(info.completeBaseName()).arg(i + 1).arg(info.suffix()));
        const QImage image = PageRenderer::renderImage(report, i, options.imageDpi, &layouts);
        switch (format) {
        case ExportFormat::Jpeg: writeJpeg(image, file, options.jpegQuality); break;
        case ExportFormat::Gif: writeGif(image, file); break;
        case ExportFormat::Bmp:
        case ExportFormat::Png:
            // The format is named outright, so the file's extension does not decide it.
            if (!image.save(file, format == ExportFormat::Bmp ? "BMP" : "PNG"))
                throw ReportError(QStringLiteral("无法写入文件 %1").arg(file));
            break;
        case ExportFormat::Pdf: break;
        }
        written.append(file);
    }
    return written;
}

} // namespace report
