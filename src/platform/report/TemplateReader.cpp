#include "TemplateReader.h"

#include "ReportError.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <iconv.h>
#include <vector>

namespace report {

namespace {

QString iconvDecode(const QByteArray &data, const QByteArray &codec)
{
    iconv_t cd = iconv_open("UTF-8", codec.constData());
    if (cd == iconv_t(-1))
        return QString::fromLatin1(data);
    std::vector<char> out(size_t(data.size()) * 4 + 16);
    char *in = const_cast<char *>(data.constData());
    size_t inLeft = size_t(data.size());
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == size_t(-1)) {
            if (errno == E2BIG)
                break;
            // A byte the code page does not know: keep going without it.
            ++in;
            --inLeft;
            if (outLeft >= 3) {
                memcpy(outPtr, "\xEF\xBF\xBD", 3);
                outPtr += 3;
                outLeft -= 3;
            }
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out.data(), qsizetype(out.size() - outLeft));
}

// Length of the valid UTF-8 sequence at data[i] (a byte of 0x80 or above),
// or 0 when the bytes there are not one.
int utf8SequenceLength(const QByteArray &data, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < data.size() ? quint8(data.at(k)) : 0; };
    const quint8 lead = at(i);
    int length = 0;
    quint8 low = 0x80, high = 0xBF;   // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;          // overlong
        if (lead == 0xED) high = 0x9F;         // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    const quint8 second = at(i + 1);
    if (second < low || second > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

bool isSingleByteCodec(const QByteArray &codec)
{
    const QByteArray c = codec.toUpper();
    return c.startsWith("WINDOWS-125") || c.startsWith("CP125") || c.startsWith("ISO-8859") || c.startsWith("LATIN")
        || c == "CP1252";
}

// UTF-8 with the invalid bytes read in the fallback code page. A double-byte
// code page's text is read a whole run of non-ASCII bytes at a time, since
// some of its pairs happen to be valid UTF-8 too; a single-byte code page's
// only byte by byte, so valid UTF-8 next to it stays as it is.
QString decodeUtf8Repairing(const QByteArray &data, const QByteArray &fallback)
{
    const bool singleByte = isSingleByteCodec(fallback);
    QString out;
    out.reserve(data.size());
    qsizetype i = 0;
    qsizetype plainStart = 0;   // start of bytes not yet appended that are valid UTF-8
    auto flushPlain = [&](qsizetype end) {
        if (end > plainStart)
            out += QString::fromUtf8(data.constData() + plainStart, end - plainStart);
    };
    while (i < data.size()) {
        if (quint8(data.at(i)) < 0x80) { ++i; continue; }
        if (singleByte) {
            const int n = utf8SequenceLength(data, i);
            if (n > 0) { i += n; continue; }
            flushPlain(i);
            qsizetype end = i + 1;
            while (end < data.size() && quint8(data.at(end)) >= 0x80 && utf8SequenceLength(data, end) == 0)
                ++end;
            out += iconvDecode(data.mid(i, end - i), fallback);
            i = plainStart = end;
            continue;
        }
        qsizetype end = i;
        bool valid = true;
        while (end < data.size() && quint8(data.at(end)) >= 0x80) {
            const int n = utf8SequenceLength(data, end);
            if (n == 0) { valid = false; ++end; } else { end += n; }
        }
        if (!valid) {
            flushPlain(i);
            out += iconvDecode(data.mid(i, end - i), fallback);
            plainStart = end;
        }
        i = end;
    }
    flushPlain(data.size());
    return out;
}

QByteArray &fallbackSetting()
{
    static QByteArray codec = QByteArrayLiteral("GB18030");
    return codec;
}

} // namespace

QByteArray TemplateReader::fallbackCodec()
{
    return fallbackSetting();
}

void TemplateReader::setFallbackCodec(const QByteArray &codec)
{
    fallbackSetting() = codec.isEmpty() ? QByteArrayLiteral("GB18030") : codec;
}

bool TemplateReader::isValidUtf8(const QByteArray &data)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    return !decoder.hasError();
}

QString TemplateReader::decode(const QByteArray &data, const QByteArray &fallback)
{
    QByteArray body = data;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9_.:-]+)[\"']"));
    const auto m = declared.match(QString::fromLatin1(body.left(200)));
    const QByteArray name = m.hasMatch() ? m.captured(1).toUpper().toLatin1() : QByteArray();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8") {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(body);
        return decoder.hasError() ? decodeUtf8Repairing(body, fallback) : text;
    }
    // The Chinese code pages all read as their superset.
    if (name == "GB2312" || name == "GBK" || name == "CP936")
        return iconvDecode(body, QByteArrayLiteral("GB18030"));
    return iconvDecode(body, name);
}

std::unique_ptr<TemplateNode> TemplateReader::parse(const QByteArray &data)
{
    return parseTemplate(data).root;
}

ParsedTemplate TemplateReader::parseTemplate(const QByteArray &data, const QByteArray &fallback)
{
    QString text = decode(data, fallback);
    // The text is Unicode now; the declaration must not make the reader
    // decode it a second time.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.remove(declaration);

    QXmlStreamReader xml(text);
    ParsedTemplate parsed;
    std::unique_ptr<TemplateNode> &root = parsed.root;
    std::vector<TemplateNode *> stack;
    bool rootClosed = false;
    while (!rootClosed && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<TemplateNode>(xml.name().toString());
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const auto &a : attributes)
                node->appendAttr(a.qualifiedName().toString(), a.value().toString());
            TemplateNode *raw = node.get();
            if (stack.empty())
                root = std::move(node);
            else
                stack.back()->addChild(std::move(node));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            if (stack.empty()) {
                // What follows the report element is no part of the report.
                rootClosed = true;
                const QString rest = text.mid(qsizetype(xml.characterOffset()));
                if (!rest.trimmed().isEmpty())
                    parsed.trailingText = rest;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!stack.empty() && !xml.isWhitespace())
                stack.back()->setText(stack.back()->text() + xml.text().toString());
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throw ReportError(QStringLiteral("报表文件格式错误（第 %1 行）：%2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (!root)
        throw ReportError(QStringLiteral("报表文件为空"));
    if (!rootClosed)
        throw ReportError(QStringLiteral("报表文件不完整：根元素 %1 没有结束").arg(root->tag()));
    return parsed;
}

} // namespace report
