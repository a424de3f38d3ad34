#pragma once

#include "HttpGet.h"
#include "UpgradeInfo.h"

#include <QString>

namespace upgrade {

// Asks the upgrade host whether a newer client exists: fetches the info file
// and compares its version number with ours (numbers, not texts: 10 is newer
// than 9). It does not check the signature; that is PackageVerifier's part,
// before anything is downloaded.
class UpgradeChecker
{
public:
    struct Result {
        bool updateAvailable = false;
        UpgradeInfo info;
    };

    static HttpLimits DefaultLimits();

    // infoUrl "" means no upgrade host is configured.
    UpgradeChecker(QString infoUrl, int currentVersion, HttpLimits limits = DefaultLimits());

    // Blocks until the host answered or a time-out struck. Throws
    // UpgradeError: NoHost, NoInfoFile (the host has none), Unreachable,
    // TransferFailed, BadInfoFile, UnsupportedPackage; Cancelled when
    // progress answered false.
    Result check(const ProgressCallback &progress = {}) const;

private:
    QString m_infoUrl;
    int m_currentVersion;
    HttpLimits m_limits;
};

} // namespace upgrade
