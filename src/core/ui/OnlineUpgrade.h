#pragma once

#include "platform/upgrade/HttpGet.h"
#include "platform/upgrade/PackageRunner.h"
#include "platform/upgrade/PackageVerifier.h"
#include "platform/upgrade/UpgradeChecker.h"

#include <QString>

class SharedResources;

// Where this installation upgrades from and what it trusts.
struct UpgradeConfig {
    QString infoUrl;         // "" while no upgrade host is set
    QString packageUrl;
    int currentVersion = 0;
    QString dataFolder;   // its config.ini holds the publisher key
    QString downloadFolder;

    // The data module's upgrade settings; packages go to AppDir/upgrade,
    // which the main window's clean-up of Tmp never touches.
    static UpgradeConfig FromDataModule(const SharedResources &module);
};

// The client's upgrade steps over the platform updater, for both ways in
// (the manual 在线升级 and the forced runner). Every step blocks and may run
// on a worker thread; none of them shows anything. Failures are
// upgrade::UpgradeError with the text for the operator.
class OnlineUpgrade
{
public:
    explicit OnlineUpgrade(UpgradeConfig config, upgrade::PackageRunner::ProcessStarter starter = {});

    // Asks the host. When it offers a newer version, the publisher key is
    // read and the info file's signature checked right away, so the operator
    // is never asked about a package that would be refused anyway.
    upgrade::UpgradeChecker::Result check(const upgrade::ProgressCallback &keepGoing = {}) const;

    // Downloads the package and verifies it against the signed info.
    upgrade::VerifiedPackage fetch(const upgrade::UpgradeInfo &info,
                                   const upgrade::ProgressCallback &progress = {}) const;

    // Hands a verified package to the installer; only after the operator agreed.
    void start(const upgrade::VerifiedPackage &package) const;

    const UpgradeConfig &config() const { return m_config; }

private:
    UpgradeConfig m_config;
    upgrade::PackageRunner m_runner;
};

// Texts the upgrade windows show.
QString UpgradeQuestion(const upgrade::UpgradeInfo &info);
QString NoUpdateText();
QString InstallerStartedText();
