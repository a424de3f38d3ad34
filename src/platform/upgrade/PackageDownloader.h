#pragma once

#include "HttpGet.h"
#include "UpgradeInfo.h"

#include <QString>

namespace upgrade {

// Fetches the package the info file announces into a folder of the
// operator's own (created readable by the owner only). Never more bytes are
// accepted than the info file announced; a short or broken download leaves
// no file behind.
class PackageDownloader
{
public:
    static HttpLimits DefaultLimits();

    PackageDownloader(QString packageUrl, QString folder, HttpLimits limits = DefaultLimits());

    // Blocks; progress runs on the calling thread and may stop the download
    // by answering false. Returns the path of the stored file. Throws
    // UpgradeError: NoHost, Unreachable, TransferFailed, TooLarge,
    // SizeMismatch, Cancelled, FileError.
    QString download(const UpgradeInfo &info, const ProgressCallback &progress = {}) const;

private:
    QString m_packageUrl;
    QString m_folder;
    HttpLimits m_limits;
};

} // namespace upgrade
