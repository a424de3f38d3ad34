/*
 * Sends the insert, update, delete and tree writes through the session's proxy and turns each
 * answer into a WriteOutcome. The write functions pass their call's result to ReadWriteResult,
 * which settles a failed call itself and hands an arrived array on to ReadWriteReply. Only the two
 * inserts ask for a key. ChangedSetList stands apart: it builds SQL text and calls no server.
 */
#include "BaseDataWrites.h"

#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"

WriteOutcome ReadWriteResult(const rpc::Result<QJsonArray> &reply, bool withId)
{
    if (!reply) {
        WriteOutcome out;
        out.failed = true;
        return out;
    }
    return ReadWriteReply(*reply, withId);
}

WriteOutcome ReadWriteReply(const QJsonArray &reply, bool withId)
{
    WriteOutcome out;
    // An empty array ends here too: at(0) then yields an undefined value, which is no string.
    if (!reply.at(0).isString()) {
        out.failed = true;
        return out;
    }
    // The server's text comes first: a refusal carries no usable key, and
    // reading one would hide the text behind a failure.
    out.message = reply.at(0).toString();
    if (!out.message.isEmpty() || !withId) {
        out.done = out.message.isEmpty();
        return out;
    }
    bool ok = false;
    // The key is expected as text; a JSON number would read as "" and count as a failure.
    const int id = reply.at(1).toString().toInt(&ok);
    // A row the client cannot address again is as good as lost.
    if (!ok || id <= 0) {
        out.failed = true;
        return out;
    }
    out.done = true;
    out.newId = id;
    out.number = reply.at(2).toString();
    return out;
}

WriteOutcome InsertRow(const QJsonArray &request)
{
    return ReadWriteResult(Server().AA_Insert1(request), true);
}

WriteOutcome InsertNumberedRow(const QJsonArray &request)
{
    return ReadWriteResult(Server().AA_Insert2(request), true);
}

WriteOutcome UpdateRow(const QJsonArray &request)
{
    return ReadWriteResult(Server().AA_Update1(request), false);
}

WriteOutcome DeleteRows(const QString &table, const QString &where)
{
    const QJsonArray request{table, where};
    return ReadWriteResult(Server().AA_Delete1(request), false);
}

WriteOutcome WriteTree(TreeWrite write, const QJsonArray &request)
{
    return ReadWriteResult(Server().AA_Tree1(static_cast<int>(write), request), false);
}

QString ChangedSetList(const QList<SetField> &fields)
{
    QString set;
    for (const SetField &f : fields) {
        if (f.now == f.loaded)
            continue;
        set += f.column + QLatin1Char('=');
        // A number goes in unquoted exactly as it stands, so the caller must have normalized it
        // before.
        set += f.number ? f.now : QLatin1Char('\'') + SqlQuote(f.now) + QLatin1Char('\'');
        set += QLatin1Char(',');
    }
    // Each changed field leaves a comma behind it, so "name='b'," becomes "name='b'"; with no
    // change there is nothing to chop.
    set.chop(set.endsWith(QLatin1Char(',')) ? 1 : 0);
    return set;
}
