#include "TemplateWriter.h"

#include "TemplateNode.h"

#include <QXmlStreamWriter>

namespace report {

namespace {
void writeNode(QXmlStreamWriter &xml, const TemplateNode &node)
{
    xml.writeStartElement(node.tag());
    for (const auto &a : node.attributes())
        xml.writeAttribute(a.first, a.second);
    if (!node.text().isEmpty())
        xml.writeCharacters(node.text());
    for (const auto &c : node.children())
        writeNode(xml, *c);
    xml.writeEndElement();
}
} // namespace

QByteArray TemplateWriter::write(const TemplateNode &root, const QString &trailingText)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument(QStringLiteral("1.0"));
    writeNode(xml, root);
    xml.writeEndDocument();
    // The format's own tools write the declaration with a lower-case name.
    out.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    if (!trailingText.isEmpty()) {
        // The trailing text begins where the root element ended, line break
        // and all.
        while (out.endsWith('\n'))
            out.chop(1);
        out += trailingText.toUtf8();
    }
    return out;
}

} // namespace report
