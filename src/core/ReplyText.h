#pragma once

#include "platform/rpc/Result.h"

#include <QJsonArray>
#include <QString>

// Element 0 of a write's reply: "" when the server did the work, else its
// reason, shown unchanged. A reply that holds no text there (no element, a
// number, null, an object) is no answer at all: it raises rpc::RpcError of
// kind Protocol naming method, so it never passes for success.
QString WriteReplyText(const QJsonArray &reply, const char *method);
// The same for a call's result: its error, the Protocol error of a reply
// without text, or the text.
rpc::Result<QString> WriteReplyText(const rpc::Result<QJsonArray> &reply, const char *method);
