#pragma once

#include "TemplateNode.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace report {

// A template file as read: its element tree, and the text some designers
// append after the closing root element (their own settings, INI-like),
// kept so that a save writes it back unchanged.
struct ParsedTemplate {
    std::unique_ptr<TemplateNode> root;
    QString trailingText;
};

// Reads a template file into its element tree. The text is decoded as its
// declaration says (UTF-8 when it says nothing); bytes that are not valid in
// UTF-8 - older tools wrote a printer name or a caption in the Windows code
// page into files declared UTF-8 - are read in the installation's code page,
// and only those bytes.
class TemplateReader
{
public:
    // The code page for bytes that are not UTF-8: GB18030 (a superset of
    // GBK) unless the installation sets another, e.g. "WINDOWS-1252".
    static QByteArray fallbackCodec();
    static void setFallbackCodec(const QByteArray &codec);

    // Throws ReportError when the data is not a well-formed XML document.
    static std::unique_ptr<TemplateNode> parse(const QByteArray &data);
    static ParsedTemplate parseTemplate(const QByteArray &data, const QByteArray &fallback = fallbackCodec());
    // The file's text as Unicode, decoded as described above.
    static QString decode(const QByteArray &data, const QByteArray &fallback = fallbackCodec());
    static bool isValidUtf8(const QByteArray &data);
};

} // namespace report
