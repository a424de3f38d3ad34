/*
 * Runs a blocking HTTP GET on a libcurl easy handle and steers the reply through callbacks. Get
 * sets up a fresh handle, lets the BodyReceiver hook itself in and then performs the transfer.
 * Meanwhile libcurl calls write with the pieces of the body and, when a progress function was
 * given, OnProgress. Either can end the transfer by its return value, which the caller then sees
 * as a libcurl error code in GetResult.
 */
#include "Curl.h"

#include <mutex>

namespace http {

CurlHandle::CurlHandle()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_handle = curl_easy_init();
    // Time-outs must never raise SIGALRM in a program with worker threads.
    if (m_handle)
        curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
}

CurlHandle::~CurlHandle()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

BodyReceiver::BodyReceiver(qint64 maxBytes, Consumer consumer) : m_maxBytes(maxBytes), m_consumer(std::move(consumer))
{}

void BodyReceiver::attachTo(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BodyReceiver::write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    // A body announced larger than the limit is refused before it comes.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxBytes > 0 ? m_maxBytes : 0));
}

// libcurl takes a return value other than the number of bytes offered as a write error and ends
// the transfer. The limit is tested before the piece is used, so a refused piece is neither stored
// nor counted: with a limit of 100 and 90 received, 10 more pass and 11 are refused.
std::size_t BodyReceiver::write(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *self = static_cast<BodyReceiver *>(user);
    const std::size_t bytes = size * count;
    if (self->m_maxBytes > 0 && self->m_received + qint64(bytes) > self->m_maxBytes) {
        self->m_overLimit = true;
        return 0;   // ends the transfer
    }
    if (self->m_consumer) {
        if (!self->m_consumer(data, bytes)) {
            self->m_consumerFailed = true;
            return 0;
        }
    } else {
        self->m_body.append(data, qsizetype(bytes));
    }
    self->m_received += qint64(bytes);
    return bytes;
}

namespace {

int OnProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    const auto *progress = static_cast<const Progress *>(user);
    return (*progress)(qint64(now), qint64(total)) ? 0 : 1;
}

} // namespace

GetResult Get(const QString &url, const GetOptions &options, BodyReceiver &body, const Progress &progress)
{
    GetResult result;
    CurlHandle curl;
    if (!curl) {
        result.errorText = ErrorText(CURLE_FAILED_INIT);
        return result;
    }
    CURL *c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without these options libcurl keeps its default of not following, so a 302 comes back as the
    // result.
    if (options.maxRedirects > 0) {
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    }
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    if (options.userAgent)
        curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSec);
    body.attachTo(c);
    if (progress) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        // Only the address of progress is handed over; it stays valid because curl_easy_perform
        // returns before Get does.
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    result.code = curl_easy_perform(c);
    // Read on failure too, so a 404 leaves its status here beside CURLE_HTTP_RETURNED_ERROR.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    if (result.code != CURLE_OK)
        result.errorText = errorText[0] ? QString::fromUtf8(errorText) : ErrorText(result.code);
    return result;
}

QString ErrorText(CURLcode code)
{
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace http
