#pragma once

#include "ReportTypes.h"

#include <QFont>
#include <QString>

namespace report {

// Templates name Windows fonts (宋体, 黑体, Arial ...). The Latin ones map to
// the installed fonts with the same metrics (Liberation, Carlito), so text
// takes the width its author saw and wraps where it wrapped for them; every
// font falls back, character by character, to a font with the Chinese glyphs,
// so every text prints and PDF exports embed a font that covers it.
class FontMapper
{
public:
    // The families in the order they are tried for each character.
    static QStringList families(const QString &windowsName);
    static QString family(const QString &windowsName) { return families(windowsName).constFirst(); }
    // The font for a template font, sized in pixels at 96 dpi.
    static QFont font(const FontSpec &spec);
};

} // namespace report
