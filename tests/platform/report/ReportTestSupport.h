/*
 * Locates and loads the test templates, and defines PrintTo in the global namespace, where QString
 * lives, because GoogleTest finds it by argument-dependent lookup.
 */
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
    // Adjacent literals are joined at compile time, so the macro has to be a string literal.
    return QStringLiteral(LANLI_REPORT_TEST_DATA "/") + name;
}

inline Report loadTemplate(const QString &name)
{
    Report r;
    r.loadFile(dataPath(name));
    return r;
}

} // namespace report::test
