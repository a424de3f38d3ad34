/*
 * Builds the command that installs a verified package and starts it. A script package is run
 * directly, while any other kind is handed to the configured Debian installer. The start goes
 * through a replaceable function, and failures to prepare or launch the command become
 * UpgradeError.
 */
#include "PackageRunner.h"

#include "UpgradeError.h"

#include <QFile>
#include <QProcess>

namespace upgrade {

InstallerCommand PackageRunner::DefaultDebianInstaller()
{
    // pkexec obtains the administrator rights; --yes answers the prompts, and --no-remove makes
    // apt-get stop if the install would remove packages.
    return {QStringLiteral("pkexec"),
            {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("--yes"),
             QStringLiteral("--no-remove")}};
}

PackageRunner::PackageRunner(ProcessStarter starter)
    : m_starter(std::move(starter)), m_debianInstaller(DefaultDebianInstaller())
{
    if (!m_starter)
        m_starter = [](const InstallerCommand &command) {
            // A detached process lives on when the client exits.
            return QProcess::startDetached(command.program, command.arguments);
        };
}

void PackageRunner::setDebianInstaller(InstallerCommand command) { m_debianInstaller = std::move(command); }

InstallerCommand PackageRunner::commandFor(const VerifiedPackage &package) const
{
    if (package.info().packageKind() == UpgradeInfo::PackageKind::Script)
        return {package.path(), {}};
    // Works on a copy, so the path is not added to the stored installer's arguments at each call.
    InstallerCommand command = m_debianInstaller;
    // apt-get takes a local file only as a path, never as a bare name.
    command.arguments << package.path();
    return command;
}

void PackageRunner::start(const VerifiedPackage &package) const
{
    const InstallerCommand command = commandFor(package);
    if (command.program.isEmpty())
        throw UpgradeError(UpgradeError::Kind::StartFailed, QStringLiteral("没有设置安装程序，无法安装升级包。"));
    // PackageDownloader stores files without the execute bit, so a script needs it before it can
    // start. A Debian package is only read by the installer.
    if (package.info().packageKind() == UpgradeInfo::PackageKind::Script
        && !QFile::setPermissions(package.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw UpgradeError(UpgradeError::Kind::StartFailed,
                           QStringLiteral("无法运行升级程序 %1。").arg(package.path()));
    // Success means that the process was launched, not that the installation finished or worked.
    if (!m_starter(command))
        throw UpgradeError(UpgradeError::Kind::StartFailed,
                           QStringLiteral("无法启动安装程序 %1。").arg(command.program));
}

} // namespace upgrade
