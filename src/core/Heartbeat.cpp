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
        if (errorText.contains(text))
            return true;
    }
    return false;
}

HeartbeatResult Heartbeat()
{
    SessionState &s = Session();
    if (!s.Proxy)
        return HeartbeatResult::Lost;
    try {
        s.Proxy->EchoString(QString()).value();
        return HeartbeatResult::Alive;
    } catch (const std::exception &e) {
        return IsLinkLost(QString::fromUtf8(e.what())) ? HeartbeatResult::Lost : HeartbeatResult::OtherError;
    } catch (...) {
        return HeartbeatResult::OtherError;
    }
}

ReconnectResult Reconnect(rpc::Connection &connection)
{
    const ConnectResult connected = ConnectServer(connection);
    if (!connected.ok)
        return {ReconnectResult::Step::ConnectFailed, connected.message};
    SessionState &s = Session();
    try {
        s.Proxy->XT_LoginAccout(s.AccountSetId).value();
    } catch (...) {
        ClearJsonScratch();
        return {ReconnectResult::Step::AccountSetFailed, QString()};
    }
    ClearJsonScratch();
    return {};
}
