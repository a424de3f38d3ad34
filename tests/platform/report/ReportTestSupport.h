#pragma once

#include "platform/report/Report.h"

#include <QFileInfo>
#include <QString>
#include <ostream>

// Readable QString values in assertion messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace report::test {

inline QString dataPath(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/data/") + name;
}

inline Report loadTemplate(const QString &name)
{
    Report r;
    r.loadFile(dataPath(name));
    return r;
}

} // namespace report::test
