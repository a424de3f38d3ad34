#pragma once

#include "Ledger.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace httpconn {

struct ConnectionContext;

// The listening socket and the connection bounds: each accepted connection
// is counted in the ledger and served by a connection of its own; one past
// the server's bound or its address's share is told why (plain HTTP: a 503
// with a text; https: a TLS alert before any handshake, as nothing can be
// said in HTTP before it) and closed, holding nothing but a moment of an I/O
// thread. Out of descriptors, the next connection is refused the same way
// from a descriptor kept for it, and the server goes on.
class Listener
{
public:
    // Accepts on the first I/O context and spreads the connections over all.
    Listener(std::vector<std::unique_ptr<boost::asio::io_context>> &ios, ConnectionContext &context);
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // Port 0 picks a free one. Returns the bound port, -1 on failure.
    int bind(const std::string &address, int port);
    // Starts accepting on the I/O threads.
    void start();
    void close();
    // Gives no more connections to io (no thread runs it).
    void skip(boost::asio::io_context &io);

    // The refusal texts.
    static std::string serverFull();
    static std::string addressFull();

private:
    boost::asio::awaitable<void> acceptLoop();
    void admit(boost::asio::ip::tcp::socket socket);
    void refuse(boost::asio::ip::tcp::socket socket, const std::string &peer, const std::string &kind,
                const std::string &message);
    // Out of descriptors: refuses the next connection from the reserve.
    bool refuseFromReserve();

    boost::asio::io_context &m_io;
    std::vector<boost::asio::io_context *> m_spread;
    size_t m_next = 0;
    ConnectionContext &m_cx;
    boost::asio::ip::tcp::acceptor m_acceptor;
    int m_reserve = -1;
    std::atomic<int> m_refusing{0};
};

}   // namespace httpconn
