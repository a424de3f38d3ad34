#pragma once

#include <QByteArray>
#include <QString>

namespace report {

class TemplateNode;

// Writes an element tree back as a template file (UTF-8, the attributes in
// their order, line breaks inside values as character references), then the
// text that followed the root element when it was read, as it was.
class TemplateWriter
{
public:
    static QByteArray write(const TemplateNode &root, const QString &trailingText = QString());
};

} // namespace report
