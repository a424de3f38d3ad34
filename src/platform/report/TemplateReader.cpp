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

} // namespace

bool TemplateReader::isValidUtf8(const QByteArray &data)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(data);
    return !decoder.hasError();
}

QString TemplateReader::decode(const QByteArray &data, const QByteArray &fallbackCodec)
{
    QByteArray body = data;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // A declaration that names a Chinese code page is honoured as such.
    static const QRegularExpression declared(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9_-]+)[\"']"));
    const QString head = QString::fromLatin1(body.left(200));
    const auto m = declared.match(head);
    const QString name = m.hasMatch() ? m.captured(1).toLower() : QString();
    const bool claimsChinese = name == QLatin1String("gb2312") || name == QLatin1String("gbk")
                            || name == QLatin1String("gb18030");
    if (!claimsChinese && isValidUtf8(body))
        return QString::fromUtf8(body);
    return iconvDecode(body, claimsChinese ? QByteArrayLiteral("GB18030") : fallbackCodec);
}

std::unique_ptr<TemplateNode> TemplateReader::parse(const QByteArray &data, const QByteArray &fallbackCodec)
{
    QString text = decode(data, fallbackCodec);
    // The text is Unicode now; the declaration must not make the reader
    // decode it a second time.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.remove(declaration);

    QXmlStreamReader xml(text);
    std::unique_ptr<TemplateNode> root;
    std::vector<TemplateNode *> stack;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<TemplateNode>(xml.name().toString());
            for (const auto &a : xml.attributes())
                node->setAttr(a.qualifiedName().toString(), a.value().toString());
            TemplateNode *raw = node.get();
            if (stack.empty()) {
                if (root)
                    throw ReportError(QStringLiteral("报表文件有多个根元素"));
                root = std::move(node);
            } else {
                stack.back()->addChild(std::move(node));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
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
    return root;
}

} // namespace report
