/*
 * Works out how the bytes of an XML part are to be read and checks that they keep to it. The first
 * bytes are tried for a wide encoding; failing that, the name in the declaration is extracted and
 * judged as plain UTF-8 or as needing a decoder. Separate passes look for a document type before
 * the root and count the whole UTF-8 characters of a buffer. No state is kept between calls, so a
 * caller joins the steps itself.
 */
#include "XmlEncoding.h"

#include <cstring>

namespace excel {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past the end it gives 0xFF, so in a short part a missing byte never passes for a 0 or a "<".
uchar At(const QByteArray &b, qsizetype i) { return i < b.size() ? uchar(b.at(i)) : 0xFF; }

// The encoding the first bytes tell (a byte-order mark, or "<?" in UTF-16
// or UTF-32, as XML's appendix on detection has it); nothing for the
// encodings that write "<" as one byte.
std::optional<QStringConverter::Encoding> WideOf(const QByteArray &b)
{
    // Tested before UTF-16LE, whose mark FF FE is also the start of this one, FF FE 00 00.
    if (At(b, 0) == 0xFF && At(b, 1) == 0xFE && At(b, 2) == 0 && At(b, 3) == 0 && b.size() >= 4)
        return QStringConverter::Utf32LE;
    if (At(b, 0) == 0 && At(b, 1) == 0 && At(b, 2) == 0xFE && At(b, 3) == 0xFF)
        return QStringConverter::Utf32BE;
    if (At(b, 0) == 0xFF && At(b, 1) == 0xFE)
        return QStringConverter::Utf16LE;
    if (At(b, 0) == 0xFE && At(b, 1) == 0xFF)
        return QStringConverter::Utf16BE;
    if (At(b, 0) == '<' && At(b, 1) == 0 && At(b, 2) == 0 && At(b, 3) == 0)
        return QStringConverter::Utf32LE;
    if (At(b, 0) == 0 && At(b, 1) == 0 && At(b, 2) == 0 && At(b, 3) == '<')
        return QStringConverter::Utf32BE;
    // Only reached once 3C 00 00 00 has been taken as UTF-32LE, which would fit here too. "<?" in
    // UTF-16LE is 3C 00 3F 00; the third byte is left open.
    if (At(b, 0) == '<' && At(b, 1) == 0 && At(b, 3) == 0)
        return QStringConverter::Utf16LE;
    if (At(b, 0) == 0 && At(b, 1) == '<' && At(b, 2) == 0)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// The encoding named in the declaration of a part that writes "<" as one byte.
QByteArray DeclaredOf(const QByteArray &b)
{
    // Each way out without a name gives an empty array, which ReadsAsUtf8 takes as UTF-8. From
    // <?xml version="1.0" encoding="GBK"?> comes GBK.
    const qsizetype start = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (b.mid(start, 5) != "<?xml")
        return {};
    const qsizetype end = b.indexOf("?>", start);
    if (end < 0)
        return {};
    const QByteArray decl = b.mid(start, end - start);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < decl.size() && (decl.at(i) == ' ' || decl.at(i) == '=' || decl.at(i) == '\t' || decl.at(i) == '\r' ||
                               decl.at(i) == '\n'))
        ++i;
    if (i >= decl.size() || (decl.at(i) != '"' && decl.at(i) != '\''))
        return {};
    // The value ends at the same quote that opened it, and decl stops before "?>", so a quote left
    // open cannot pick up text from further on.
    const qsizetype close = decl.indexOf(decl.at(i), i + 1);
    return close < 0 ? QByteArray() : decl.mid(i + 1, close - i - 1).trimmed();
}

// Whether the prolog of a UTF-8 part, before its root, holds <!DOCTYPE.
bool DoctypeIn(const QByteArray &b)
{
    qsizetype i = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (i < b.size() && IsSpace(b.at(i)))
            ++i;
        const QByteArrayView rest = QByteArrayView(b).sliced(i);
        if (rest.startsWith("<?")) {
            // The search starts past the opening, so the "?" of "<?" cannot serve as part of its
            // own end. The comment branch does the same with its four bytes.
            const qsizetype end = b.indexOf("?>", i + 2);
            if (end < 0)
                return false;
            i = end + 2;
        } else if (rest.startsWith("<!--")) {
            const qsizetype end = b.indexOf("-->", i + 4);
            if (end < 0)
                return false;
            i = end + 3;
        } else {
            // Anything but space, an instruction or a comment ends the prolog: it is either the
            // document type or the root, and what follows is not looked at.
            return rest.startsWith("<!DOCTYPE");
        }
    }
}

} // namespace

std::optional<QStringConverter::Encoding> XmlEncoding::Wide(const QByteArray &start) { return WideOf(start); }
QByteArray XmlEncoding::Declared(const QByteArray &start) { return DeclaredOf(start); }
bool XmlEncoding::HasDoctype(const QByteArray &utf8) { return DoctypeIn(utf8); }

bool XmlEncoding::ReadsAsUtf8(const QByteArray &declared)
{
    if (declared.isEmpty())
        return true;
    // Names such as GBK are not in Qt's own list and give nothing here, so they need a decoder, as
    // Latin-1 and the system's encoding do.
    const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForName(declared.constData());
    return known && *known != QStringConverter::Latin1 && *known != QStringConverter::System;
}

// The result is the offset of the first character that is not whole, so the bytes from there on
// can be kept and put before the next run. Only *bad tells a wrong byte from a cut one.
qsizetype XmlEncoding::Utf8Prefix(QByteArrayView bytes, bool *bad)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    *bad = false;
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            quint64 w;
            // Copied, as p + i need not be aligned for a quint64. The mask picks the top bit of
            // each byte, which is set just in non-ASCII ones.
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i == n)
            break;
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        // min is the smallest code that needs this length. C0, C1 and F5 upwards begin no valid
        // character and fall to the last branch.
        uint min = 0, code = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, min = 0x80, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, min = 0x800, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, min = 0x10000, code = c & 0x07;
        else {
            *bad = true;
            return i;
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= n)
                return i;   // cut at the end: the rest comes with the next bytes
            if ((p[i + k] & 0xC0) != 0x80) {
                *bad = true;
                return i;
            }
            // Six bits come from each following byte: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
            // E0 80 AF gives 0x2F, below its min of 0x800, and is refused below.
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and what lies past U+10FFFF are no characters.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            *bad = true;
            return i;
        }
        i += len;
    }
    return i;
}

QString XmlEncoding::NotInEncodingReason(const QByteArray &declared)
{
    // A slip's UTF-16 over one-byte text was read as UTF-8, as no name at all.
    const bool named = !declared.isEmpty() &&
                       (!ReadsAsUtf8(declared) || QStringConverter::encodingForName(declared.constData()) == QStringConverter::Utf8);
    if (!named)
        return QStringLiteral("文字不是 UTF-8 编码（它没有声明编码）");
    return QStringLiteral("文字不是它声明的 %1 编码").arg(QString::fromLatin1(declared));
}

QString XmlEncoding::NotInEncodingText(const QString &what, const QByteArray &declared)
{
    return QStringLiteral("%1的%2，无法读取").arg(what, NotInEncodingReason(declared));
}

} // namespace excel
