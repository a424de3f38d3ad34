#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace report {

// The attributes the engine reads from each kind of element, with the
// value it assumes when the file leaves one out and, for enumerations, the
// choices. The designer's property panel is built from this list.
struct PropertyInfo {
    QString name;
    QString defaultValue;
    QStringList choices;      // empty: free text
};

class PropertyCatalog
{
public:
    // Properties of the element with this tag (object, band, page or the report).
    static std::vector<PropertyInfo> forTag(const QString &tag);
};

} // namespace report
