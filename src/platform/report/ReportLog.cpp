/*
 * Passes each distinct warning on once and remembers it until clear(), with all state in one
 * static struct guarded by its mutex.
 */
#include "ReportLog.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QStringList>

namespace report {

namespace {
struct LogState {
    QMutex mutex;
    ReportLog::Sink sink;
    QSet<QString> seen;
    QStringList messages;
};

LogState &state()
{
    static LogState s;
    return s;
}
} // namespace

void ReportLog::setSink(Sink sink)
{
    QMutexLocker lock(&state().mutex);
    state().sink = std::move(sink);
}

void ReportLog::warnOnce(const QString &message)
{
    Sink sink;
    {
        QMutexLocker lock(&state().mutex);
        if (state().seen.contains(message))
            return;
        state().seen.insert(message);
        state().messages.append(message);
        // Copied under the lock but called after it, so a sink that itself uses ReportLog does not
        // deadlock on the non-recursive mutex.
        sink = state().sink;
    }
    if (sink)
        sink(message);
    else
        qWarning().noquote() << "report:" << message;
}

QStringList ReportLog::messages()
{
    QMutexLocker lock(&state().mutex);
    return state().messages;
}

void ReportLog::clear()
{
    QMutexLocker lock(&state().mutex);
    // From here on, a message reported before is passed on again.
    state().seen.clear();
    state().messages.clear();
}

} // namespace report
