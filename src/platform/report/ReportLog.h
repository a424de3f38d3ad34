#pragma once

#include <QString>
#include <functional>

namespace report {

// Where the engine reports what went wrong in a template (an expression it
// could not evaluate, a script it will not run). Each distinct message is
// passed on once per process, so a bad memo in a 100-bill print does not
// flood the log. The application points the sink at its error log; without
// one the messages go to qWarning.
class ReportLog
{
public:
    using Sink = std::function<void(const QString &message)>;

    static void setSink(Sink sink);
    static void warnOnce(const QString &message);
    // Messages passed on so far, newest last; for tests and the designer.
    static QStringList messages();
    static void clear();
};

} // namespace report
