/*
 * Translates the text attributes of report template nodes into numbers, colours, fonts, frames,
 * alignments and dates, and some of them back into the template's form. The scalar readers number,
 * integer and boolean return the caller's fallback for text they cannot read instead of failing,
 * and font and frame are built on them. Colours travel as integers in Delphi's layout until color
 * turns them into a QColor.
 */
#include "Attributes.h"

#include "TemplateNode.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace report::attr {

// A decimal comma is read as a point: "12,5" gives 12.5. Text with both, such as "1,234.5",
// becomes "1.234.5", does not parse and yields the fallback.
double number(const QString &text, double fallback)
{
    if (text.isEmpty())
        return fallback;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : fallback;
}

QString formatNumber(double value, bool commaDecimal)
{
    if (std::abs(value - std::round(value)) < 1e-9)
        return QString::number(qint64(std::llround(value)));
    // The text always has a point here, and the loop stops at it, so zeros of the whole part are
    // kept: 100.5 goes from "100.50000" to "100.5".
    QString s = QString::number(value, 'f', 5);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (commaDecimal)
        s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

bool boolean(const QString &text, bool fallback)
{
    if (text.isEmpty())
        return fallback;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        return false;
    return fallback;
}

// Tried in this order: a decimal integer, "$" with hex digits ("$1F" gives 31), then a fraction,
// rounded ("12,6" gives 13).
qint64 integer(const QString &text, qint64 fallback)
{
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    if (text.startsWith(QLatin1Char('$'))) {
        v = text.mid(1).toLongLong(&ok, 16);
        if (ok)
            return v;
    }
    return qint64(std::llround(number(text, double(fallback))));
}

QColor color(qint64 c)
{
    // This test comes first because 0x1FFFFFFF matches none of the system colour tests below and
    // would come out as white.
    if (c == kColorNone || c == 0x1FFFFFFF)
        return {};
    // A system colour may arrive negative or as its unsigned 32-bit form, and only the low byte
    // selects it: -2147483643 and $80000005 both give 5.
    if (c < 0 || (c & 0xFF000000) == 0xFF000000 || (c & 0x80000000)) {
        // System colours: the common ones by their Windows defaults.
        switch (int(c & 0xFF)) {
        case 5: return Qt::white;                    // clWindow
        case 8: case 18: case 7: return Qt::black;   // clWindowText, clBtnText, clMenuText
        case 15: return QColor(240, 240, 240);       // clBtnFace
        case 24: return QColor(255, 255, 225);       // clInfoBk
        case 16: return QColor(160, 160, 160);       // clBtnShadow
        case 13: return QColor(0, 120, 215);         // clHighlight
        case 14: return Qt::white;                   // clHighlightText
        default: return Qt::black;
        }
    }
    // Red sits in the lowest byte and blue in the third, so 255 is red and 16711680 is blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

qint64 toDelphiColor(const QColor &c)
{
    // The integer has no room for alpha: a fully transparent colour becomes none, a
    // half-transparent one is written as opaque.
    if (!c.isValid() || c.alpha() == 0)
        return kColorNone;
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

// Starts from base and replaces only what the node states. Height wins over Size when both are
// there. Size is in points and is turned into pixels at 96 dpi, kept negative as Windows does for
// character height: 10 points give 13.33, stored as -13.
FontSpec font(const TemplateNode &node, const FontSpec &base, const QString &prefix)
{
    FontSpec f = base;
    const QString name = node.attr(prefix + QLatin1String("Name"));
    if (!name.isEmpty())
        f.name = name;
    if (node.has(prefix + QLatin1String("Height")))
        f.height = int(integer(node.attr(prefix + QLatin1String("Height")), f.height));
    else if (node.has(prefix + QLatin1String("Size")))
        f.height = -int(std::lround(number(node.attr(prefix + QLatin1String("Size"))) * 96.0 / 72.0));
    if (node.has(prefix + QLatin1String("Style")))
        f.style = int(integer(node.attr(prefix + QLatin1String("Style")), 0));
    if (node.has(prefix + QLatin1String("Color")))
        f.color = integer(node.attr(prefix + QLatin1String("Color")), 0);
    if (node.has(prefix + QLatin1String("Charset")))
        f.charset = int(integer(node.attr(prefix + QLatin1String("Charset")), 1));
    return f;
}

// Writes Height and never Size, so font() with the prefix "Font." reads the same height back
// without a second rounding.
void writeFont(TemplateNode &node, const FontSpec &f)
{
    node.setAttr(QStringLiteral("Font.Charset"), QString::number(f.charset));
    node.setAttr(QStringLiteral("Font.Color"), QString::number(f.color));
    node.setAttr(QStringLiteral("Font.Height"), QString::number(f.height));
    node.setAttr(QStringLiteral("Font.Name"), f.name);
    node.setAttr(QStringLiteral("Font.Style"), QString::number(f.style));
}

FrameSpec frame(const TemplateNode &node)
{
    FrameSpec f;
    const QString typ = node.attr(QStringLiteral("Frame.Typ"));
    bool plain = false;
    f.sides = typ.toInt(&plain);
    // A missing or empty Frame.Typ also lands here, matches no name and leaves the frame without
    // sides.
    if (!plain || f.sides < 0 || f.sides > 15) {
        // Older files write the set as names: [ftLeft,ftRight,ftTop,ftBottom].
        f.sides = 0;
        const QString &t = typ;
        if (t.contains(QLatin1String("ftLeft"))) f.sides |= FrameLeft;
        if (t.contains(QLatin1String("ftRight"))) f.sides |= FrameRight;
        if (t.contains(QLatin1String("ftTop"))) f.sides |= FrameTop;
        if (t.contains(QLatin1String("ftBottom"))) f.sides |= FrameBottom;
    }
    f.width = number(node.attr(QStringLiteral("Frame.Width")), 1);
    f.color = integer(node.attr(QStringLiteral("Frame.Color")), kColorBlack);
    const QString s = node.attr(QStringLiteral("Frame.Style"));
    if (s == QLatin1String("fsDash")) f.style = FrameStyle::Dash;
    else if (s == QLatin1String("fsDot")) f.style = FrameStyle::Dot;
    else if (s == QLatin1String("fsDashDot")) f.style = FrameStyle::DashDot;
    else if (s == QLatin1String("fsDashDotDot")) f.style = FrameStyle::DashDotDot;
    else if (s == QLatin1String("fsDouble")) f.style = FrameStyle::Double;
    return f;
}

HAlign hAlign(const QString &t)
{
    if (t == QLatin1String("haRight")) return HAlign::Right;
    if (t == QLatin1String("haCenter")) return HAlign::Center;
    if (t == QLatin1String("haBlock")) return HAlign::Block;
    return HAlign::Left;
}

VAlign vAlign(const QString &t)
{
    if (t == QLatin1String("vaBottom")) return VAlign::Bottom;
    if (t == QLatin1String("vaCenter")) return VAlign::Center;
    return VAlign::Top;
}

QDateTime fromDelphiDateTime(double value)
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // The value counts days, with the time of day as the fraction: 2.25 is 194400000 ms. Rounding
    // is needed because most times have no exact double.
    const qint64 ms = qint64(std::llround(value * 86400000.0));
    return epoch.addMSecs(ms);
}

double toDelphiDateTime(const QDateTime &value)
{
    // The epoch takes the value's own zone because msecsTo compares instants; another zone would
    // add the difference in offsets to the result.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), value.timeZone());
    return double(epoch.msecsTo(value)) / 86400000.0;
}

QByteArray hexData(const QString &text)
{
    QByteArray clean;
    clean.reserve(text.size());
    // Drops the spaces, line breaks and punctuation between the digits, so wrapped hex text reads
    // as one run.
    for (QChar c : text)
        if (c.isLetterOrNumber())
            clean.append(char(c.unicode()));
    return QByteArray::fromHex(clean);
}

} // namespace report::attr
