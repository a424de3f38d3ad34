#pragma once

#include "HttpRequest.h"

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class ReplyAllowance;

namespace httpconn {

struct Reply {
    int status = 200;
    std::vector<Field> fields;
    std::string contentType = "application/json";
    // The body is head, then bulk, then tail: a table's text goes out as the
    // method made it, without being copied into one string.
    std::string body;
    QByteArray bulk;
    std::string tail;
    // Ends the connection once the reply is out (the rest of a refused body
    // is not read).
    bool close = false;
    // Set by a call that cannot be answered yet: this reply is dropped, and
    // the same request with the same body is called again at that time. No
    // worker and no thread waits meanwhile; the body keeps its share of the
    // allowances.
    std::optional<std::chrono::steady_clock::time_point> retryAt;
    // What the method took of the replies' allowances while it built this
    // reply (ReplyAllowance.h); it is held until the reply has been written,
    // and given back when the reply goes.
    std::shared_ptr<ReplyAllowance> allowance;

    void set(std::string name, std::string value) { fields.push_back({std::move(name), std::move(value)}); }
    qint64 size() const { return qint64(body.size()) + bulk.size() + qint64(tail.size()); }
    // A refusal: status and {"error": message}.
    void refuse(int code, const std::string &message);
    // The status line and the headers, with the length of the body; keep
    // tells whether the connection stays open after it.
    std::string head(bool keep, int version) const;
    static const char *reason(int status);
};

}   // namespace httpconn
