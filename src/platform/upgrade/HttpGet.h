#pragma once

#include <QString>
#include <cstddef>
#include <functional>

namespace upgrade {

// received and total bytes (total 0 while unknown); false stops the transfer.
using ProgressCallback = std::function<bool(qint64 received, qint64 total)>;
// A piece of the body; false when it could not be stored.
using BodySink = std::function<bool(const char *data, std::size_t size)>;

struct HttpLimits {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 0;        // 0: no limit on the whole transfer
    long stallTimeoutSec = 30;      // a transfer that moves nothing this long fails
    qint64 maxBytes = 0;            // a body larger than this fails (TooLarge)
};

// One blocking GET over http or https (redirects followed, other schemes
// refused). Returns the final HTTP status; the body of a status of 400 or
// more is not delivered. Throws UpgradeError: Unreachable (no connection,
// time-out), TooLarge, Cancelled (progress said stop), FileError (the sink
// failed) or TransferFailed. Safe to call from any thread; the callbacks run
// on the calling thread.
long HttpGet(const QString &url, const HttpLimits &limits, const BodySink &sink,
             const ProgressCallback &progress = {});

} // namespace upgrade
