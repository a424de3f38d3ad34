/*
 * Accepts connections on the first I/O context and places each on the next context in turn.
 * acceptLoop passes a socket to admit, which asks the ledger for a place: with one, HttpConnection
 * takes over; without, refuse sends a short answer through a Refusal running on the socket's own
 * context. A shortage of descriptors takes another path, refuseFromReserve, inside the loop
 * itself. bind comes first, then start; close ends the loop. The listener must outlive the loop
 * and the refusals, which use its members.
 */
#include "Listener.h"

#include "HttpConnection.h"
#include "HttpReply.h"
#include "RefusalLog.h"
#include "ServerLimits.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace httpconn {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Refusals being told at once; past it a refused connection is just closed.
constexpr int kMostRefusing = 1024;

std::string addressText(const tcp::endpoint &e)
{
    asio::ip::address a = e.address();
    // An IPv4 client on a dual-stack socket is the same client as on IPv4.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

std::string busyReply(const std::string &message)
{
    Reply r;
    r.refuse(503, message);
    return r.head(false, 11) + r.body;
}

// A fatal TLS alert (internal_error) in a TLS 1.2 record, which every
// client version reads: the server cannot take the connection now.
const std::string kTlsAlert("\x15\x03\x03\x00\x02\x02\x50", 7);

// One refused connection: its answer, then its bytes read and dropped for a
// moment so that the answer is not lost to a reset.
class Refusal : public std::enable_shared_from_this<Refusal>
{
public:
    // The caller has already raised count; once construction succeeds, the destructor is what
    // lowers it.
    Refusal(tcp::socket socket, std::string answer, bool tls, std::atomic<int> &count)
        : m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
        , m_answer(std::move(answer))
        , m_tls(tls)
        , m_count(count)
    {}
    ~Refusal() { --m_count; }
    tcp::socket::executor_type executor() { return m_socket.get_executor(); }

    // self is held by value, so the coroutine and the timer's handler keep the object alive
    // between waits.
    static awaitable<void> run(std::shared_ptr<Refusal> self)
    {
        self->m_timer.expires_after(std::chrono::seconds(1));
        self->m_timer.async_wait([self](error_code e) {
            if (!e) {
                error_code ignored;
                self->m_socket.cancel(ignored);
            }
        });
        char sink[4096];
        error_code ec;
        // Under TLS the alert answers the client's first message.
        if (self->m_tls)
            co_await self->m_socket.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
        if (!ec)
            co_await asio::async_write(self->m_socket, asio::buffer(self->m_answer),
                                       asio::redirect_error(use_awaitable, ec));
        // Ends the answer for the client; then at most 64 reads of up to 4096 bytes, 256 KiB, are
        // dropped, fewer if it closes first.
        self->m_socket.shutdown(tcp::socket::shutdown_send, ec);
        for (int i = 0; i < 64 && !ec; ++i)
            co_await self->m_socket.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
        // Without this the waiting handler would keep the refusal, and its place in the count,
        // until the second is over.
        self->m_timer.cancel();
        self->m_socket.close(ec);
    }

private:
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::string m_answer;
    bool m_tls;
    std::atomic<int> &m_count;
};

}   // namespace

// ios must not be empty, and its contexts must outlive the listener, which keeps bare pointers to
// them.
Listener::Listener(std::vector<std::unique_ptr<asio::io_context>> &ios, ConnectionContext &context)
    : m_io(*ios.front()), m_cx(context), m_acceptor(m_io)
{
    for (auto &io : ios)
        m_spread.push_back(io.get());
    // Held so that one descriptor can be freed when none are left. If the open fails it is -1, and
    // refuseFromReserve tries again.
    m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

Listener::~Listener()
{
    close();
    if (m_reserve >= 0)
        ::close(m_reserve);
}

std::string Listener::serverFull()
{
    return "服务器正忙：同时连接数已达上限（" + std::to_string(ServerLimits::current().connections) +
           "个），请稍后再试！";
}

std::string Listener::addressFull()
{
    return "服务器正忙：来自同一地址的连接已达上限（" + std::to_string(ServerLimits::current().connectionsPerAddress) +
           "个），请稍后再试！";
}

// An empty address means IPv4 on all interfaces. The resolved endpoints are tried in turn, and
// m_acceptor is replaced once one both binds and listens.
int Listener::bind(const std::string &address, int port)
{
    error_code ec;
    tcp::resolver resolver(m_io);
    const auto found = resolver.resolve(address.empty() ? std::string("0.0.0.0") : address, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec)
        return -1;
    for (const auto &entry : found) {
        tcp::acceptor a(m_io);
        a.open(entry.endpoint().protocol(), ec);
        if (ec)
            continue;
        a.set_option(tcp::acceptor::reuse_address(true), ec);
        a.bind(entry.endpoint(), ec);
        if (!ec)
            a.listen(tcp::acceptor::max_listen_connections, ec);
        if (!ec) {
            m_acceptor = std::move(a);
            return m_acceptor.local_endpoint().port();
        }
    }
    return -1;
}

// Needs a bind that succeeded: with the acceptor not open, the loop ends at once.
void Listener::start()
{
    asio::co_spawn(m_io, acceptLoop(), asio::detached);
}

// The last context is kept, as the loop divides by the size of m_spread. That list has no lock, so
// this must not run beside the loop.
void Listener::skip(asio::io_context &io)
{
    if (m_spread.size() > 1)
        std::erase(m_spread, &io);
}

void Listener::close()
{
    error_code ignored;
    m_acceptor.close(ignored);
}

awaitable<void> Listener::acceptLoop()
{
    asio::steady_timer pause(m_io);
    while (m_acceptor.is_open()) {
        error_code ec;
        // Chosen before the wait, so the socket is built on that context; three contexts are taken
        // as 0, 1, 2, 0.
        asio::io_context &to = *m_spread[m_next++ % m_spread.size()];
        tcp::socket socket = co_await m_acceptor.async_accept(to, asio::redirect_error(use_awaitable, ec));
        if (!ec) {
            admit(std::move(socket));
            continue;
        }
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            break;
        const bool outOfFiles =
            ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
        if (outOfFiles && refuseFromReserve())
            continue;
        // Nothing to take the connection with yet: the others go on meanwhile.
        m_cx.log.note("accept failed", "the listener", ec.message());
        // The same error would likely come back at once, and without a wait the loop would spin on
        // it.
        pause.expires_after(std::chrono::milliseconds(50));
        co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
    }
}

void Listener::admit(tcp::socket socket)
{
    error_code ec;
    const tcp::endpoint from = socket.remote_endpoint(ec);
    if (ec)
        return;   // already gone
    const std::string peer = addressText(from);
    switch (m_cx.ledger.open(peer)) {
    case Ledger::Opened::ServerFull:
        refuse(std::move(socket), peer, "503 too many connections", serverFull());
        return;
    case Ledger::Opened::AddressFull:
        refuse(std::move(socket), peer, "503 too many connections of the address", addressFull());
        return;
    case Ledger::Opened::Yes:
        break;
    }
    std::unique_ptr<LedgerSeat> seat;
    try {
        try {
            seat = std::make_unique<LedgerSeat>(m_cx.ledger, peer);
        } catch (...) {
            // No seat exists yet to give the place back, so it is done by hand; after this step
            // the seat's destructor does it.
            m_cx.ledger.close(peer);
            throw;
        }
        HttpConnection::start(std::move(socket), seat, m_cx);
    } catch (const std::exception &e) {
        // This connection is refused; the server and the others go on.
        m_cx.log.note("connection could not start", peer, e.what());
        socket.close(ec);
    }
}

void Listener::refuse(tcp::socket socket, const std::string &peer, const std::string &kind, const std::string &message)
{
    m_cx.log.note(kind, peer, message);
    error_code ec;
    if (m_refusing >= kMostRefusing) {
        socket.close(ec);
        return;
    }
    std::shared_ptr<Refusal> r;
    try {
        // Counted from here on, given back when it goes.
        ++m_refusing;
        try {
            r = std::make_shared<Refusal>(std::move(socket), m_cx.tls ? kTlsAlert : busyReply(message),
                                          m_cx.tls != nullptr, m_refusing);
        } catch (...) {
            // No Refusal was built, so no destructor will lower the count.
            --m_refusing;
            throw;
        }
        // Fetched first: within one call, r could be moved from before r->executor() is evaluated.
        auto executor = r->executor();
        asio::co_spawn(executor, Refusal::run(std::move(r)), asio::detached);
    } catch (const std::exception &) {
        socket.close(ec);
    }
}

// Closing the reserve frees a descriptor for accept4. The answer goes out in one send without
// waiting on the client, and the connection is not counted in the ledger. False makes the loop
// pause before it tries again.
bool Listener::refuseFromReserve()
{
    if (m_reserve < 0) {
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return false;
    }
    ::close(m_reserve);
    m_reserve = -1;
    // Another thread may have taken the freed descriptor, or the client may have gone; fd is then
    // negative.
    const int fd = ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
        const std::string answer = m_cx.tls ? kTlsAlert : busyReply("服务器正忙：连接过多，请稍后再试！");
        (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        m_cx.log.note("503 out of descriptors", "the listener", "a connection was refused");
    }
    // Reopened after fd is closed, so that its descriptor can serve as the reserve again.
    m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

}   // namespace httpconn
