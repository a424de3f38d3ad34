#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace httpconn {

class Handler;
class Ledger;
class LedgerSeat;
class MethodWorkers;
class RefusalLog;
class TlsContext;

struct Timing {
    std::chrono::seconds keepAlive;   // between requests
    std::chrono::seconds readWrite;   // one silent read or blocked write
};

// What every connection of a server shares.
struct ConnectionContext {
    Handler &handler;
    MethodWorkers &workers;
    Ledger &ledger;
    RefusalLog &log;
    Timing timing;
    TlsContext *tls = nullptr;   // https when set
};

// One client connection, served by a coroutine on the server's I/O threads:
// it waits for a request (at most the keep-alive time), reads its head
// (within its bounds and times, checked byte for byte), asks the handler
// whether it names a call, reads the body as its bytes arrive (held to a
// fair pace), has the call run on a method worker, and writes the reply at
// the reader's pace. It holds no thread while it waits; bytes sent ahead
// (pipelined requests) wait in its buffer for their turn. The connection
// has been counted in the ledger already (its seat); the seat goes with it.
class HttpConnection
{
public:
    // Throws when the connection's work cannot start; seat is still the
    // caller's then, unless the connection took it (and gave it back).
    static void start(boost::asio::ip::tcp::socket socket, std::unique_ptr<LedgerSeat> &seat,
                      ConnectionContext &context);
};

}   // namespace httpconn
