#pragma once

#include <QByteArray>
#include <QImage>

namespace report {

// Pictures as templates embed them: a Delphi property stream naming the
// graphic class followed by the graphic's own file (BMP, JPEG, PNG, GIF).
class PictureDecoder
{
public:
    static QImage fromPropData(const QByteArray &data);
    // The stream the picture property is written as: a TBitmap holding a BMP,
    // the form every tool that reads these files understands.
    static QByteArray toPropData(const QImage &image);
};

} // namespace report
