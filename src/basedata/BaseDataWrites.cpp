#include "BaseDataWrites.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

#include <exception>
#include <functional>

namespace {

WriteOutcome run(const QJsonArray &request, const std::function<QJsonArray(ServerProxy &)> &send, bool withId)
{
    SessionState &s = Session();
    WriteOutcome out;
    try {
        if (!s.Proxy)
            throw InvalidOperation("Connection cannot be nil.  Make sure the connection has been opened.");
        s.JsonRequest = request;
        const QJsonArray reply = send(*s.Proxy);
        s.JsonResult = reply;
        if (!reply.at(0).isString())
            throw InvalidOperation("The write answered no text.");
        out.message = reply.at(0).toString();
        out.done = out.message.isEmpty();
        if (out.done && withId) {
            bool ok = false;
            out.newId = reply.at(1).toString().toInt(&ok);
            // A row the client cannot address again is as good as lost.
            if (!ok)
                throw InvalidOperation("The insert answered no key.");
        }
    } catch (const std::exception &) {
        out = WriteOutcome{};
        out.failed = true;
    }
    ClearJsonScratch();
    return out;
}

} // namespace

WriteOutcome InsertRow(const QJsonArray &request)
{
    return run(request, [&](ServerProxy &p) { return p.AA_Insert1(request); }, true);
}

WriteOutcome UpdateRow(const QJsonArray &request)
{
    return run(request, [&](ServerProxy &p) { return p.AA_Update1(request); }, false);
}

WriteOutcome DeleteRows(const QString &table, const QString &where)
{
    const QJsonArray request{table, where};
    return run(request, [&](ServerProxy &p) { return p.AA_Delete1(request); }, false);
}

WriteOutcome WriteTree(TreeWrite write, const QJsonArray &request)
{
    return run(request, [&](ServerProxy &p) { return p.AA_Tree1(static_cast<int>(write), request); }, false);
}

QString ChangedSetList(const QList<SetField> &fields)
{
    QString set;
    for (const SetField &f : fields) {
        if (f.now == f.loaded)
            continue;
        set += f.column + QLatin1Char('=');
        set += f.number ? f.now : QLatin1Char('\'') + SqlQuote(f.now) + QLatin1Char('\'');
        set += QLatin1Char(',');
    }
    set.chop(set.endsWith(QLatin1Char(',')) ? 1 : 0);
    return set;
}
