#pragma once

#include <QString>

namespace rpc {
class Connection;
}

// The heartbeat and the reconnection of a lost link.

// Whether a call's error text means the link to the server is gone:
// refused, reset, aborted, address not available or closed gracefully (also
// what an expired server session reports). A time-out is not: the server
// may only be slow.
bool IsLinkLost(const QString &errorText);

enum class HeartbeatResult {
    Alive,       // the echo came back
    Lost,        // the link is gone: reconnect
    OtherError,  // anything else: ignored, the timers go on
};

// EchoString("") over Server(); no connection counts as a lost link.
HeartbeatResult Heartbeat();

struct ReconnectResult {
    enum class Step { Done, ConnectFailed, AccountSetFailed };
    Step step = Step::Done;
    QString message;   // ConnectServer's text when the connection failed
    bool ok() const { return step == Step::Done; }
};

// ConnectServer with the same SessionId, so that the server finds this
// client's operator again, then XT_LoginAccout(AccountSetId) to reopen the
// account set on the new link (its reply is not read; only an exception
// fails).
ReconnectResult Reconnect(rpc::Connection &connection);
