/*
 * Takes the client from launch to the point where login, upgrade or exit is decided. Run prepares
 * the data folder, creates the data module on it, loads the local settings, connects and passes on
 * to AfterConnect, which turns the build comparison into an Outcome; exitCode maps that to the
 * process's exit code. Run does not call InitSessionState, so resetting the session is left to its
 * caller.
 */
#include "Startup.h"

#include "ConnectServer.h"
#include "LocalSettings.h"
#include "SessionState.h"
#include "SharedResources.h"
#include "platform/localdb/LocalDb.h"
#include "platform/system/AppPaths.h"
#include "platform/system/NewGuid.h"

#include <QDir>

namespace startup {

QString ApplicationTitle()
{
    return QStringLiteral("澜栎客户端26.0");
}

void InitSessionState(SessionState &session)
{
    session.ClientBuild = 2017101601;
    session.Connected = false;
    session.LoggedIn = false;
    session.LoginOverMain = false;
    session.SrvConfigOverMain = false;
    session.ParsedNumber = 0;
}

QString PrepareDataFolder()
{
    const QString appDir = sys::AppDir();
    const QString installDir = sys::InstallDir();
    sys::CopyMissingInstallFiles(installDir, appDir);
    localdb::CreateMissingDatabases(QDir(installDir).filePath(QString::fromLatin1(sys::kSeedFolder)), appDir);
    return appDir;
}

// Builds are compared as plain integers, so client 2017101601 against server 2017101602 gives
// ClientOlder.
BuildComparison CompareBuilds(int clientBuild, int serverBuild)
{
    if (clientBuild == serverBuild)
        return BuildComparison::Equal;
    return clientBuild < serverBuild ? BuildComparison::ClientOlder : BuildComparison::ClientNewer;
}

int Outcome::exitCode() const
{
    switch (step) {
    case Step::LoginNext:
        return kExitOk;
    case Step::UpgradeNext:
        return kExitUpgradeNeeded;
    case Step::ClientNewer:
        return kExitClientNewer;
    // Leaves the switch for the final return, so a value outside the listed steps also counts as
    // not connected, never as success.
    case Step::NotConnected:
        break;
    }
    return kExitNotConnected;
}

QString ClientNewerMessage()
{
    return QStringLiteral("您当前使用的客户端版本高于服务器版本，请使用在线升级或下载安装最新的服务器版本！");
}

Outcome Run(SessionState &session)
{
    session.SessionId = sys::NewGuid();
    session.AppDir = PrepareDataFolder();

    // Needs the databases already in place, because the module opens them in its constructor.
    SharedResources &dm = createSharedResources(session.AppDir);
    ReadServerSettings(dm.ConfigQuery2, session);
    session.RememberedPassword = ReadRememberedPassword(dm.ConfigQuery2);

    const ConnectResult connected = ConnectServer(dm.ShareConn);
    // Stops before the comparison: with ServerBuild still 0 the client would look newer and the
    // connection error would be lost.
    if (!connected.ok)
        return {Outcome::Step::NotConnected, connected.message};
    return AfterConnect(session);
}

Outcome AfterConnect(const SessionState &session)
{
    switch (CompareBuilds(session.ClientBuild, session.ServerBuild)) {
    case BuildComparison::Equal:
        return {Outcome::Step::LoginNext, QString()};
    case BuildComparison::ClientOlder:
        return {Outcome::Step::UpgradeNext,
                QStringLiteral("服务器版本（%1）高于当前客户端版本（%2），需要升级客户端。")
                    .arg(session.ServerBuild)
                    .arg(session.ClientBuild)};
    case BuildComparison::ClientNewer:
        break;
    }
    return {Outcome::Step::ClientNewer, ClientNewerMessage()};
}

} // namespace startup
