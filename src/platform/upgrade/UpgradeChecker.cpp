/*
 * Fetches the info file into memory, sorts the HTTP status into error kinds, and only then parses
 * the body and compares versions. The result carries the parsed info with its signature still
 * unverified.
 */
#include "UpgradeChecker.h"

#include "UpgradeError.h"

namespace upgrade {

HttpLimits UpgradeChecker::DefaultLimits()
{
    HttpLimits limits;
    limits.connectTimeoutMs = 10000;
    limits.totalTimeoutMs = 30000;
    limits.stallTimeoutSec = 15;
    // The same bound that ParseUpgradeInfo enforces on the text.
    limits.maxBytes = kMaxInfoFileSize;
    return limits;
}

UpgradeChecker::UpgradeChecker(QString infoUrl, int currentVersion, HttpLimits limits)
    : m_infoUrl(std::move(infoUrl)), m_currentVersion(currentVersion), m_limits(limits)
{
}

UpgradeChecker::Result UpgradeChecker::check(const ProgressCallback &progress) const
{
    if (m_infoUrl.isEmpty())
        throw UpgradeError(UpgradeError::Kind::NoHost,
                           QStringLiteral("没有设置升级服务器地址（config.ini 的 [Upgrade] Host）。"));
    QByteArray body;
    const long status = HttpGet(m_infoUrl, m_limits, [&body](const char *data, std::size_t size) {
        body.append(data, qsizetype(size));
        return true;
    }, progress);
    // The status is judged before parsing, so that a server's error page is not reported as a
    // malformed info file.
    if (status == 404 || status == 410)
        throw UpgradeError(UpgradeError::Kind::NoInfoFile, QStringLiteral("升级服务器上没有找到升级信息文件。"));
    if (status != 200)
        throw UpgradeError(UpgradeError::Kind::TransferFailed,
                           QStringLiteral("升级服务器拒绝了升级信息文件的请求（HTTP %1）。").arg(status));

    Result result;
    result.info = ParseUpgradeInfo(body);
    // Strictly greater: with version 6 installed, an offered 6 or 5 is no update, 7 is.
    result.updateAvailable = result.info.version > m_currentVersion;
    return result;
}

} // namespace upgrade
