#pragma once

#include <QString>

namespace rpc {
class Connection;
}

// What a connection attempt came to. The message is for the window that
// started it (shown with ShowInfo); it is "" when the attempt succeeded.
struct ConnectResult {
    bool ok = false;
    QString message;
};

// (Re)opens the connection with the address of Session(), makes a new proxy
// on it (releasing the previous one) and asks the server for its state with
// the verification code. Sets Session().Proxy, ServerRunning,
// VerifyCodeAccepted, ServerBuild and Connected. Connected becomes true on
// success and false after a failed open; a server that has not started its
// service or refuses the verification code leaves it as it was.
ConnectResult ConnectServer(rpc::Connection &connection);

// The texts of a failed attempt.
QString ServerNotStartedMessage();
QString VerifyCodeRefusedMessage();
QString ConnectFailedMessage();

// The host the connection goes to, by Session().ConType: 0 ServerIP as
// typed, 1 ServerIP resolved to an address, 2 looked up through WanIpLookup.
QString ServerHostName();

// "<computer> <operating system> <file version(Build<ClientBuild>)>".
QString ClientDescription();

// The program's file version "major.minor.release.build", the build with at
// least four digits.
QString FileVersion();

// The address registered for the account name in Session().ServerIP with
// the dynamic-address web service, whose host is the setting [Net] WanIpHost
// of AppDir/config.ini. "" when the setting is empty or the service's answer
// holds no "ip:".
QString WanIpLookup();
// The lookup address for an account name, or "" when no host is set.
QString WanIpLookupUrl(const QString &serviceHost, const QString &accountName);
// The host name in a web service answer ("" without "ip:").
QString WanIpFromAnswer(const QString &answer);
