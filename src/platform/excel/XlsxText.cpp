/*
 * Decodes the strings of an .xlsx package. RichText() joins the text runs of an element and passes
 * the result through UnescapedText(), which puts back the characters written as _xHHHH_.
 */
#include "XlsxText.h"

#include "XmlScanner.h"

namespace excel {

QString UnescapedText(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, from i to i + 6. Decoding goes on behind it, so
        // "_x005F_x000D_" becomes the literal "_x000D_" and is not decoded twice.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(code));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

QString RichText(XmlScanner &xml)
{
    const int depth = xml.depth();
    QString text;
    int phonetic = 0;
    for (;;) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::End || token == XmlScanner::Error || token == XmlScanner::More)
            break;
        if (token == XmlScanner::Start) {
            // Counts the open phonetic runs, so that a <t> inside one is left out.
            if (xml.name() == "rPh")
                ++phonetic;
            else if (xml.name() == "t" && phonetic == 0)
                text += xml.elementText();
        } else if (token == XmlScanner::Close) {
            if (xml.depth() < depth)
                break;
            if (xml.name() == "rPh")
                --phonetic;
        }
    }
    return UnescapedText(text);
}

} // namespace excel
