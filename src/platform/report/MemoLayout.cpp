/*
 * Breaks a memo's text into runs, paragraphs and lines, and paints them. parseHtml() cuts tagged
 * text into runs with a format each; the constructor splits the runs at line breaks, gives each
 * paragraph a QTextLayout and stacks these, collecting the height, the widest line and the area
 * the text covers. Positions are relative to origin(), which is worked out from the box when
 * drawing, so one layout serves many boxes of the same width. MemoLayoutCache builds on that: it
 * shares finished layouts by key and keeps fonts separately, so a new text in a known font costs
 * just its layout.
 */
#include "MemoLayout.h"

#include "Attributes.h"
#include "FontMapper.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextOption>

namespace report {

namespace {

struct Run {
    QString text;
    QTextCharFormat format;
};

QString decodeEntities(QString s)
{
    s.replace(QLatin1String("&nbsp;"), QStringLiteral(" "));
    s.replace(QLatin1String("&lt;"), QStringLiteral("<"));
    s.replace(QLatin1String("&gt;"), QStringLiteral(">"));
    s.replace(QLatin1String("&quot;"), QStringLiteral("\""));
    // Must come last: "&amp;lt;" has to end as the text "&lt;", and decoding the ampersand first
    // would turn it into "<".
    s.replace(QLatin1String("&amp;"), QStringLiteral("&"));
    return s;
}

// Tries a # value or a standard colour name, then the Delphi names, then a decimal number.
// Anything else gives an invalid colour, which parseHtml() ignores so that the surrounding colour
// stays.
QColor htmlColor(const QString &value)
{
    QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('#')) || QColor::isValidColorName(v))
        return QColor::fromString(v);
    // Delphi style: clRed, or a decimal TColor.
    static const QHash<QString, QColor> names = {
        {QStringLiteral("clred"), Qt::red}, {QStringLiteral("clblue"), Qt::blue}, {QStringLiteral("clgreen"), QColor(0, 128, 0)},
        {QStringLiteral("clblack"), Qt::black}, {QStringLiteral("clwhite"), Qt::white}, {QStringLiteral("clgray"), QColor(128, 128, 128)},
        {QStringLiteral("clnavy"), QColor(0, 0, 128)}, {QStringLiteral("clmaroon"), QColor(128, 0, 0)}};
    if (names.contains(v.toLower()))
        return names.value(v.toLower());
    bool ok = false;
    const qint64 c = v.toLongLong(&ok);
    return ok ? attr::color(c) : QColor();
}

// Splits text into runs by the simple tags the format allows in memos.
std::vector<Run> parseHtml(const QString &text, const QTextCharFormat &base)
{
    std::vector<Run> runs;
    // The base format at the bottom is never popped, so back() is valid even after surplus closing
    // tags.
    std::vector<QTextCharFormat> stack{base};
    static const QRegularExpression tagRe(QStringLiteral("<(/?)([a-zA-Z]+)([^>]*)>"));
    static const QRegularExpression attrRe(QStringLiteral("(\\w+)\\s*=\\s*[\"']?([^\"'\\s>]+)"));
    int pos = 0;
    auto it = tagRe.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString tag = m.captured(2).toLower();
        static const QStringList known = {QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("s"),
                                          QStringLiteral("sub"), QStringLiteral("sup"), QStringLiteral("font"),
                                          QStringLiteral("br"), QStringLiteral("nowrap"), QStringLiteral("strike")};
        // pos is not moved here, so an unknown tag remains part of the text and is printed as
        // typed.
        if (!known.contains(tag))
            continue;
        if (m.capturedStart() > pos)
            runs.push_back({decodeEntities(text.mid(pos, m.capturedStart() - pos)), stack.back()});
        pos = int(m.capturedEnd());
        if (tag == QLatin1String("br")) {
            runs.push_back({QStringLiteral("\n"), stack.back()});
            continue;
        }
        // The tag vanishes from the text without touching the stack. This has to precede the
        // closing branch, or </nowrap> would pop the format of another tag.
        if (tag == QLatin1String("nowrap"))
            continue;
        // A closing tag pops the latest format whatever its name: in "<b><i>x</b>y" the y is still
        // bold.
        if (!m.captured(1).isEmpty()) {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        // Starts from the current format, so nested tags add up.
        QTextCharFormat f = stack.back();
        if (tag == QLatin1String("b")) f.setFontWeight(QFont::Bold);
        else if (tag == QLatin1String("i")) f.setFontItalic(true);
        else if (tag == QLatin1String("u")) f.setFontUnderline(true);
        else if (tag == QLatin1String("s") || tag == QLatin1String("strike")) f.setFontStrikeOut(true);
        else if (tag == QLatin1String("sub")) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        else if (tag == QLatin1String("sup")) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (tag == QLatin1String("font")) {
            for (auto a = attrRe.globalMatch(m.captured(3)); a.hasNext();) {
                const auto am = a.next();
                const QString name = am.captured(1).toLower();
                if (name == QLatin1String("color")) {
                    const QColor c = htmlColor(am.captured(2));
                    if (c.isValid())
                        f.setForeground(c);
                } else if (name == QLatin1String("size")) {
                    // A size in points, as the format's tag reads it.
                    const double pt = am.captured(2).toDouble();
                    // Converts points to pixels at 96 dpi, rounded: 9 gives 12, and 10 gives
                    // 13.33, hence 13. A size that is no number reads as 0 and is skipped.
                    if (pt > 0)
                        f.setProperty(QTextFormat::FontPixelSize, int(pt * 96.0 / 72.0 + 0.5));
                } else if (name == QLatin1String("face")) {
                    f.setFontFamilies(FontMapper::families(am.captured(2)));
                }
            }
        }
        stack.push_back(f);
    }
    if (pos < text.size())
        runs.push_back({decodeEntities(text.mid(pos)), stack.back()});
    return runs;
}

} // namespace

QString MemoLayout::plainText(const QString &html)
{
    // The format is a dummy, since just the text of the runs is used. A <br> comes out as a line
    // break and entities are decoded.
    QTextCharFormat f;
    QString out;
    for (const Run &r : parseHtml(html, f))
        out += r.text;
    return out;
}

MemoLayout::~MemoLayout() = default;

namespace {

QTextCharFormat baseFormat(const QFont &font, const FontSpec &spec)
{
    QTextCharFormat base;
    base.setFont(font);
    // An invalid colour falls back to black.
    base.setForeground(attr::color(spec.color).isValid() ? attr::color(spec.color) : QColor(Qt::black));
    return base;
}

} // namespace

MemoLayout::MemoLayout(const ReportObject &o, const QString &text, const FontSpec &fontSpec, double boxWidth)
    : MemoLayout(o, text, FontMapper::font(fontSpec), fontSpec, boxWidth)
{
}

MemoLayout::MemoLayout(const ReportObject &o, const QString &text, const QFont &font, const FontSpec &fontSpec,
                       double boxWidth)
    : MemoLayout(o, text, font, baseFormat(font, fontSpec), boxWidth)
{
}

MemoLayout::MemoLayout(const ReportObject &o, const QString &text, const QFont &font, const QTextCharFormat &base,
                       double boxWidth)
    : m_gapX(o.gapX), m_gapY(o.gapY), m_vAlign(o.vAlign)
{
    // Set for plain text alone: its layout gets no formats, so draw() has to supply the colour
    // through the painter's pen.
    if (!o.allowHtmlTags)
        m_plainPen = QPen(base.foreground(), 0);
    std::vector<Run> runs = o.allowHtmlTags ? parseHtml(text, base) : std::vector<Run>{{text, base}};

    // Paragraphs at the line breaks.
    std::vector<std::vector<Run>> paragraphs(1);
    // A run may span several paragraphs and a paragraph may hold several runs. "a\n" gives two
    // paragraphs, the second empty, and an empty text still gives one.
    for (Run &r : runs) {
        const QStringList parts = r.text.split(QLatin1Char('\n'));
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                paragraphs.emplace_back();
            if (!parts.at(i).isEmpty())
                paragraphs.back().push_back({parts.at(i), r.format});
        }
    }

    QTextOption option;
    option.setWrapMode(o.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    Qt::Alignment align = Qt::AlignLeft;
    if (o.hAlign == HAlign::Right) align = Qt::AlignRight;
    else if (o.hAlign == HAlign::Center) align = Qt::AlignHCenter;
    else if (o.hAlign == HAlign::Block) align = Qt::AlignJustify;
    option.setAlignment(align);
    option.setUseDesignMetrics(true);

    const double available = qMax(1.0, boxWidth - 2 * m_gapX);
    // Without word wrap the line is made so wide that the text does not reach its end. Aligned
    // lines are moved into the box further down.
    const double lineWidth = o.wordWrap ? available : 1e6;
    double y = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        QString ptext;
        QList<QTextLayout::FormatRange> ranges;
        for (const Run &r : paragraphs[p]) {
            QTextLayout::FormatRange range;
            // Format ranges count from the start of their paragraph, not of the whole text.
            range.start = int(ptext.size());
            range.length = int(r.text.size());
            range.format = r.format;
            ranges.append(range);
            ptext += r.text;
        }
        Paragraph para;
        para.layout = std::make_unique<QTextLayout>(ptext, font);
        para.layout->setTextOption(option);
        // A plain text is one run in the base format: drawn in the pen of
        // its colour it needs no formats, which would set the pen for it
        // and back again on every line.
        if (o.allowHtmlTags)
            para.layout->setFormats(ranges);
        para.layout->setCacheEnabled(true);
        para.top = y;
        para.layout->beginLayout();
        double py = 0;
        bool first = true;
        for (;;) {
            QTextLine line = para.layout->createLine();
            if (!line.isValid())
                break;
            // The first line of a paragraph starts further right and is narrower by the same
            // amount, so its right edge stays in line with the others.
            const double indent = first ? o.paragraphGap : 0;
            line.setLineWidth(qMax(1.0, lineWidth - indent));
            line.setPosition(QPointF(indent, py));
            // A fixed pitch replaces both the line's own height and the spacing.
            py += o.linePitch > 0 ? o.linePitch : line.height() + o.lineSpacing;
            m_width = qMax(m_width, double(line.naturalTextWidth()) + indent);
            first = false;
        }
        para.layout->endLayout();
        // Assigned rather than added: an empty paragraph is exactly one line high, whatever the
        // loop counted.
        if (ptext.isEmpty())
            py = o.linePitch > 0 ? o.linePitch : QFontMetricsF(font).height() + o.lineSpacing;
        y += py;
        m_paragraphs.push_back(std::move(para));
    }
    // The spacing after the last line is not part of the text.
    m_height = qMax(0.0, o.linePitch > 0 ? y : y - o.lineSpacing);
    if (!o.wordWrap && o.hAlign != HAlign::Left) {
        // Unwrapped lines were laid out on a very wide line; place them in the box.
        for (auto &para : m_paragraphs) {
            for (int i = 0; i < para.layout->lineCount(); ++i) {
                QTextLine line = para.layout->lineAt(i);
                const double w = line.naturalTextWidth();
                double x = 0;
                // With 100 available and a text 30 wide, x is 70 for right and 35 for centred. A
                // wider text gets a negative x and sticks out on the left, or on both sides when
                // centred.
                if (o.hAlign == HAlign::Right) x = available - w;
                else if (o.hAlign == HAlign::Center) x = (available - w) / 2;
                // The line must shrink to its text, or the alignment option would still push the
                // text across the very wide line.
                line.setLineWidth(w + 1);
                line.setPosition(QPointF(x, line.position().y()));
            }
        }
    }
    // Runs after the lines have their final places. Lines without visible width are left out so
    // that they don't enlarge the area.
    for (const auto &para : m_paragraphs) {
        for (int i = 0; i < para.layout->lineCount(); ++i) {
            const QTextLine line = para.layout->lineAt(i);
            if (line.naturalTextWidth() > 0)
                m_textRect |= line.naturalTextRect().translated(0, para.top);
        }
    }
}

QPointF MemoLayout::origin(const QRectF &box) const
{
    double top = box.top() + m_gapY;
    // contentHeight() includes both vertical gaps. In a box 50 high, a text of 16 with gaps of 2
    // leaves 30 free; centring adds 15 to the top gap, which puts 17 above and 17 below. A text
    // taller than the box makes this negative and moves upwards.
    const double free = box.height() - contentHeight();
    if (m_vAlign == VAlign::Center) top += free / 2;
    else if (m_vAlign == VAlign::Bottom) top += free;
    return {box.left() + m_gapX, top};
}

void MemoLayout::draw(QPainter *painter, const QRectF &box) const
{
    const QPointF at = origin(box);
    if (m_plainPen)
        painter->setPen(*m_plainPen);
    for (const auto &para : m_paragraphs)
        para.layout->draw(painter, at + QPointF(0, para.top));
}

namespace {

// Whole caches are dropped past this: an export of many bills keeps its
// captions while the values of each bill come and go.
constexpr int kCachedLayoutLimit = 1024;

QString fontKey(const FontSpec &f)
{
    // Covers the spec fields that FontMapper::font() and baseFormat() read. A further field used
    // there must be added here, or memos would share a wrong font.
    return QStringLiteral("%1|%2|%3|%4|%5").arg(f.name).arg(f.height).arg(f.style).arg(f.color).arg(f.stretch);
}

} // namespace

std::shared_ptr<const MemoLayout> MemoLayoutCache::layout(const ReportObject &o, const QString &text, double boxWidth)
{
    // The values follow the order of Key's members. The sizes are doubles there, so two swapped
    // ones would still compile.
    Key key{o.font, text, boxWidth, o.gapX, o.gapY, o.lineSpacing, o.paragraphGap, o.linePitch,
            o.hAlign, o.vAlign, o.wordWrap, o.allowHtmlTags};
    if (const auto it = m_layouts.constFind(key); it != m_layouts.constEnd())
        return *it;
    const QString fkey = fontKey(o.font);
    auto f = m_fonts.find(fkey);
    if (f == m_fonts.end()) {
        // Clearing comes before the insert because f has to point at a live entry when the layout
        // is made.
        if (m_fonts.size() >= kCachedLayoutLimit)
            m_fonts.clear();
        const QFont font = FontMapper::font(o.font);
        f = m_fonts.insert(fkey, {font, baseFormat(font, o.font)});
    }
    auto made = std::make_shared<const MemoLayout>(o, text, f->font, f->base, boxWidth);
    // Layouts already handed out survive the clearing, since their callers share ownership.
    if (m_layouts.size() >= kCachedLayoutLimit)
        m_layouts.clear();
    m_layouts.insert(std::move(key), made);
    return made;
}

} // namespace report
