#pragma once

#include "HttpReply.h"
#include "HttpRequest.h"

#include <string>

namespace httpconn {

// What the server does with the requests, in two steps. head() sees each
// request once its head is whole and sound, on the thread reading the
// connection (its I/O thread, or the method worker that holds it after a
// call, see TimedStream): it only looks at the request (no database, no
// waiting) and says whether it names something to call. Only then is the body read, by the
// connection, as its bytes arrive (chunks undone, gzip or deflate inflated,
// each byte counted against the allowances); call() then gets the whole
// body on a method worker. A call that must wait for its turn sets
// Reply::retryAt and is called again then with the same request and body.
class Handler
{
public:
    enum class Route {
        Answered,          // head() has set the reply; the body is dropped unread, never inflated
        Call,              // the body is read and handed to call()
        CallWithoutBody,   // call() runs with an empty body; whatever body came is dropped unread
    };

    virtual ~Handler() = default;
    virtual Route head(const Request &request, Reply &reply) = 0;
    // Runs on a method worker; an exception becomes a 500 with a text.
    virtual void call(const Request &request, const std::string &body, Reply &reply) = 0;
};

}   // namespace httpconn
