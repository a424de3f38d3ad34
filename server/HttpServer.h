#pragma once

#include "HttpConnection.h"

#include <memory>
#include <string>

namespace httpconn {

class Handler;

// The HTTP server: a few I/O threads serve every connection (plain http,
// or https with a certificate and its key, PEM files), the method workers
// run the calls. Requests are framed by Boost.Beast's parser, strictly
// (RFC 9112), every request must arrive whole within its time and its size,
// and what one client address may hold at once (connections, bodies,
// replies) is bounded, so that a few peers cannot keep the others out.
class Server
{
public:
    Server(Handler &handler, Timing timing, int workers);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // False when the certificate or its key could not be loaded.
    bool useTls(const std::string &certFile, const std::string &keyFile);
    // Port 0 picks a free one. Returns the bound port, -1 on failure.
    int bind(const std::string &address, int port);
    // Serves until stop() is called (from any thread).
    void run();
    void stop();

    // The I/O threads run() serves on.
    static int ioThreads();

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

}   // namespace httpconn
