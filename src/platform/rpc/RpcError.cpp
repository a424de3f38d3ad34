/*
 * Supplies the fixed message for a failure of the link itself, so code that raises one needs to
 * pass only the kind.
 */
#include "RpcError.h"

namespace rpc {

RpcError RpcError::fromKind(Kind kind)
{
    switch (kind) {
    case Kind::ConnectionRefused:
        return RpcError(kind, QStringLiteral("Socket Error # 10061\r\nConnection refused."));
    case Kind::ConnectionReset:
        return RpcError(kind, QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
    case Kind::ConnectionAborted:
        return RpcError(kind, QStringLiteral("Socket Error # 10053\r\nSoftware caused connection abort."));
    case Kind::AddressNotAvailable:
        return RpcError(kind, QStringLiteral("Socket Error # 10049\r\nCannot assign requested address."));
    case Kind::ClosedGracefully:
        return RpcError(kind, QStringLiteral("Connection Closed Gracefully."));
    case Kind::HostNotFound:
        return RpcError(kind, QStringLiteral("Socket Error # 11001\r\nHost not found."));
    case Kind::Timeout:
        return RpcError(kind, QStringLiteral("Read timed out."));
    case Kind::NotConnected:
        return RpcError(kind, QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened."));
    // These two have no fixed text, so the message comes out empty; executeDataSet, for one,
    // passes its own text to the constructor instead. Without a default label, a compiler can warn
    // about a Kind left out here.
    case Kind::Server:
    case Kind::Protocol:
        break;
    }
    return RpcError(kind, QString());
}

} // namespace rpc
