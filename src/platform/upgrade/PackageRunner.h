#pragma once

#include "PackageVerifier.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace upgrade {

// A program and its arguments; started directly, never through a shell.
struct InstallerCommand {
    QString program;
    QStringList arguments;
};

// Starts a verified package: a Debian package goes to the system's package
// installer (the package path is appended to its arguments), a script is
// made executable for the owner and started itself. Call start() only after
// the operator agreed to the upgrade.
class PackageRunner
{
public:
    // Starts a detached process; false when it could not be started.
    using ProcessStarter = std::function<bool(const InstallerCommand &command)>;

    // pkexec apt-get install --yes --no-remove: the operator authenticates
    // to the system, and apt stops rather than remove anything to make room.
    static InstallerCommand DefaultDebianInstaller();

    // Without a starter, QProcess::startDetached is used.
    explicit PackageRunner(ProcessStarter starter = {});

    void setDebianInstaller(InstallerCommand command);

    // The command start() would run.
    InstallerCommand commandFor(const VerifiedPackage &package) const;

    // Throws UpgradeError StartFailed.
    void start(const VerifiedPackage &package) const;

private:
    ProcessStarter m_starter;
    InstallerCommand m_debianInstaller;
};

} // namespace upgrade
