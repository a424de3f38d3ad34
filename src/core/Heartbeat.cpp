/*
 * Tests whether the server link is alive and rebuilds it. Heartbeat() sorts the outcome of one
 * echo call into alive, lost or other; after a loss, Reconnect() connects first and only then
 * reopens the account set.
 */
#include "Heartbeat.h"

#include "ConnectServer.h"
#include "DataFetch.h"
#include "SessionState.h"
#include "ServerProxy.h"

#include <QStringList>
#include <exception>

bool IsLinkLost(const QString &errorText)
{
    static const QStringList lost{
        QStringLiteral("Connection Closed Gracefully."), QStringLiteral("Socket Error # 10053"),
        QStringLiteral("Socket Error # 10054"),          QStringLiteral("Socket Error # 10049"),
        QStringLiteral("Socket Error # 10061"),
    };
    for (const QString &text : lost) {
        // This is a substring match, so the text may stand inside a longer message.
        if (errorText.contains(text))
            return true;
    }
    return false;
}

HeartbeatResult Heartbeat()
{
    const rpc::Result<QString> echo = Server().EchoString(QString());
    // Only the success of the call counts; the echoed text is not compared.
    if (echo)
        return HeartbeatResult::Alive;
    if (echo.error().kind() == rpc::RpcError::Kind::NotConnected || IsLinkLost(echo.message()))
        return HeartbeatResult::Lost;
    return HeartbeatResult::OtherError;
}

ReconnectResult Reconnect(rpc::Connection &connection)
{
    const ConnectResult connected = ConnectServer(connection);
    if (!connected.ok)
        return {ReconnectResult::Step::ConnectFailed, connected.message};
    if (!Server().XT_LoginAccout(Session().AccountSetId))
        return {ReconnectResult::Step::AccountSetFailed, QString()};
    return {};
}
