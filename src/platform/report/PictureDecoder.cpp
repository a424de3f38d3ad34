/*
 * Finds the image file inside a property stream by its signature and decodes it, and wraps an
 * image as such a stream. Reading ignores the stream's class name and length fields, so bare image
 * bytes work too.
 */
#include "PictureDecoder.h"

#include <QBuffer>
#include <QtEndian>

namespace report {

QImage PictureDecoder::fromPropData(const QByteArray &data)
{
    struct Signature { QByteArray magic; const char *format; };
    static const Signature signatures[] = {
        {QByteArray("\x89PNG", 4), "PNG"},
        {QByteArray("\xFF\xD8\xFF", 3), "JPEG"},
        {QByteArray("GIF8", 4), "GIF"},
        {QByteArray("BM", 2), "BMP"},
    };
    // The earliest signature wins, so bytes inside a picture's data that look like another format
    // don't matter.
    int best = -1;
    const char *format = nullptr;
    for (const auto &s : signatures) {
        int at = data.indexOf(s.magic);
        // "BM" is short enough to occur by chance in the class name; a real
        // bitmap header carries the file size right after it.
        while (at >= 0 && s.magic == "BM" && at + 6 <= data.size()) {
            const quint32 size = qFromLittleEndian<quint32>(data.constData() + at + 2);
            if (size >= 26 && size <= quint32(data.size() - at))
                break;
            at = data.indexOf(s.magic, at + 1);
        }
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            format = s.format;
        }
    }
    if (best < 0)
        return {};
    QImage image;
    image.loadFromData(data.mid(best), format);
    return image;
}

QByteArray PictureDecoder::toPropData(const QImage &image)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");

    QByteArray graphic;
    graphic.append(char(7)).append("TBitmap");
    char size[4];
    qToLittleEndian<quint32>(quint32(bmp.size()), size);
    graphic.append(size, 4).append(bmp);

    QByteArray out;
    out.append(char(4)).append("Data").append(char(0x0A));
    // Both lengths are little-endian, and this one covers the class name and inner length too: a
    // BMP of 1000 bytes gives 1 + 7 + 4 + 1000 = 1012.
    qToLittleEndian<quint32>(quint32(graphic.size()), size);
    out.append(size, 4).append(graphic);
    out.append(char(0));
    return out;
}

} // namespace report
