#pragma once

#include "TemplateNode.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace report {

// Reads a template file into its element tree. Text that claims UTF-8 but is
// not is read in the fallback code page (the Chinese Windows one unless the
// caller says otherwise), as older tools saved it.
class TemplateReader
{
public:
    static QByteArray defaultFallbackCodec() { return QByteArrayLiteral("GB18030"); }

    // Throws ReportError when the data is not a well-formed XML document.
    static std::unique_ptr<TemplateNode> parse(const QByteArray &data,
                                               const QByteArray &fallbackCodec = defaultFallbackCodec());
    // The file's text as Unicode: UTF-8 when it is valid UTF-8, else decoded
    // from the fallback code page.
    static QString decode(const QByteArray &data, const QByteArray &fallbackCodec = defaultFallbackCodec());
    static bool isValidUtf8(const QByteArray &data);
};

} // namespace report
