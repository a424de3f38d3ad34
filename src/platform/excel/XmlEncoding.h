#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <optional>

namespace excel {

// How the bytes of an XML part are to be read, from its first bytes: as
// XML's appendix on detection has it, a byte-order mark or "<?" in UTF-16
// or UTF-32, else the declaration's name, else UTF-8. Bytes that do not
// keep to their encoding are no text: a part is refused for them, never
// read with replacement characters.
class XmlEncoding
{
public:
    // The encoding the first bytes tell; nothing for the encodings that write "<" as one byte.
    static std::optional<QStringConverter::Encoding> Wide(const QByteArray &start);
    // The encoding named in the declaration of a part that writes "<" as one byte.
    static QByteArray Declared(const QByteArray &start);
    // Whether the part's bytes are UTF-8 as they are: no name, or a name
    // of UTF-8 (or of UTF-16 or UTF-32, a writer's slip over bytes that
    // write "<" as one byte).
    static bool ReadsAsUtf8(const QByteArray &declared);
    // Whether the prolog of a UTF-8 part, before its root, holds <!DOCTYPE.
    static bool HasDoctype(const QByteArray &utf8);
    // How many of the bytes are whole UTF-8 characters; *bad set when a
    // byte is no part of one (a character cut at the end is not bad).
    static qsizetype Utf8Prefix(QByteArrayView bytes, bool *bad);

    // The refusal of a part (what: "工作表【收据】") whose bytes are not in
    // the encoding it declares (declared, empty for none: then UTF-8).
    static QString NotInEncodingText(const QString &what, const QByteArray &declared);
    // The reason alone: "文字不是它声明的 GBK 编码".
    static QString NotInEncodingReason(const QByteArray &declared);
};

} // namespace excel
