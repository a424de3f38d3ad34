/*
 * Takes the text from element 0 of a server reply, in two forms with the same shape check: one
 * throws the Protocol error, the other returns it in the Result.
 */
#include "ReplyText.h"

#include "platform/rpc/RpcError.h"

namespace {

rpc::RpcError NoText(const char *method)
{
    return rpc::RpcError(rpc::RpcError::Kind::Protocol, QString::fromLatin1(method) + QStringLiteral(" answered no text."));
}

} // namespace

QString WriteReplyText(const QJsonArray &reply, const char *method)
{
    if (reply.isEmpty() || !reply.at(0).isString())
        throw NoText(method);
    return reply.at(0).toString();
}

rpc::Result<QString> WriteReplyText(const rpc::Result<QJsonArray> &reply, const char *method)
{
    // Tested first, since a failed call has no array to look into.
    if (!reply)
        return reply.error();
    if (reply->isEmpty() || !reply->at(0).isString())
        return NoText(method);
    return reply->at(0).toString();
}
