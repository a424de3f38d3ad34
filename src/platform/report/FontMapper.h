#pragma once

#include "ReportTypes.h"

#include <QFont>
#include <QString>

namespace report {

// Templates name Windows fonts (宋体, 黑体, Arial ...). They map to installed
// fonts that carry the Chinese glyphs, so every text prints and PDF exports
// embed a font that covers it.
class FontMapper
{
public:
    static QString family(const QString &windowsName);
    // The font for a template font, sized in pixels at 96 dpi.
    static QFont font(const FontSpec &spec);
};

} // namespace report
