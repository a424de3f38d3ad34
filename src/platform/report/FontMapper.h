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
//
// The Chinese font is the one the program installs (WenQuanYi Micro Hei)
// wherever it is there, whatever else the machine has, so a receipt is drawn
// the same on every machine. Other Chinese fonts are taken only when it is
// missing, and only those a PDF can carry the text of: the PDF writer names
// each drawn glyph by the lowest character the font's map gives it, so a font
// that gives one glyph to several characters (Noto CJK: 水 and the radical
// ⽔) or draws glyphs no character maps to exports a text layer that differs
// from the print.
class FontMapper
{
public:
    // The families in the order they are tried for each character.
    static QStringList families(const QString &windowsName);
    static QString family(const QString &windowsName) { return families(windowsName).constFirst(); }
    // The font for a template font, sized in pixels at 96 dpi.
    static QFont font(const FontSpec &spec);

    // Whether text drawn in the installed family reads back from a PDF as it
    // was drawn: each character the reports print is the first the family's
    // map names for its glyph, and shaping Latin, digits and Chinese keeps the
    // glyphs of that map. False for a family that is not installed.
    static bool keepsTextInPdf(const QString &family);
};

} // namespace report
