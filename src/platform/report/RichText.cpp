/*
 * Turns RTF bytes into paragraphs of formatted runs and paints them with QTextLayout. parse()
 * first rewrites colour references into literal RGB values and cuts the colour table out, then a
 * Parser walks the result once with one State per open group. plainText() and draw() both start
 * from parse(), so they see the same paragraphs. expand() works on the raw bytes and returns RTF
 * again, so it has to run before the other two for its values to show in their output.
 */
#include "RichText.h"

#include "FontMapper.h"
#include "TemplateReader.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <memory>

namespace report {

namespace {

// What an RTF group inherits and restores: '{' copies the top state and '}' drops the copy, so a
// change made inside a group ends with it.
struct State {
    RichText::Run format;
    int fontIndex = 0;
    bool skip = false;
    int unicodeSkip = 1;
};

// Serves for one run(): the position only moves forward and the paragraphs are moved out at the
// end.
class Parser
{
public:
    explicit Parser(const QByteArray &data) : s(data) {}

    std::vector<RichText::Paragraph> run()
    {
        paragraphs.emplace_back();
        std::vector<State> stack{State()};
        QByteArray pendingBytes;
        // Bytes are gathered and decoded together because a double-byte character can arrive as
        // two escapes: \'d6\'d0 is one character in GB18030. They must be flushed before the state
        // changes, or the text would get the format that follows it.
        auto flushBytes = [&]() {
            if (pendingBytes.isEmpty())
                return;
            // A document that names the Chinese code page is read in it,
            // whatever the installation's code page is.
            appendText(stack.back(), codePage == 936 ? TemplateReader::decode(pendingBytes, QByteArrayLiteral("GB18030"))
                                     : codePage == 0 ? TemplateReader::decode(pendingBytes)
                                                     : QString::fromLatin1(pendingBytes));
            pendingBytes.clear();
        };
        int skipChars = 0;
        while (pos < s.size()) {
            const char c = s.at(pos);
            if (c == '{') {
                flushBytes();
                stack.push_back(stack.back());
                ++pos;
                // The \* mark means a destination that a reader may ignore, so the whole group is
                // skipped, nested groups included, as they copy the flag.
                if (s.mid(pos, 2) == "\\*")
                    stack.back().skip = true;
                continue;
            }
            if (c == '}') {
                flushBytes();
                // The bottom state is never popped, so stack.back() stays valid even with a
                // surplus closing brace.
                if (stack.size() > 1)
                    stack.pop_back();
                // Closing a single font's group returns to fontTableDepth and the table goes on;
                // only closing the table's own group falls below it. The last name is stored here,
                // as no further \f follows to do it.
                if (inFontTable && int(stack.size()) < fontTableDepth) {
                    storeFontName();
                    inFontTable = false;
                }
                ++pos;
                continue;
            }
            if (c == '\\') {
                ++pos;
                if (pos >= s.size())
                    break;
                const char n = s.at(pos);
                if (n == '\'') {
                    const int byte = s.mid(pos + 1, 2).toInt(nullptr, 16);
                    pos += 3;
                    if (skipChars > 0) { --skipChars; continue; }
                    if (!stack.back().skip)
                        pendingBytes.append(char(byte));
                    continue;
                }
                if (n == '\\' || n == '{' || n == '}') {
                    flushBytes();
                    ++pos;
                    if (!stack.back().skip)
                        appendText(stack.back(), QString(QLatin1Char(n)));
                    continue;
                }
                // Control symbols other than the escapes above carry no text here, apart from \~,
                // the no-break space.
                if (!isalpha(uchar(n))) {
                    flushBytes();
                    ++pos;
                    if (n == '~' && !stack.back().skip)
                        appendText(stack.back(), QStringLiteral("\u00A0"));
                    continue;
                }
                flushBytes();
                const int start = pos;
                while (pos < s.size() && isalpha(uchar(s.at(pos))))
                    ++pos;
                const QByteArray word = s.mid(start, pos - start);
                bool hasParam = false;
                int param = 0;
                const int pstart = pos;
                if (pos < s.size() && (s.at(pos) == '-' || isdigit(uchar(s.at(pos))))) {
                    ++pos;
                    while (pos < s.size() && isdigit(uchar(s.at(pos))))
                        ++pos;
                    param = s.mid(pstart, pos - pstart).toInt();
                    hasParam = true;
                }
                // One space after a control word ends the word and is not text; a second one would
                // be.
                if (pos < s.size() && s.at(pos) == ' ')
                    ++pos;
                control(word, hasParam, param, stack, skipChars);
                continue;
            }
            // Raw line breaks in the file are only layout of the source; paragraphs come from
            // \par.
            if (c == '\r' || c == '\n') { ++pos; continue; }
            ++pos;
            if (skipChars > 0) { --skipChars; continue; }
            if (!stack.back().skip)
                pendingBytes.append(c);
        }
        flushBytes();
        // A closing \par has opened a paragraph that nothing follows, so one empty paragraph is
        // dropped: "A\par B\par" gives two. A lone empty paragraph stays, so the result has at
        // least one.
        if (!paragraphs.empty() && paragraphs.back().runs.empty() && paragraphs.size() > 1)
            paragraphs.pop_back();
        return std::move(paragraphs);
    }

private:
    // Adds text to the last run when the format is the same, so a run ends only where the look
    // changes. The font index is resolved to a name here, which means the font table must come
    // before the text; an unknown index leaves the name empty.
    void appendText(State &st, const QString &text)
    {
        if (inFontTable) {
            fontNameBuffer += text;
            return;
        }
        RichText::Run r = st.format;
        r.fontName = fonts.value(st.fontIndex);
        auto &runs = paragraphs.back().runs;
        if (!runs.empty()) {
            RichText::Run &last = runs.back();
            if (last.bold == r.bold && last.italic == r.italic && last.underline == r.underline
                && last.sizePt == r.sizePt && last.color == r.color && last.fontName == r.fontName) {
                last.text += text;
                return;
            }
        }
        r.text = text;
        runs.push_back(r);
    }

    // Applies one control word to the current group or paragraph. The order of the tests matters:
    // inside the font table \f names the entry being defined, while in the body it selects a font.
    void control(const QByteArray &w, bool hasParam, int p, std::vector<State> &stack, int &skipChars)
    {
        State &st = stack.back();
        if (w == "fonttbl") { inFontTable = true; fontTableDepth = int(stack.size()); return; }
        // The contents of these groups are not body text. The flag sits in the group's own state,
        // so skipping stops at its closing brace.
        if (w == "stylesheet" || w == "info" || w == "pict" || w == "header" || w == "footer" || w == "object") {
            st.skip = true;
            return;
        }
        if (inFontTable) {
            if (w == "f") {
                storeFontName();
                currentFont = p;
            }
            return;
        }
        if (st.skip)
            return;
        // Both \par and \line start a paragraph that keeps the alignment, which \pard sets back to
        // left. \fs counts half points, so \fs24 is 12 pt. \cfrgb is the word parse() puts in for
        // a known colour; a \cf still left has no table entry and becomes black.
        if (w == "ansicpg") codePage = p;
        else if (w == "par" || w == "line") { paragraphs.push_back({paragraphs.back().alignment, {}}); }
        else if (w == "pard") paragraphs.back().alignment = Qt::AlignLeft;
        else if (w == "qc") paragraphs.back().alignment = Qt::AlignHCenter;
        else if (w == "qr") paragraphs.back().alignment = Qt::AlignRight;
        else if (w == "qj") paragraphs.back().alignment = Qt::AlignJustify;
        else if (w == "ql") paragraphs.back().alignment = Qt::AlignLeft;
        else if (w == "plain") { st.format = RichText::Run(); st.fontIndex = 0; }
        else if (w == "b") st.format.bold = !hasParam || p != 0;
        else if (w == "i") st.format.italic = !hasParam || p != 0;
        else if (w == "ul") st.format.underline = !hasParam || p != 0;
        else if (w == "ulnone") st.format.underline = false;
        else if (w == "fs") st.format.sizePt = p / 2.0;
        else if (w == "f") st.fontIndex = p;
        else if (w == "cfrgb") st.format.color = QColor::fromRgb(QRgb(p));
        else if (w == "cf") st.format.color = Qt::black;
        else if (w == "tab") appendText(st, QStringLiteral("\t"));
        else if (w == "uc") st.unicodeSkip = p;
        else if (w == "u") {
            appendText(st, QString(QChar(char16_t(p < 0 ? p + 65536 : p))));
            skipChars = st.unicodeSkip;
        }
    }

    // Ends the entry collected so far, turning "Arial;" into Arial under currentFont. The buffer
    // is cleared even when nothing is stored, so that stray text does not run into the next name.
    void storeFontName()
    {
        QString name = fontNameBuffer.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        if (currentFont >= 0 && !name.isEmpty())
            fonts.insert(currentFont, name);
        fontNameBuffer.clear();
    }

    const QByteArray s;
    int pos = 0;
    int codePage = 0;
    std::vector<RichText::Paragraph> paragraphs;
    QHash<int, QString> fonts;
    bool inFontTable = false;
    int fontTableDepth = 0;
    int currentFont = -1;
    QString fontNameBuffer;
};

} // namespace

std::vector<RichText::Paragraph> RichText::parse(const QByteArray &rtf)
{
    // Colours come from the table; map \cfN after parsing by index.
    QList<QColor> colors;
    const int at = rtf.indexOf("\\colortbl");
    QByteArray body = rtf;
    if (at >= 0) {
        const int end = rtf.indexOf('}', at);
        const QByteArray table = rtf.mid(at + 9, end - at - 9);
        // "\colortbl;\red255\green0\blue0;" splits into an empty entry, red and another empty
        // entry. The empty one before the first semicolon is index 0, the automatic colour, and
        // comes out black.
        for (const QByteArray &entry : table.split(';')) {
            QColor c = Qt::black;
            for (const QByteArray &tok : entry.split('\\')) {
                if (tok.startsWith("red")) c.setRed(tok.mid(3).trimmed().toInt());
                else if (tok.startsWith("green")) c.setGreen(tok.mid(5).trimmed().toInt());
                else if (tok.startsWith("blue")) c.setBlue(tok.mid(4).trimmed().toInt());
            }
            colors.append(c);
        }
        // The table's whole group is cut out, since the parser does not skip \colortbl and would
        // take its semicolons for text.
        const int open = rtf.lastIndexOf('{', at);
        // \cfN indexes the table; carry the colours through markers.
        body = rtf.left(open) + rtf.mid(end + 1);
        for (int i = int(colors.size()) - 1; i >= 0; --i) {
            const QByteArray marker = "\\cf" + QByteArray::number(i);
            // Red becomes \cfrgb16711680, the decimal form of 0xFF0000.
            const QByteArray repl = "\\cfrgb" + QByteArray::number(colors.at(i).rgb() & 0xFFFFFF);
            int p = 0;
            while ((p = body.indexOf(marker, p)) >= 0) {
                const int after = p + marker.size();
                // A further digit means a longer index: \cf1 must not match the start of \cf12.
                if (after < body.size() && isdigit(uchar(body.at(after)))) { p = after; continue; }
                body.replace(p, marker.size(), repl);
                p += repl.size();
            }
        }
    }
    Parser parser(body);
    auto paragraphs = parser.run();
    return paragraphs;
}

QString RichText::plainText(const QByteArray &rtf)
{
    QStringList lines;
    for (const auto &p : parse(rtf)) {
        QString line;
        for (const auto &r : p.runs)
            line += r.text;
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// Bytes outside the markers are copied unchanged, so the formatting around an expression applies
// to its value. Without a closing marker the rest is copied as it stands.
QByteArray RichText::expand(const QByteArray &rtf, const QString &open, const QString &close,
                            const std::function<QString(const QString &)> &evaluate)
{
    const QByteArray o = open.toLatin1(), c = close.toLatin1();
    QByteArray out;
    int pos = 0;
    while (pos < rtf.size()) {
        const int start = rtf.indexOf(o, pos);
        if (start < 0) break;
        const int end = rtf.indexOf(c, start + o.size());
        if (end < 0) break;
        const QByteArray inner = rtf.mid(start + o.size(), end - start - o.size());
        out += rtf.mid(pos, start - pos);
        if (inner.contains('\\') || inner.contains('{') || inner.contains('}')) {
            // Formatting inside the brackets: not an expression we can read.
            out += rtf.mid(start, end + c.size() - start);
        } else {
            const QString value = evaluate(QString::fromLatin1(inner));
            for (QChar ch : value) {
                const ushort u = ch.unicode();
                if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}'))
                    out += '\\', out += char(u);
                else if (u >= 32 && u < 128)
                    out += char(u);
                else if (ch == QLatin1Char('\n'))
                    out += "\\par ";
                else
                    out += "\\u" + QByteArray::number(qint16(u)) + "?";
            }
        }
        pos = end + c.size();
    }
    out += rtf.mid(pos);
    return out;
}

// Lays the paragraphs out from the top down, wrapped to the box width less gapX on both sides. It
// sets no clip.
void RichText::draw(QPainter *painter, const QRectF &box, const QByteArray &rtf, double gapX, double gapY)
{
    double y = box.top() + gapY;
    const double width = qMax(1.0, box.width() - 2 * gapX);
    for (const auto &para : parse(rtf)) {
        QString text;
        QList<QTextLayout::FormatRange> ranges;
        QFont base;
        for (const auto &r : para.runs) {
            FontSpec spec;
            spec.name = r.fontName.isEmpty() ? QStringLiteral("Arial") : r.fontName;
            // Points become pixels at 96 dpi, negative as FontSpec expects: 12 pt gives -16.
            spec.height = -int(r.sizePt * 96.0 / 72.0 + 0.5);
            spec.style = (r.bold ? FontBold : 0) | (r.italic ? FontItalic : 0) | (r.underline ? FontUnderline : 0);
            QTextLayout::FormatRange range;
            // The range starts at the length of the text before this run, so it must be taken
            // before the run is appended.
            range.start = int(text.size());
            range.length = int(r.text.size());
            range.format.setFont(FontMapper::font(spec));
            range.format.setForeground(r.color);
            ranges.append(range);
            if (text.isEmpty())
                base = FontMapper::font(spec);
            text += r.text;
        }
        if (para.runs.empty()) {
            FontSpec spec;
            base = FontMapper::font(spec);
        }
        QTextLayout layout(text, base);
        QTextOption option(para.alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setFormats(ranges);
        layout.beginLayout();
        double py = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, py));
            py += line.height();
        }
        layout.endLayout();
        // An empty paragraph still moves down by one line height, which keeps blank lines visible.
        if (text.isEmpty())
            py = QFontMetricsF(base).height();
        layout.draw(painter, QPointF(box.left() + gapX, y));
        y += py;
        // Tested after drawing, so the paragraph that crosses the bottom edge is painted whole and
        // the ones after it are left out.
        if (y > box.bottom())
            break;
    }
}

} // namespace report
