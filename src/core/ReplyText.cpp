#include "ReplyText.h"

#include "platform/rpc/RpcError.h"

QString WriteReplyText(const QJsonArray &reply, const char *method)
{
    if (reply.isEmpty() || !reply.at(0).isString())
        throw rpc::RpcError(rpc::RpcError::Kind::Protocol,
                            QString::fromLatin1(method) + QStringLiteral(" answered no text."));
    return reply.at(0).toString();
}
