/*
 * Runs one download through the shared curl layer and turns its outcome into either an HTTP status
 * or an UpgradeError. The limits become curl options, while the body passes through a receiver
 * that holds the size limit and the caller's sink. A returned status is not a success in itself:
 * the caller must check it.
 */
#include "HttpGet.h"

#include "UpgradeError.h"

#include "platform/http/Curl.h"

namespace upgrade {

long HttpGet(const QString &url, const HttpLimits &limits, const BodySink &sink, const ProgressCallback &progress)
{
    http::GetOptions options;
    options.connectTimeoutMs = limits.connectTimeoutMs;
    options.totalTimeoutMs = limits.totalTimeoutMs;
    options.stallTimeoutSec = limits.stallTimeoutSec;
    options.maxRedirects = 5;
    options.userAgent = "lanli-client-upgrade";
    http::BodyReceiver body(limits.maxBytes, sink);
    const http::GetResult result = http::Get(url, options, body, progress);
    const QString &detail = result.errorText;

    switch (result.code) {
    case CURLE_OK:
    // An HTTP error still counts as an answer from the server, so its status is returned and the
    // caller can word a 404 in its own way.
    case CURLE_HTTP_RETURNED_ERROR:
        return result.status;
    case CURLE_FAILED_INIT:
        throw UpgradeError(UpgradeError::Kind::TransferFailed, QStringLiteral("无法初始化网络传输。"));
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
    // The curl code alone does not tell an oversized body from a sink that failed, so the receiver
    // is asked. These checks must precede the general failure below, which would hide the reason.
    if (body.overLimit() || result.code == CURLE_FILESIZE_EXCEEDED)
        throw UpgradeError(UpgradeError::Kind::TooLarge, QStringLiteral("下载的文件超过了允许的大小，已停止下载。"));
    if (body.consumerFailed())
        throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("下载的文件无法保存。"));
    throw UpgradeError(UpgradeError::Kind::TransferFailed, QStringLiteral("下载失败：%1").arg(detail));
}

} // namespace upgrade
