#pragma once

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <cstddef>
#include <functional>

// The one place that drives libcurl: the easy handle, the reply body with
// its size limit, and the plain GET the downloads share. The remote-call
// connection keeps one handle alive for keep-alive; the rest make one per
// transfer.
namespace http {

// One libcurl easy handle. libcurl's global state is set up once, before the
// first handle of the process, whichever thread asks first.
class CurlHandle
{
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle &) = delete;
    CurlHandle &operator=(const CurlHandle &) = delete;

    // Null when libcurl could not make a handle.
    CURL *get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    CURL *m_handle = nullptr;
};

// Where a transfer's body goes: into body(), or piece by piece to a
// consumer. A body larger than maxBytes (0: no limit), whether announced
// by the server or received, stops the transfer, as does a consumer that
// returns false.
class BodyReceiver
{
public:
    using Consumer = std::function<bool(const char *data, std::size_t size)>;
    explicit BodyReceiver(qint64 maxBytes = 0, Consumer consumer = {});

    // Sets the body callback and the size limit on the handle; the receiver
    // must outlive the transfer.
    void attachTo(CURL *handle);

    QByteArray &body() { return m_body; }
    qint64 received() const { return m_received; }
    // True when the transfer stopped for one of the receiver's reasons.
    bool overLimit() const { return m_overLimit; }
    bool consumerFailed() const { return m_consumerFailed; }

private:
    static std::size_t write(char *data, std::size_t size, std::size_t count, void *user);

    qint64 m_maxBytes;
    Consumer m_consumer;
    QByteArray m_body;
    qint64 m_received = 0;
    bool m_overLimit = false;
    bool m_consumerFailed = false;
};

// received and total bytes (total 0 while unknown); false stops the transfer.
using Progress = std::function<bool(qint64 received, qint64 total)>;

struct GetOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 0;   // 0: no limit on the whole transfer
    // libcurl has no read time-out of its own: a transfer that moves less
    // than a byte a second for this long fails.
    long stallTimeoutSec = 30;
    long maxRedirects = 0;   // 0: a redirect is the answer
    const char *userAgent = nullptr;
};

struct GetResult {
    CURLcode code = CURLE_FAILED_INIT;   // CURLE_FAILED_INIT also when no handle could be made
    long status = 0;                     // the final HTTP status, 0 without an answer
    QString errorText;                   // libcurl's own words on a failure, "" on success
};

// One blocking GET over http or https; other schemes, also as a redirect's
// target, are refused. A status of 400 or more ends the transfer before the
// body (CURLE_HTTP_RETURNED_ERROR). Safe on any thread; the callbacks run on
// the calling one.
GetResult Get(const QString &url, const GetOptions &options, BodyReceiver &body, const Progress &progress = {});

// libcurl's text for a result code.
QString ErrorText(CURLcode code);

} // namespace http
