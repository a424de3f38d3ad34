/*
 * Compiles one template element into a ReportObject and decides by tag which elements are objects
 * at all. fromNode reads most attributes whatever the type, falling back to a default for those
 * left out; only picture data and rich text are decoded just for their own types. Its order
 * matters, because later steps build on or replace earlier ones: the dot-matrix block overrides
 * font and gaps, the highlight font starts from the result, and barcodes read their rotation a
 * second time.
 */
#include "ReportObject.h"

#include "Attributes.h"
#include "PictureDecoder.h"
#include "TemplateNode.h"

#include <QHash>
#include <cmath>

namespace report {

namespace {

// One table serves both the type lookup in fromNode and isKnownObjectTag. Several tags may share a
// type, as the three memo tags do; a tag missing here is compiled as Unsupported.
const QHash<QString, ObjectType> &objectTags()
{
    static const QHash<QString, ObjectType> tags = {
        {QStringLiteral("TfrxMemoView"), ObjectType::Memo},
        {QStringLiteral("TfrxSysMemoView"), ObjectType::Memo},
        {QStringLiteral("TfrxDMPMemoView"), ObjectType::Memo},
        {QStringLiteral("TfrxDMPLineView"), ObjectType::Line},
        {QStringLiteral("TfrxLineView"), ObjectType::Line},
        {QStringLiteral("TfrxShapeView"), ObjectType::Shape},
        {QStringLiteral("TfrxPictureView"), ObjectType::Picture},
        {QStringLiteral("TfrxBarCodeView"), ObjectType::Barcode},
        {QStringLiteral("TfrxBarcode2DView"), ObjectType::Barcode2D},
        {QStringLiteral("TfrxCheckBoxView"), ObjectType::CheckBox},
        {QStringLiteral("TfrxRichView"), ObjectType::RichText},
        {QStringLiteral("TfrxGradientView"), ObjectType::Gradient},
        {QStringLiteral("TfrxSubreport"), ObjectType::Subreport},
    };
    return tags;
}

// The fallback covers a missing or unknown name, and lets the caller give the checked and the
// unchecked mark different defaults.
CheckStyle checkStyleOf(const QString &t, CheckStyle fallback)
{
    if (t == QLatin1String("csCross")) return CheckStyle::Cross;
    if (t == QLatin1String("csCheck")) return CheckStyle::Check;
    if (t == QLatin1String("csLineMark")) return CheckStyle::LineMark;
    if (t == QLatin1String("csPlus")) return CheckStyle::Plus;
    return fallback;
}

ShapeKind shapeOf(const QString &t)
{
    if (t == QLatin1String("skRoundRectangle")) return ShapeKind::RoundRectangle;
    if (t == QLatin1String("skEllipse")) return ShapeKind::Ellipse;
    if (t == QLatin1String("skTriangle")) return ShapeKind::Triangle;
    if (t == QLatin1String("skDiamond")) return ShapeKind::Diamond;
    if (t == QLatin1String("skDiagonal1")) return ShapeKind::Diagonal1;
    if (t == QLatin1String("skDiagonal2")) return ShapeKind::Diagonal2;
    return ShapeKind::Rectangle;
}

} // namespace

bool ReportObject::isKnownObjectTag(const QString &tag)
{
    return objectTags().contains(tag);
}

bool ReportObject::isObjectTag(const QString &tag)
{
    if (objectTags().contains(tag))
        return true;
    // No band tag is listed, so a band's tag with the same prefix would pass as an object too.
    // ReportPage::fromNode therefore tests for bands first.
    static const QStringList notObjects = {QStringLiteral("TfrxReportPage"), QStringLiteral("TfrxDMPPage"),
                                           QStringLiteral("TfrxDataPage"), QStringLiteral("TfrxDialogPage")};
    return tag.startsWith(QLatin1String("Tfrx")) && !notObjects.contains(tag);
}

bool ReportObject::isDotMatrixTag(const QString &tag)
{
    return tag.startsWith(QLatin1String("TfrxDMP"));
}

// Reads the style set in either spelling: "5" has bits 0 and 2, bold and underline, and "[fsxBold,
// fsxUnderline]" builds the same 5. An empty string sets no bit and gives the plain font at 10
// characters an inch.
FontSpec ReportObject::dotMatrixFont(const QString &fontStyle)
{
    // The members of the set in their order; a number has their bits.
    static const QStringList members = {QStringLiteral("fsxBold"), QStringLiteral("fsxItalic"), QStringLiteral("fsxUnderline"),
                                        QStringLiteral("fsxSuperScript"), QStringLiteral("fsxSubScript"),
                                        QStringLiteral("fsxCondensed"), QStringLiteral("fsxWide"),
                                        QStringLiteral("fsx12cpi"), QStringLiteral("fsx15cpi")};
    qint64 bits = 0;
    bool numeric = false;
    bits = fontStyle.trimmed().toLongLong(&numeric);
    if (!numeric) {
        bits = 0;
        for (const QString &part : QString(fontStyle).remove(QLatin1Char('[')).remove(QLatin1Char(']')).split(QLatin1Char(','))) {
            // The position in the list is the bit number, so the list must keep its order. Names
            // not in it are ignored.
            const int i = int(members.indexOf(part.trimmed()));
            if (i >= 0)
                bits |= qint64(1) << i;
        }
    }
    // Works only for names in the list: for another, indexOf gives -1 and the shift would be
    // undefined.
    auto has = [&](const char *name) { return (bits >> members.indexOf(QLatin1String(name))) & 1; };
    FontSpec f;
    f.name = QStringLiteral("Courier New");
    // A monospaced face 16 px high advances 9.6 px: 10 characters an inch.
    f.height = -16;
    f.style = (has("fsxBold") ? FontBold : 0) | (has("fsxItalic") ? FontItalic : 0) | (has("fsxUnderline") ? FontUnderline : 0);
    double cpi = 10;
    // If several pitches are set, condensed wins over 15 and 15 over 12.
    if (has("fsxCondensed")) cpi = 17.14;
    else if (has("fsx15cpi")) cpi = 15;
    else if (has("fsx12cpi")) cpi = 12;
    // Width in percent of the 10-pitch face: 12 cpi gives 83, condensed 58. Wide doubles it before
    // rounding, so condensed and wide together give 117, not 116.
    double stretch = 10 / cpi * 100;
    if (has("fsxWide"))
        stretch *= 2;
    f.stretch = int(std::lround(stretch));
    return f;
}

ReportObject ReportObject::fromNode(TemplateNode &n, const FontSpec &parentFont)
{
    using namespace attr;
    ReportObject o;
    o.node = &n;
    o.attributes = n.attributes();
    o.tag = n.tag();
    o.type = objectTags().value(n.tag(), ObjectType::Unsupported);
    o.name = n.attr(QStringLiteral("Name"));
    o.rect = QRectF(number(n.attr(QStringLiteral("Left"))), number(n.attr(QStringLiteral("Top"))),
                    number(n.attr(QStringLiteral("Width"))), number(n.attr(QStringLiteral("Height"))));
    o.visible = boolean(n.attr(QStringLiteral("Visible")), true);
    o.printable = boolean(n.attr(QStringLiteral("Printable")), true);
    // The element's own font attributes are read only when ParentFont is false; otherwise they are
    // ignored in favour of the font passed in.
    const bool parentFontFlag = boolean(n.attr(QStringLiteral("ParentFont")), true);
    o.font = parentFontFlag ? parentFont : attr::font(n, FontSpec());
    o.frame = attr::frame(n);
    o.color = integer(n.attr(QStringLiteral("Color")), kColorNone);
    // Fill.BackColor wins when both attributes are present.
    if (n.has(QStringLiteral("Fill.BackColor")))
        o.color = integer(n.attr(QStringLiteral("Fill.BackColor")), kColorNone);
    const QString shift = n.attr(QStringLiteral("ShiftMode"));
    o.shiftMode = shift == QLatin1String("smDontShift") ? ShiftMode::DontShift
                : shift == QLatin1String("smWhenOverlapped") ? ShiftMode::WhenOverlapped
                                                             : ShiftMode::Always;
    o.dataSetName = n.attr(QStringLiteral("DataSetName"));
    o.dataField = n.attr(QStringLiteral("DataField"));

    QString text = n.has(QStringLiteral("Text")) ? n.attr(QStringLiteral("Text")) : n.attr(QStringLiteral("Memo.Text"));
    // Pairs must go first: replacing the single '\r' before them would turn each "\r\n" into two
    // line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    o.text = text;
    o.hAlign = attr::hAlign(n.attr(QStringLiteral("HAlign")));
    o.vAlign = attr::vAlign(n.attr(QStringLiteral("VAlign")));
    o.wordWrap = boolean(n.attr(QStringLiteral("WordWrap")), true);
    o.autoWidth = boolean(n.attr(QStringLiteral("AutoWidth")), false);
    const QString stretch = n.attr(QStringLiteral("StretchMode"));
    o.stretchMode = stretch == QLatin1String("smActualHeight") ? StretchMode::ActualHeight
                  : stretch == QLatin1String("smMaxHeight") ? StretchMode::MaxHeight
                                                            : StretchMode::DontStretch;
    o.gapX = number(n.attr(QStringLiteral("GapX")), 2);
    o.gapY = number(n.attr(QStringLiteral("GapY")), 1);
    o.lineSpacing = number(n.attr(QStringLiteral("LineSpacing")), 2);
    o.charSpacing = number(n.attr(QStringLiteral("CharSpacing")), 0);
    o.paragraphGap = number(n.attr(QStringLiteral("ParagraphGap")), 0);
    // The remainder keeps its sign: 450 becomes 90, while -90 stays -90.
    o.rotation = int(integer(n.attr(QStringLiteral("Rotation")), 0)) % 360;
    if (isDotMatrixTag(n.tag())) {
        // Text sits in the character cells: no gaps, the printer's line pitch.
        o.font = dotMatrixFont(n.attr(QStringLiteral("FontStyle")));
        o.gapX = number(n.attr(QStringLiteral("GapX")), 0);
        o.gapY = number(n.attr(QStringLiteral("GapY")), 0);
        o.lineSpacing = 0;
        o.linePitch = kDotMatrixLinePitch;
    }
    o.allowExpressions = boolean(n.attr(QStringLiteral("AllowExpressions")), true);
    const QString delimiters = n.attr(QStringLiteral("ExpressionDelimiters"), QStringLiteral("[,]"));
    const int comma = delimiters.indexOf(QLatin1Char(','));
    // Splits at the first comma and needs text on both sides: "<%,%>" gives "<%" and "%>", while
    // ",]" leaves the default brackets in place.
    if (comma > 0 && comma < delimiters.size() - 1) {
        o.openDelimiter = delimiters.left(comma);
        o.closeDelimiter = delimiters.mid(comma + 1);
    }
    o.allowHtmlTags = boolean(n.attr(QStringLiteral("AllowHTMLTags")), false);
    o.hideZeros = boolean(n.attr(QStringLiteral("HideZeros")), false);
    o.suppressRepeated = boolean(n.attr(QStringLiteral("SuppressRepeated")), false);
    o.clipped = boolean(n.attr(QStringLiteral("Clipped")), true);
    const QString kind = n.attr(QStringLiteral("DisplayFormat.Kind"));
    o.displayFormat.kind = kind == QLatin1String("fkNumeric") ? FormatKind::Numeric
                         : kind == QLatin1String("fkDateTime") ? FormatKind::DateTime
                         : kind == QLatin1String("fkBoolean") ? FormatKind::Boolean
                                                              : FormatKind::Text;
    o.displayFormat.formatStr = n.attr(QStringLiteral("DisplayFormat.FormatStr"));
    o.displayFormat.decimalSeparator = n.attr(QStringLiteral("DisplayFormat.DecimalSeparator"));
    o.highlightCondition = n.attr(QStringLiteral("Highlight.Condition"));
    o.highlightColor = integer(n.attr(QStringLiteral("Highlight.Color")), kColorNone);
    // Starts from the object's final font, so face and size carry over unless a Highlight.Font
    // attribute changes them. This has to stay below the dot-matrix block, or the cell font would
    // be lost.
    FontSpec hl = o.font;
    hl.color = 255;   // the format's default highlight is red text
    hl.style = 0;
    o.highlightFont = attr::font(n, hl, QStringLiteral("Highlight.Font."));

    o.diagonal = boolean(n.attr(QStringLiteral("Diagonal")), false);
    o.shape = shapeOf(n.attr(QStringLiteral("Shape")));
    o.curve = number(n.attr(QStringLiteral("Curve")), 0);

    if (o.type == ObjectType::Picture) {
        if (n.has(QStringLiteral("Picture.PropData")))
            o.picture = PictureDecoder::fromPropData(hexData(n.attr(QStringLiteral("Picture.PropData"))));
        o.fileLink = n.attr(QStringLiteral("FileLink"));
        o.stretched = boolean(n.attr(QStringLiteral("Stretched")), true);
        o.keepAspectRatio = boolean(n.attr(QStringLiteral("KeepAspectRatio")), true);
        o.centerPicture = boolean(n.attr(QStringLiteral("Center")), false);
    }

    // Has to precede the BarType read, which uses the current value as its default: without the
    // attribute a 2-D barcode gets bcCodeQR and a linear one keeps bcCode39.
    if (o.type == ObjectType::Barcode2D)
        o.barType = QStringLiteral("bcCodeQR");
    o.barType = n.attr(QStringLiteral("BarType"), o.barType);
    o.expression = n.attr(QStringLiteral("Expression"));
    o.showText = boolean(n.attr(QStringLiteral("ShowText")), true);
    o.calcCheckSum = boolean(n.attr(QStringLiteral("CalcCheckSum")), true);
    o.zoom = number(n.attr(QStringLiteral("Zoom")), 1);
    // Barcodes keep the angle as written: 450 stays 450 here, where a memo gets 90.
    if (o.type == ObjectType::Barcode || o.type == ObjectType::Barcode2D)
        o.rotation = int(integer(n.attr(QStringLiteral("Rotation")), 0));

    o.checked = boolean(n.attr(QStringLiteral("Checked")), true);
    o.checkStyle = checkStyleOf(n.attr(QStringLiteral("CheckStyle")), CheckStyle::Check);
    // The mere presence of UncheckStyle switches the mark on, even if its value is unknown and
    // falls back to the cross.
    o.showUnchecked = n.has(QStringLiteral("UncheckStyle"));
    o.uncheckStyle = checkStyleOf(n.attr(QStringLiteral("UncheckStyle")), CheckStyle::Cross);
    o.checkColor = integer(n.attr(QStringLiteral("CheckColor")), kColorBlack);

    if (o.type == ObjectType::RichText) {
        const QByteArray data = hexData(n.attr(QStringLiteral("PropData")));
        // Bytes ahead of the document are skipped; if no RTF header is found, rtf stays empty.
        const int start = data.indexOf("{\\rtf");
        if (start >= 0) {
            o.rtf = data.mid(start);
            // The stream may carry bytes after the document's closing brace.
            int depth = 0;
            // Counts braces up to the one that closes the document. A backslash skips the next
            // character, so an escaped brace does not count: "{\rtf1 a\}b}xx" is cut right after
            // "b}". If the braces never balance, the data is kept whole.
            for (int i = 0; i < o.rtf.size(); ++i) {
                const char c = o.rtf.at(i);
                if (c == '\\') { ++i; continue; }
                if (c == '{') ++depth;
                if (c == '}' && --depth == 0) { o.rtf.truncate(i + 1); break; }
            }
        }
    }
    return o;
}

} // namespace report
