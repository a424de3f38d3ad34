#include "SmsTextFile.h"

#include <QStringDecoder>
#include <iconv.h>

namespace {

// GB18030 through glibc: Qt's own converters have no Chinese code page.
// Strict: a byte sequence GB18030 does not define fails the whole file.
std::optional<QString> DecodeGb18030(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1) || inLeft != 0)
        return std::nullopt;
    const qsizetype written = qsizetype(outPtr - out.data());
    return QString(reinterpret_cast<const QChar *>(out.constData()), written / 2);
}

std::optional<QString> DecodeStrict(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString NotTextFileMessage() { return QStringLiteral("所选文件不是文本文件，请重新选择！"); }

std::optional<QString> DecodeTextFile(const QByteArray &bytes, QString *error)
{
    std::optional<QString> text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = DecodeStrict(bytes.mid(3), QStringConverter::Utf8);
    else if (bytes.startsWith("\xFF\xFE"))
        text = DecodeStrict(bytes.mid(2), QStringConverter::Utf16LE);
    else if (bytes.startsWith("\xFE\xFF"))
        text = DecodeStrict(bytes.mid(2), QStringConverter::Utf16BE);
    else if (!bytes.contains('\0')) {   // UTF-16 without its mark is no text we read
        text = DecodeStrict(bytes, QStringConverter::Utf8);
        if (!text)
            text = DecodeGb18030(bytes);
    }
    // Text holds no control characters but line breaks, tabs and form feeds;
    // a file that does is a picture, a workbook, ...
    if (text) {
        for (const QChar c : std::as_const(*text)) {
            const char16_t u = c.unicode();
            if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') {
                text.reset();
                break;
            }
        }
    }
    if (!text && error)
        *error = NotTextFileMessage();
    return text;
}
