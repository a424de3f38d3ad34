#include "HttpGet.h"

#include "UpgradeError.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace upgrade {

namespace {

struct Transfer {
    const HttpLimits *limits = nullptr;
    const BodySink *sink = nullptr;
    const ProgressCallback *progress = nullptr;
    qint64 received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
};

std::size_t OnWrite(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const std::size_t bytes = size * count;
    if (t->limits->maxBytes > 0 && t->received + qint64(bytes) > t->limits->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (!(*t->sink)(data, bytes)) {
        t->sinkFailed = true;
        return 0;
    }
    t->received += qint64(bytes);
    return bytes;
}

int OnProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->progress && *t->progress && !(*t->progress)(qint64(now), qint64(total)))
        return 1;
    return 0;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

} // namespace

long HttpGet(const QString &url, const HttpLimits &limits, const BodySink &sink, const ProgressCallback &progress)
{
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw UpgradeError(UpgradeError::Kind::TransferFailed, QStringLiteral("无法初始化网络传输。"));

    Transfer transfer{&limits, &sink, &progress};
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "lanli-client-upgrade");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallTimeoutSec);
    if (limits.maxBytes > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));

    switch (result) {
    case CURLE_OK:
    case CURLE_HTTP_RETURNED_ERROR:
        return status;
    case CURLE_FILESIZE_EXCEEDED:
        transfer.tooLarge = true;
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        throw UpgradeError(UpgradeError::Kind::Cancelled, QStringLiteral("下载已取消。"));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        throw UpgradeError(UpgradeError::Kind::Unreachable, QStringLiteral("无法连接升级服务器：%1").arg(detail));
    default:
        break;
    }
    if (transfer.tooLarge)
        throw UpgradeError(UpgradeError::Kind::TooLarge, QStringLiteral("下载的文件超过了允许的大小，已停止下载。"));
    if (transfer.sinkFailed)
        throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("下载的文件无法保存。"));
    throw UpgradeError(UpgradeError::Kind::TransferFailed, QStringLiteral("下载失败：%1").arg(detail));
}

} // namespace upgrade
