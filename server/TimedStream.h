#pragma once

#include "ServerLimits.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace httpconn {

namespace timed {
using boost::asio::awaitable;
using boost::asio::use_awaitable;
using boost::system::error_code;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Which time ran out.
enum class Late { None, KeepAlive, Silence, Request, Pace, Write };

struct Deadline {
    Clock::time_point at;
    Late why;
};

inline Deadline earliest(std::initializer_list<Deadline> all)
{
    Deadline first = *all.begin();
    for (const Deadline &d : all)
        if (d.at < first.at)
            first = d;
    return first;
}

}   // namespace timed

// A connection's stream (plain or TLS) and its read-ahead buffer, each read
// and write held to a deadline: a timer of its own, on the connection's
// I/O thread, cancels the operation when it runs out first, and m_late then
// says which time it was. It holds no thread while it waits; an idle one
// keeps no buffer.
//
// A plain connection may be held by the method worker that ran its call
// (hold): its socket is then out of the reactor, and the worker goes on
// with it, writing the reply and reading the next request itself as long
// as each read and write can be done at once and the client's next request
// comes within a moment. Each hand-over between threads costs more than a
// small call, and a client that keeps the worker busy saves them all. The
// first read or write that would have to wait, or a client that is slow to
// ask again, hands the socket back to the reactor (handBack), and the
// connection waits as ever, holding no thread.
template <class Stream>
class TimedStream : public std::enable_shared_from_this<TimedStream<Stream>>
{
public:
    using Late = timed::Late;
    using Deadline = timed::Deadline;
    using Clock = timed::Clock;
    static constexpr bool tls = !std::is_same_v<Stream, timed::tcp::socket>;

    TimedStream(Stream stream, std::chrono::seconds readWrite)
        : m_stream(std::move(stream)), m_timer(m_stream.get_executor()), m_readWrite(readWrite)
    {}
    ~TimedStream()
    {
        if (m_held)
            ::close(m_fd);
    }

    // How long a held connection waits for its client's next request before
    // it goes back to the reactor.
    static constexpr int lingerMs() { return 1; }

    bool held() const { return m_held; }
    // Takes the socket out of the reactor for the calling thread; false
    // when it stays there (TLS, or it cannot be taken).
    bool hold()
    {
        if constexpr (tls) {
            return false;
        } else {
            error_code ec;
            const auto protocol = m_stream.local_endpoint(ec).protocol();
            if (ec)
                return false;
            const int fd = m_stream.release(ec);
            if (ec)
                return false;
            m_protocol = protocol;
            m_fd = fd;
            m_held = true;
            return true;
        }
    }

protected:
    using tcp = timed::tcp;
    using error_code = timed::error_code;
    template <class T>
    using awaitable = timed::awaitable<T>;
    static constexpr auto &use_awaitable = timed::use_awaitable;
    // The most one read takes in.
    static constexpr size_t kReadPiece = 64 * 1024;
    static constexpr size_t kWritePiece = 256 * 1024;

    tcp::socket &socket()
    {
        if constexpr (tls)
            return m_stream.next_layer();
        else
            return m_stream;
    }

    // The reactor has the socket again; what follows waits as ever. A socket
    // it cannot take is closed, and what follows on it fails.
    void handBack()
    {
        if constexpr (!tls) {
            if (!m_held)
                return;
            m_held = false;
            error_code ec;
            m_stream.assign(m_protocol, m_fd, ec);
            if (ec)
                ::close(m_fd);
            m_fd = -1;
        }
    }

    void closeSocket()
    {
        if (m_held) {
            // Straight from this thread: the reactor need not see it again.
            ::close(m_fd);
            m_held = false;
            m_fd = -1;
            return;
        }
        error_code ignored;
        socket().close(ignored);
    }

    // The timer of the operation under way: when it runs out first, the
    // operation is cancelled and m_late says why. Its handler runs on the
    // I/O thread, perhaps while a worker holding the connection arms the
    // next one: the two meet only in m_seq and m_late.
    void arm(Deadline d)
    {
        m_late = Late::None;
        m_timer.expires_at(d.at);
        m_timer.async_wait([self = this->shared_from_this(), seq = ++m_seq, why = d.why](error_code e) {
            if (!e && seq == self->m_seq) {
                self->m_late = why;
                error_code ignored;
                self->socket().cancel(ignored);
            }
        });
    }
    void disarm()
    {
        ++m_seq;
        m_timer.cancel();
    }

    // Waits up to the keep-alive time for the next request; false when none
    // comes. A held connection waits a moment for it (when linger allows and
    // its client's last request came within such a moment), then goes back to
    // the reactor.
    awaitable<bool> awaitRequest(std::chrono::seconds keepAlive, bool linger)
    {
        if (m_begin < m_end)
            co_return true;
        m_begin = m_end = 0;
        const bool wasHeld = m_held;
        if (m_held) {
            if (linger && m_quickClient) {
                pollfd p{m_fd, POLLIN, 0};
                int r = 0;
                do
                    r = ::poll(&p, 1, lingerMs());
                while (r < 0 && errno == EINTR);
                if (r > 0)
                    co_return true;   // a request, or the client's end: the read tells
                // A client that thinks between its requests does not keep a
                // worker waiting for each of them.
                m_quickClient = false;
            }
            handBack();
        }
        const auto idleFrom = Clock::now();
        // An idle connection keeps no buffer.
        std::vector<char>().swap(m_buffer);
        arm({Clock::now() + keepAlive, Late::KeepAlive});
        error_code ec;
        if constexpr (tls) {
            m_buffer.resize(4096);
            const size_t n = co_await m_stream.async_read_some(boost::asio::buffer(m_buffer),
                                                               boost::asio::redirect_error(use_awaitable, ec));
            m_end = n;
        } else if (wasHeld) {
            // Off the I/O thread the reactor may have seen the request come
            // already; a wait would miss it, a look at the socket does not.
            co_await m_stream.async_receive(boost::asio::buffer(&m_probe, 1), tcp::socket::message_peek,
                                            boost::asio::redirect_error(use_awaitable, ec));
        } else {
            co_await m_stream.async_wait(tcp::socket::wait_read, boost::asio::redirect_error(use_awaitable, ec));
        }
        disarm();
        m_quickClient = Clock::now() - idleFrom < std::chrono::milliseconds(lingerMs());
        co_return !ec;
    }

    // Appends what the peer sends next to the buffer, keeping what is
    // still wanted from keepFrom on; false when it closed, failed or the
    // deadline passed (m_late says which).
    awaitable<bool> fill(size_t keepFrom, Deadline d)
    {
        if (keepFrom > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + keepFrom, m_end - keepFrom);
            m_end -= keepFrom;
            m_begin -= keepFrom;
        }
        if (m_buffer.size() - m_end < 1024)
            m_buffer.resize(std::max(m_end + 4096, std::min(m_buffer.size() * 2, m_end + kReadPiece)));
        if (m_held) {
            m_late = Late::None;
            if (Clock::now() >= d.at) {
                m_late = d.why;
                co_return false;
            }
            ssize_t n = 0;
            do
                n = ::recv(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end, MSG_DONTWAIT);
            while (n < 0 && errno == EINTR);
            if (n > 0) {
                m_end += size_t(n);
                m_received += n;
                co_return true;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                co_return false;
            handBack();
        }
        arm(d);
        error_code ec;
        const size_t n =
            co_await m_stream.async_read_some(boost::asio::buffer(m_buffer.data() + m_end, m_buffer.size() - m_end),
                                              boost::asio::redirect_error(use_awaitable, ec));
        disarm();
        m_end += n;
        m_received += n;
        co_return !ec || n > 0;
    }

    // Writes the pieces in gathered writes of at most kWritePiece each, so
    // that a reader that takes nothing is seen within the silence time.
    awaitable<bool> writeAll(std::vector<boost::asio::const_buffer> pieces, Clock::time_point deadline)
    {
        std::vector<boost::asio::const_buffer> batch;
        size_t first = 0;
        for (;;) {
            while (first < pieces.size() && pieces[first].size() == 0)
                ++first;
            if (first == pieces.size())
                co_return true;
            batch.clear();
            size_t room = kWritePiece;
            for (size_t i = first; i < pieces.size() && room > 0; ++i) {
                batch.push_back(boost::asio::buffer(pieces[i], room));
                room -= batch.back().size();
            }
            size_t n = 0;
            if (m_held) {
                const ssize_t sent = sendNow(batch);
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    co_return false;
                if (sent > 0)
                    n = size_t(sent);
                else
                    handBack();
            }
            if (n == 0) {   // not held, or handed back just now
                arm(timed::earliest({{Clock::now() + m_readWrite, Late::Write}, {deadline, Late::Write}}));
                error_code ec;
                n = co_await m_stream.async_write_some(batch, boost::asio::redirect_error(use_awaitable, ec));
                disarm();
                if (ec)
                    co_return false;
            }
            for (; n > 0; ++first) {
                const size_t taken = std::min(n, pieces[first].size());
                pieces[first] += taken;
                n -= taken;
                if (pieces[first].size() > 0)
                    break;
            }
        }
    }

    // After the last reply the peer may still be sending: its bytes are read
    // and dropped until it stops (a moment of silence, its end, at most a
    // body's worth or a few seconds), so the answer is not lost to a reset.
    awaitable<void> closeGracefully()
    {
        handBack();
        error_code ec;
        if constexpr (tls) {
            arm({Clock::now() + std::chrono::seconds(1), Late::Write});
            co_await m_stream.async_shutdown(boost::asio::redirect_error(use_awaitable, ec));
            disarm();
        }
        socket().shutdown(tcp::socket::shutdown_send, ec);
        const auto until = Clock::now() + std::chrono::seconds(5);
        const qint64 most = ServerLimits::current().requestBytes + 64 * 1024;
        std::vector<char>().swap(m_buffer);
        char sink[16 * 1024];
        for (qint64 dropped = 0; dropped < most;) {
            arm(timed::earliest({{Clock::now() + std::chrono::seconds(1), Late::Silence}, {until, Late::Request}}));
            const size_t n = co_await socket().async_read_some(boost::asio::buffer(sink),
                                                               boost::asio::redirect_error(use_awaitable, ec));
            disarm();
            if (ec)
                break;
            dropped += qint64(n);
        }
    }

    Stream m_stream;
    boost::asio::steady_timer m_timer;
    std::chrono::seconds m_readWrite;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    qint64 m_received = 0;   // bytes read since the body began
    std::atomic<unsigned> m_seq{0};
    std::atomic<Late> m_late{Late::None};

private:
    // What of batch the socket takes at once; -1 with errno when none.
    ssize_t sendNow(const std::vector<boost::asio::const_buffer> &batch)
    {
        iovec pieces[16];
        msghdr m{};
        for (const auto &b : batch) {
            if (m.msg_iovlen == std::size(pieces))
                break;
            pieces[m.msg_iovlen++] = iovec{const_cast<void *>(b.data()), b.size()};
        }
        m.msg_iov = pieces;
        ssize_t n = 0;
        do
            n = ::sendmsg(m_fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    bool m_held = false;
    bool m_quickClient = true;   // its last request came within the linger
    int m_fd = -1;               // the socket while held
    tcp m_protocol = tcp::v4();
    char m_probe = 0;
};

}   // namespace httpconn
