/*
 * Downloads an upgrade package into a private folder and keeps it only when its length matches the
 * announced one. The body streams from HttpGet into a QSaveFile, which writes to a temporary file
 * until commit(). Every error leaves by exception before the commit, and the destructor then
 * discards the partial data.
 */
#include "PackageDownloader.h"

#include "UpgradeError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace upgrade {

HttpLimits PackageDownloader::DefaultLimits()
{
    HttpLimits limits;
    limits.connectTimeoutMs = 10000;
    // No limit on the whole transfer, so a large package on a slow line can finish; the stall
    // limit ends a dead one.
    limits.totalTimeoutMs = 0;
    limits.stallTimeoutSec = 30;
    return limits;
}

PackageDownloader::PackageDownloader(QString packageUrl, QString folder, HttpLimits limits)
    : m_packageUrl(std::move(packageUrl)), m_folder(std::move(folder)), m_limits(limits)
{
}

QString PackageDownloader::download(const UpgradeInfo &info, const ProgressCallback &progress) const
{
    if (m_packageUrl.isEmpty())
        throw UpgradeError(UpgradeError::Kind::NoHost,
                           QStringLiteral("没有设置升级服务器地址（config.ini 的 [Upgrade] Host）。"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // mkpath also succeeds for an existing folder, whose permissions are then narrowed as well.
    // The owner needs the execute bit to enter the folder.
    if (!QDir().mkpath(m_folder)
        || !QFile::setPermissions(m_folder, ownerOnly | QFileDevice::ExeOwner))
        throw UpgradeError(UpgradeError::Kind::FileError,
                           QStringLiteral("无法建立升级包的下载文件夹 %1。").arg(m_folder));

    const QString path = QDir(m_folder).filePath(info.package);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("无法写入升级包 %1。").arg(path));

    HttpLimits limits = m_limits;
    // The announced size replaces any maxBytes passed to the constructor.
    limits.maxBytes = info.size;
    qint64 written = 0;
    const long status = HttpGet(
        m_packageUrl, limits,
        [&](const char *data, std::size_t size) {
            // Answering false on a short write stops the transfer, and HttpGet reports it as
            // FileError.
            if (file.write(data, qint64(size)) != qint64(size))
                return false;
            written += qint64(size);
            return true;
        },
        [&](qint64 received, qint64) { return !progress || progress(received, info.size); });
    if (status == 404 || status == 410)
        throw UpgradeError(UpgradeError::Kind::TransferFailed, QStringLiteral("升级服务器上没有找到升级包。"));
    // Other success codes are refused too, since a 204 or 206 does not carry the whole package.
    if (status != 200)
        throw UpgradeError(UpgradeError::Kind::TransferFailed,
                           QStringLiteral("升级服务器拒绝了升级包的请求（HTTP %1）。").arg(status));
    // The size limit stops a body that is too long; this catches one that ended early, such as 900
    // of 1000 bytes.
    if (written != info.size)
        throw UpgradeError(UpgradeError::Kind::SizeMismatch,
                           QStringLiteral("升级包不完整：应有 %1 字节，只收到 %2 字节。").arg(info.size).arg(written));
    if (!file.commit())
        throw UpgradeError(UpgradeError::Kind::FileError, QStringLiteral("无法保存升级包 %1。").arg(path));
    return path;
}

} // namespace upgrade
