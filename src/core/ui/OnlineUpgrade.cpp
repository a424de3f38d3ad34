/*
 * Joins the updater's parts into three steps that share one configuration: check finds an offer,
 * fetch turns it into a verified package, and start passes that package to the runner. Nothing is
 * caught here, so a step that fails throws to its caller and yields no value to continue with.
 */
#include "OnlineUpgrade.h"

#include "core/SharedResources.h"
#include "platform/system/ClientSettings.h"
#include "platform/upgrade/PackageDownloader.h"

#include <QDir>

UpgradeConfig UpgradeConfig::FromDataModule(const SharedResources &module)
{
    UpgradeConfig config;
    config.infoUrl = module.AutoUpgrader1.infoFileUrl();
    config.packageUrl = module.AutoUpgrader1.setupUrl();
    config.currentVersion = module.AutoUpgrader1.VersionNumber.toInt();
    const QDir appDir(module.appDir());
    config.dataFolder = appDir.path();
    // Only the path is composed: an application folder C:/App gives C:/App/upgrade.
    config.downloadFolder = appDir.filePath(QStringLiteral("upgrade"));
    return config;
}

OnlineUpgrade::OnlineUpgrade(UpgradeConfig config, upgrade::PackageRunner::ProcessStarter starter)
    : m_config(std::move(config)), m_runner(std::move(starter))
{
}

upgrade::UpgradeChecker::Result OnlineUpgrade::check(const upgrade::ProgressCallback &keepGoing) const
{
    const upgrade::UpgradeChecker checker(m_config.infoUrl, m_config.currentVersion);
    upgrade::UpgradeChecker::Result result = checker.check(keepGoing);
    // Without an offer the configuration is not read, so a missing key cannot spoil the answer
    // that no update exists.
    if (result.updateAvailable)
        upgrade::PackageVerifier::FromConfig(sys::ClientSettings(m_config.dataFolder)).verifyInfo(result.info);
    return result;
}

upgrade::VerifiedPackage OnlineUpgrade::fetch(const upgrade::UpgradeInfo &info,
                                              const upgrade::ProgressCallback &progress) const
{
    // The key is read again: it is the one thing the download is checked against.
    const auto verifier = upgrade::PackageVerifier::FromConfig(sys::ClientSettings(m_config.dataFolder));
    // The info is verified before the transfer, so a refused one costs no download; the downloaded
    // package is then checked against that same info.
    verifier.verifyInfo(info);
    const upgrade::PackageDownloader downloader(m_config.packageUrl, m_config.downloadFolder);
    return verifier.verifyPackage(info, downloader.download(info, progress));
}

void OnlineUpgrade::start(const upgrade::VerifiedPackage &package) const { m_runner.start(package); }

QString UpgradeQuestion(const upgrade::UpgradeInfo &info)
{
    // The size is rounded up to whole KB: 1025 bytes show as 2, 1024 as 1.
    return QStringLiteral("发现新版本 %1（升级包 %2，%3 KB），是否现在升级？")
        .arg(info.version)
        .arg(info.package)
        .arg((info.size + 1023) / 1024);
}

QString NoUpdateText() { return QStringLiteral("当前已是最新版本，没有可用的更新。"); }

QString InstallerStartedText()
{
    return QStringLiteral("升级包已通过校验，安装程序已启动。客户端现在退出，请在安装完成后重新启动。");
}
