/*
 * Turns the bytes of an XML part into tokens without building a tree, after a separate step has
 * brought the part to UTF-8. Each call of next() moves one position forward and sets the name,
 * attributes or text as views into the caller's buffer, which must outlive them. The helpers for
 * an element's text and for skipping it call next() themselves and find the element's end by its
 * depth. For a part read in runs, a cut construct leaves the position before it, so that a caller
 * can return to a mark and scan again with more bytes.
 */
#include "XmlScanner.h"

#include "MemoryBudget.h"
#include "XmlEncoding.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace excel {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// memchr leaps to the next possible first byte and memcmp settles the rest. The bytes have no
// terminating zero, so each match is held against end.
const char *Find(const char *from, const char *end, const char *what)
{
    const size_t n = strlen(what);
    for (const char *p = from; p + n <= end; ++p) {
        p = static_cast<const char *>(memchr(p, what[0], size_t(end - p)));
        if (!p || p + n > end)
            return nullptr;
        if (memcmp(p, what, n) == 0)
            return p;
    }
    return nullptr;
}

QByteArrayView LocalName(QByteArrayView name)
{
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// The leading byte carries the length and the top bits, the others six bits each: 0x4E2D becomes
// E4 B8 AD. A code of 0x110000 or more adds nothing.
void AppendUtf8(QByteArray &out, uint c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

// Expects share to hold the size of part already. On success it holds the size of the result: a
// UTF-8 part keeps what was taken, a decoded one is released and taken anew.
std::optional<QByteArray> XmlScanner::Utf8Document(QByteArray part, QString *why, BudgetShare *share)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    QStringDecoder decoder;
    qint64 decodedBytes = 0;   // of the QString in between
    if (const std::optional<QStringConverter::Encoding> wide = XmlEncoding::Wide(part)) {
        decoder = QStringDecoder(*wide);
        decodedBytes = *wide == QStringConverter::Utf16LE || *wide == QStringConverter::Utf16BE ? part.size() : part.size() / 2;
    } else {
        const QByteArray name = XmlEncoding::Declared(part);
        const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForName(name.constData());
        // UTF-16 or UTF-32 named over bytes that write "<" as one byte is
        // a writer's slip: the bytes are what they are, UTF-8.
        if (XmlEncoding::ReadsAsUtf8(name)) {
            if (XmlEncoding::HasDoctype(part))
                return fail(QStringLiteral("含有文档类型声明"));
            bool bad = false;
            // The part is all here, so a character cut at its end is as wrong as a bad byte;
            // comparing the length catches both.
            if (XmlEncoding::Utf8Prefix(part, &bad) != part.size())
                return fail(XmlEncoding::NotInEncodingReason(name));
            // QXmlStreamReader would believe the name: the declaration goes.
            if (known && *known != QStringConverter::Utf8) {
                // A byte-order mark stays and only the declaration after it is cut out. Both its
                // ends are sure to be found, as Declared gives a name only when they are.
                const qsizetype start = part.startsWith("\xEF\xBB\xBF") ? 3 : 0;
                part.remove(start, part.indexOf("?>", start) + 2 - start);
            }
            return part;
        }
        decoder = QStringDecoder(name.constData());
        if (!decoder.isValid())
            return fail(QStringLiteral("XML 编码 %1 无法识别").arg(QString::fromLatin1(name)));
        // A code page gives at most one UTF-16 unit, two bytes, for each byte.
        decodedBytes = 2 * part.size();
    }
    BudgetShare decoding(share->budget());
    // Room for the UTF-16 text and for the UTF-8 made from it, which needs up to three bytes for
    // each two-byte unit. A decodedBytes of 1000 takes 1000 + 1500. It is a share of its own,
    // since the part is still held while it is decoded.
    if (!decoding.take(decodedBytes + decodedBytes * 3 / 2))
        return fail(OutOfMemoryText(share->budget()->limit()));
    QString text = decoder.decode(part);
    if (decoder.hasError())
        return fail(XmlEncoding::NotInEncodingReason(decoder.name()));
    // The old bytes are dropped before their share is released, so the budget does not count as
    // free what is still in use.
    part = QByteArray();
    share->release();
    // A mark left at the front would keep the test for "<?xml" below from matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The declaration names the encoding the part no longer has.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0)
            text.remove(0, end + 2);
    }
    QByteArray utf8 = text.toUtf8();
    text = QString();
    decoding.release();
    if (!share->take(utf8.size()))
        return fail(OutOfMemoryText(share->budget()->limit()));
    // Looked for only now, as HasDoctype reads UTF-8 bytes and could not find it in the part as it
    // came.
    if (XmlEncoding::HasDoctype(utf8))
        return fail(QStringLiteral("含有文档类型声明"));
    return utf8;
}

QString XmlScanner::Unescape(QByteArrayView raw)
{
    // Most texts need no change, and this spares them the second buffer.
    if (!raw.contains('&') && !raw.contains('\r'))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        // Both CR LF and a lone CR become one LF. A CR written as &#13; goes through the reference
        // branch and stays a CR.
        if (c == '\r') {
            out.append('\n');
            if (i + 1 < raw.size() && raw.at(i + 1) == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            out.append(c);
            continue;
        }
        const qsizetype semi = raw.indexOf(';', i);
        // The longest useful reference, such as &#x10FFFF;, is well within 12, so a stray "&" with
        // a far-off ";" is kept as plain text.
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            continue;
        }
        const QByteArrayView ref = raw.sliced(i + 1, semi - i - 1);
        if (ref == "lt")
            out.append('<');
        else if (ref == "gt")
            out.append('>');
        else if (ref == "amp")
            out.append('&');
        else if (ref == "quot")
            out.append('"');
        else if (ref == "apos")
            out.append('\'');
        else if (ref.startsWith('#')) {
            bool ok = false;
            const uint code = ref.startsWith("#x") || ref.startsWith("#X") ? ref.sliced(2).toUInt(&ok, 16) : ref.sliced(1).toUInt(&ok, 10);
            if (!ok) {
                out.append(c);
                continue;
            }
            AppendUtf8(out, code);
        } else {
            out.append(c);   // an entity XML does not know: kept as written
            continue;
        }
        i = semi;
    }
    return QString::fromUtf8(out);
}

// Called by next() before it moves past the construct, so m_p still stands at its start. A whole
// document counts as its own last run, where a cut construct is an error.
XmlScanner::Token XmlScanner::more()
{
    // A construct the run's end cuts: read again once more of the part is there.
    if (m_last)
        return Error;
    m_cut = true;
    return More;
}

XmlScanner::Token XmlScanner::next()
{
    // The second half of a self-closing element. m_name is still that of its Start, and m_lowest
    // needs no update, as the depth only returns to what it was before.
    if (m_pendingClose) {
        m_pendingClose = false;
        m_selfClosing = false;
        --m_depth;
        return Close;
    }
    m_cdata = false;
    for (;;) {
        if (m_p >= m_end)
            return m_last ? End : more();
        if (*m_p != '<') {
            // Without a "<" the text may go on in the next run, so it is handed out only when this
            // is the last.
            const char *lt = static_cast<const char *>(memchr(m_p, '<', size_t(m_end - m_p)));
            if (!lt) {
                if (!m_last)
                    return more();
                lt = m_end;
            }
            m_text = QByteArrayView(m_p, lt - m_p);
            m_p = lt;
            return Text;
        }
        const qsizetype left = m_end - m_p;
        if (left >= 4 && memcmp(m_p, "<!--", 4) == 0) {
            const char *e = Find(m_p + 4, m_end, "-->");
            if (!e)
                return more();
            m_p = e + 3;
            continue;
        }
        // The content comes as a Text token of its own with m_cdata set, so that text() leaves any
        // "&" in it alone. An element's text can therefore arrive in several tokens.
        if (left >= 9 && memcmp(m_p, "<![CDATA[", 9) == 0) {
            const char *e = Find(m_p + 9, m_end, "]]>");
            if (!e)
                return more();
            m_text = QByteArrayView(m_p + 9, e - m_p - 9);
            m_cdata = true;
            m_p = e + 3;
            return Text;
        }
        // Its entities would be expanded by no one: no part of a workbook has one.
        if (left >= 9 && memcmp(m_p, "<!DOCTYPE", 9) == 0)
            return Error;
        if (left < 9 && !m_last && (left < 2 || m_p[1] == '!'))
            return more();   // perhaps one of those, cut
        if (left >= 2 && (m_p[1] == '?' || m_p[1] == '!')) {
            const char *e = Find(m_p + 2, m_end, m_p[1] == '?' ? "?>" : ">");
            if (!e)
                return more();
            m_p = e + (m_p[1] == '?' ? 2 : 1);
            continue;
        }
        const bool closing = left >= 2 && m_p[1] == '/';
        const char *n = m_p + (closing ? 2 : 1);
        const char *ne = n;
        while (ne < m_end && !IsSpace(*ne) && *ne != '>' && *ne != '/')
            ++ne;
        // The tag's end, past quoted values that may hold '>'.
        const char *e = ne;
        char quote = 0;
        for (; e < m_end; ++e) {
            if (quote) {
                if (*e == quote)
                    quote = 0;
            } else if (*e == '"' || *e == '\'') {
                quote = *e;
            } else if (*e == '>') {
                break;
            }
        }
        if (e >= m_end)
            return more();
        // A "<" followed at once by a space, ">" or "/" names no element.
        if (ne == n)
            return Error;
        m_name = LocalName(QByteArrayView(n, ne - n));
        m_p = e + 1;
        if (closing) {
            // A whole document may not close more than it opened. A run may: one that starts
            // inside a cell and holds "</c></row>" ends at depth -2, which m_lowest remembers.
            if (--m_depth < 0 && !m_run)
                return Error;
            m_lowest = std::min(m_lowest, m_depth);
            return Close;
        }
        m_seen = true;
        // In <c r="A1"/> the slash before ">" is left out of the attributes, which become r="A1"
        // with the space before it.
        m_selfClosing = e[-1] == '/' && e - 1 >= ne;
        m_attributes = QByteArrayView(ne, (m_selfClosing ? e - 1 : e) - ne);
        ++m_depth;
        m_pendingClose = m_selfClosing;
        return Start;
    }
}

// Walks the attributes from the first at each call and returns a view into the part. Names are
// compared with their prefix, unlike those of elements. An unquoted value ends the search with
// nothing.
QByteArrayView XmlScanner::attribute(QByteArrayView name) const
{
    const char *p = m_attributes.data();
    const char *end = p + m_attributes.size();
    while (p < end) {
        while (p < end && IsSpace(*p))
            ++p;
        const char *n = p;
        while (p < end && *p != '=' && !IsSpace(*p))
            ++p;
        const QByteArrayView found(n, p - n);
        while (p < end && (IsSpace(*p) || *p == '='))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return {};
        const char quote = *p++;
        const char *v = p;
        while (p < end && *p != quote)
            ++p;
        if (found == name)
            return QByteArrayView(v, p - v);
        ++p;
    }
    return {};
}

// Only text directly inside the element counts; that of child elements lies deeper and is passed
// over. At the end of a run it returns what it has so far, and cut() tells that it is not whole.
QString XmlScanner::elementText()
{
    const int depth = m_depth;
    QString out;
    for (;;) {
        const Token t = next();
        if (t == End || t == Error || t == More || (t == Close && m_depth < depth))
            return out;
        if (t == Text && m_depth == depth)
            out += text();
    }
}

// The first text is kept as a view and decoded only when a second one arrives or it holds
// something to unescape, so a plain cell value costs no copy. An element without text gives true
// and an empty *raw.
bool XmlScanner::elementText(QByteArrayView *raw, QString *decoded)
{
    const int depth = m_depth;
    int texts = 0;
    QByteArrayView first;
    bool firstCdata = false;
    QString out;
    auto decode = [](QByteArrayView t, bool cdata) { return cdata ? QString::fromUtf8(t) : Unescape(t); };
    for (;;) {
        const Token t = next();
        if (t == End || t == Error || t == More || (t == Close && m_depth < depth))
            break;
        if (t != Text || m_depth != depth)
            continue;
        if (texts == 0) {
            first = m_text;
            firstCdata = m_cdata;
        } else {
            if (texts == 1)
                out = decode(first, firstCdata);
            out += text();
        }
        ++texts;
    }
    if (texts > 1) {
        *decoded = out;
        return false;
    }
    // CDATA is decoded here even when plain, because a caller that gets *raw cannot tell that its
    // "&" would be literal.
    if (firstCdata || first.contains('&') || first.contains('\r')) {
        *decoded = decode(first, firstCdata);
        return false;
    }
    *raw = first;
    return true;
}

// For a self-closing Start this takes just the Close that is pending. False means the bytes ended
// or went wrong before the element closed.
bool XmlScanner::skipElement()
{
    const int depth = m_depth;
    for (;;) {
        const Token t = next();
        if (t == End || t == Error || t == More)
            return false;
        if (t == Close && m_depth < depth)
            return true;
    }
}

} // namespace excel
