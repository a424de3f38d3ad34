#pragma once

#include <QString>
#include <stdexcept>

namespace rpc {

// Every failed call raises this. The message is the one the rest of the client
// looks for: the Winsock-style texts of a lost link, or the server's own text.
class RpcError : public std::runtime_error
{
public:
    enum class Kind {
        ConnectionRefused,
        ConnectionReset,
        ConnectionAborted,
        AddressNotAvailable,
        ClosedGracefully,   // peer closed without a reply, or the session is gone
        HostNotFound,
        Timeout,
        Server,             // the method raised on the server
        Protocol,           // a reply we cannot read
        NotConnected,       // no connection was ever opened for the call
    };

    RpcError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    bool linkLost() const { return m_kind != Kind::Server && m_kind != Kind::Protocol; }

    static RpcError fromKind(Kind kind);   // the fixed text of a transport failure

private:
    Kind m_kind;
    QString m_message;
};

} // namespace rpc
