#pragma once

#include <QByteArray>

namespace report {

class TemplateNode;

// Writes an element tree back as a template file (UTF-8, the attributes in
// their order, line breaks inside values as character references).
class TemplateWriter
{
public:
    static QByteArray write(const TemplateNode &root);
};

} // namespace report
