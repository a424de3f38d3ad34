/*
 * Opens the connection to the server and records in Session() what the server says about itself.
 * ConnectServer sets the parameters, opens, puts a new proxy on the connection and only then asks
 * for the state through that proxy. ServerHostName chooses the address by ConType; its web route
 * builds a lookup URL, fetches it and cuts the address out of the answer. The message functions
 * keep the operator's texts in one place.
 */
#include "ConnectServer.h"

#include "BuildInfo.h"
#include "DataFetch.h"
#include "ServerProxy.h"
#include "SessionState.h"
#include "platform/rpc/Connection.h"
#include "platform/rpc/RpcError.h"
#include "platform/system/ClientSettings.h"
#include "platform/system/Network.h"

#include <QJsonArray>

namespace {

// XT_CheckSrvState answers decimal texts; anything else is not a state we
// may act on, so it counts as a failed connection rather than as "0".
int stateElement(const QJsonArray &reply, int index)
{
    // toString() gives "" for a JSON value that is not a string, so a bare number or a missing
    // element fails the conversion just as unreadable text does.
    bool ok = false;
    const int value = reply.at(index).toString().trimmed().toInt(&ok);
    if (!ok)
        throw rpc::RpcError(rpc::RpcError::Kind::Protocol,
                            QStringLiteral("XT_CheckSrvState element %1 is not a number.").arg(index));
    return value;
}

} // namespace

QString ServerNotStartedMessage() { return QStringLiteral("服务器还未开启服务，请先开启！"); }

QString VerifyCodeRefusedMessage() { return QStringLiteral("您填写的验证码不正确，请重新输入！"); }

QString ConnectFailedMessage()
{
    return QStringLiteral("连接服务器失败！\r\n\r\n可能原因：\r\n\r\n1、服务器程序未运行或已停止服务；\r\n\r\n"
                          "2、IP/域名不正确；\r\n\r\n3、验证码不正确。\r\n\r\n建议：请检查是否正确配置！");
}

QString ServerHostName()
{
    const SessionState &s = Session();
    switch (s.ConType) {
    case 1:
        return sys::ResolveHost(s.ServerIP);
    case 2:
        return WanIpLookup();
    default:
        return s.ServerIP;
    }
}

ConnectResult ConnectServer(rpc::Connection &connection)
{
    SessionState &s = Session();
    try {
        // The old connection is closed and the parameters are set before open(). The host lookup
        // also runs inside the try block, so an RpcError from it ends like a failed open.
        connection.close();
        connection.clear();
        connection.setParam(QStringLiteral("User_Name"), s.SessionId);
        connection.setParam(QStringLiteral("PassWord"), QStringLiteral("PC[") + ClientDescription() + QLatin1Char(']'));
        connection.setParam(QStringLiteral("HostName"), ServerHostName());
        connection.setParam(QStringLiteral("Port"), QString::number(s.Port));
        connection.open();

    } catch (const rpc::RpcError &) {
        s.Connected = false;
        return {false, ConnectFailedMessage()};
    }
    // Reached only after a successful open; a failed one leaves the previous proxy in the session.
    // The proxy gets a plain pointer, so the caller's connection must live as long as the proxy
    // uses it.
    s.Proxy = std::make_unique<ServerProxy>(&connection);

    // Whatever went wrong, the operator reads the one connect failure text.
    const rpc::Result<QJsonArray> reply = s.Proxy->XT_CheckSrvState(s.VerifyCode);
    // The three elements read below must exist, and the failure test comes first because a failed
    // reply has no array to measure.
    if (!reply || reply->size() < 3) {
        s.Connected = false;
        return {false, ConnectFailedMessage()};
    }
    // All three values are stored before any is judged, so the session holds them even when the
    // attempt is then refused.
    s.ServerRunning = stateElement(*reply, 0);
    s.VerifyCodeAccepted = stateElement(*reply, 1);
    s.ServerBuild = stateElement(*reply, 2);

    // A stopped service is reported ahead of a refused code when both values are 0.
    if (s.ServerRunning == 0)
        return {false, ServerNotStartedMessage()};
    if (s.VerifyCodeAccepted == 0)
        return {false, VerifyCodeRefusedMessage()};
    s.Connected = true;
    return {true, QString()};
}

QString ClientDescription()
{
    // One arg() call with all four texts replaces them in a single pass, so a "%1" inside a
    // computer name stays as it is.
    return QStringLiteral("<%1> <%2> <%3(Build%4)>")
        .arg(sys::ComputerName(), sys::OperatingSystemText(), FileVersion(), QString::number(Session().ClientBuild));
}

QString FileVersion()
{
    // The build is padded with zeros to four digits: 1, 2, 3 and 45 give "1.2.3.0045".
    return QStringLiteral("%1.%2.%3.%4")
        .arg(buildinfo::kVersionMajor)
        .arg(buildinfo::kVersionMinor)
        .arg(buildinfo::kVersionRelease)
        .arg(buildinfo::kVersionBuild, 4, 10, QLatin1Char('0'));
}

QString WanIpLookupUrl(const QString &serviceHost, const QString &accountName)
{
    const QString host = serviceHost.trimmed();
    if (host.isEmpty())
        return QString();
    // The scheme is added here, so the setting holds the bare host. Only the account name is
    // encoded.
    return QStringLiteral("http://") + host + QStringLiteral("/api/getwanip.php?") +
           QStringLiteral("type=3&softid=26&version=26.0&") + QStringLiteral("accountname=") +
           sys::UrlPathEncode(accountName) + QLatin1Char('&');
}

QString WanIpFromAnswer(const QString &answer)
{
    const qsizetype at = answer.indexOf(QLatin1String("ip:"));
    if (at < 0)
        return QString();
    // Skips the three characters of "ip:" and returns all that follows, unchanged.
    return answer.mid(at + 3);
}

QString WanIpLookup()
{
    const SessionState &s = Session();
    const QString url = WanIpLookupUrl(sys::ClientSettings(s.AppDir).wanIpHost(), s.ServerIP);
    // Without a configured host no web request is made.
    if (url.isEmpty())
        return QString();
    return WanIpFromAnswer(sys::HttpGetText(url));
}
