#include "HttpConnections.h"

#include "ServerLimits.h"
#include "WorkerPlace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace httpconn {

namespace {

using Clock = std::chrono::steady_clock;

thread_local Connection *t_current = nullptr;
thread_local int t_place = -1;
// Set while a connection beyond the limit is handed over, to be closed at once.
thread_local bool t_refuse = false;

// What a transport's step needs before it can go on.
enum class Want { Nothing, Read, Write };

class Transport
{
public:
    explicit Transport(int fd) : m_fd(fd) {}
    virtual ~Transport() = default;
    int fd() const { return m_fd; }
    // Bytes read (> 0), 0 at the peer's end, -1 when it must wait for want, -2 on an error.
    virtual ssize_t receive(char *p, size_t n, Want &want) = 0;
    virtual ssize_t send(const char *p, size_t n, Want &want) = 0;
    virtual bool pending() const { return false; }

protected:
    int m_fd;
};

class PlainTransport : public Transport
{
public:
    using Transport::Transport;
    ssize_t receive(char *p, size_t n, Want &want) override
    {
        const ssize_t r = ::recv(m_fd, p, n, 0);
        if (r >= 0)
            return r;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            want = Want::Read;
            return -1;
        }
        return -2;
    }
    ssize_t send(const char *p, size_t n, Want &want) override
    {
        const ssize_t r = ::send(m_fd, p, n, MSG_NOSIGNAL);
        if (r >= 0)
            return r;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            want = Want::Write;
            return -1;
        }
        return -2;
    }
};

class TlsTransport : public Transport
{
public:
    TlsTransport(int fd, SSL *ssl) : Transport(fd), m_ssl(ssl) {}
    ssize_t receive(char *p, size_t n, Want &want) override
    {
        ERR_clear_error();
        const int r = SSL_read(m_ssl, p, int(std::min<size_t>(n, INT_MAX)));
        return r > 0 ? r : outcome(r, want);
    }
    ssize_t send(const char *p, size_t n, Want &want) override
    {
        ERR_clear_error();
        const int r = SSL_write(m_ssl, p, int(std::min<size_t>(n, INT_MAX)));
        return r > 0 ? r : outcome(r, want);
    }
    bool pending() const override { return SSL_pending(m_ssl) > 0; }

private:
    ssize_t outcome(int r, Want &want)
    {
        switch (SSL_get_error(m_ssl, r)) {
        case SSL_ERROR_WANT_READ:
            want = Want::Read;
            return -1;
        case SSL_ERROR_WANT_WRITE:
            want = Want::Write;
            return -1;
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            return -2;
        }
    }
    SSL *m_ssl;
};

// Waits for the socket until the earlier of timeout and deadline; false when
// neither the socket nor time allowed it.
bool await(int fd, Want want, std::chrono::milliseconds timeout, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto wait = std::min(timeout, left);
        if (wait.count() <= 0)
            return false;
        pollfd p{fd, short(want == Want::Write ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, int(wait.count()));
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// One connection's stream for cpp-httplib: a read-ahead buffer that lives as
// long as the connection (so pipelined requests wait their turn), reads held
// to the request's deadline and its byte allowance.
class Stream final : public httplib::Stream, public Connection
{
public:
    Stream(Transport &t, Timing timing) : m_t(t), m_timing(timing), m_buffer(16 * 1024) {}

    // Waits up to the keep-alive time for the next request; false when none comes.
    bool awaitRequest(const std::atomic<socket_t> &listening)
    {
        if (m_begin < m_end || m_t.pending())
            return true;
        // A stopping server lets its idle connections go within a fraction of a second.
        const auto until = Clock::now() + m_timing.keepAlive;
        while (listening != INVALID_SOCKET) {
            if (await(m_t.fd(), Want::Read, std::chrono::milliseconds(250), until))
                return true;
            if (Clock::now() >= until)
                return false;
        }
        return false;
    }

    void beginRequest()
    {
        const ServerLimits &limits = ServerLimits::current();
        m_deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
        m_counted = 0;
        m_allowed = limits.headerBytes;
        m_failure = Failure::None;
        m_close = false;
    }

    bool closing() const { return m_close || m_failure != Failure::None; }

    // After a refused request the peer may still be sending: its bytes are
    // read and dropped for a moment, so the answer is not lost to a reset.
    void drain()
    {
        if (m_failure == Failure::TimedOut || m_failure == Failure::Closed)
            return;
        ::shutdown(m_t.fd(), SHUT_WR);
        const auto until = Clock::now() + std::chrono::seconds(1);
        char sink[16 * 1024];
        for (qint64 dropped = 0; dropped < 4 * 1024 * 1024;) {
            Want want = Want::Read;
            const ssize_t r = m_t.receive(sink, sizeof sink, want);
            if (r > 0) {
                dropped += r;
                continue;
            }
            if (r == -1 && await(m_t.fd(), want, std::chrono::milliseconds(1000), until))
                continue;
            return;
        }
    }

    // Connection
    void allowBody(qint64 rawBytes) override { m_allowed = m_counted + rawBytes; }
    void closeAfterReply() override { m_close = true; }
    Failure failure() const override { return m_failure; }

    // httplib::Stream
    bool is_readable() const override { return m_begin < m_end || m_t.pending(); }
    bool is_writable() const override
    {
        return await(m_t.fd(), Want::Write, m_timing.readWrite, Clock::now() + m_timing.readWrite);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_failure != Failure::None)
            return -1;
        if (m_counted >= m_allowed) {
            m_failure = Failure::TooLarge;
            return -1;
        }
        if (m_begin == m_end && !fill())
            return -1;
        size_t n = std::min(size, m_end - m_begin);
        n = size_t(std::min<qint64>(qint64(n), m_allowed - m_counted));
        std::memcpy(ptr, m_buffer.data() + m_begin, n);
        m_begin += n;
        m_counted += qint64(n);
        return ssize_t(n);
    }

    // All of it, as a blocking send would: cpp-httplib writes a body in one
    // call. A peer that takes nothing for the write time fails it.
    ssize_t write(const char *ptr, size_t size) override
    {
        size_t done = 0;
        while (done < size) {
            Want want = Want::Write;
            const ssize_t r = m_t.send(ptr + done, size - done, want);
            if (r > 0) {
                done += size_t(r);
                continue;
            }
            if (r != -1 || !await(m_t.fd(), want, m_timing.readWrite, Clock::now() + m_timing.readWrite))
                return -1;
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return m_t.fd(); }

private:
    bool fill()
    {
        for (;;) {
            Want want = Want::Read;
            const ssize_t r = m_t.receive(m_buffer.data(), m_buffer.size(), want);
            if (r > 0) {
                m_begin = 0;
                m_end = size_t(r);
                return true;
            }
            if (r == 0 || r == -2) {
                m_failure = Failure::Closed;
                return false;
            }
            if (!await(m_t.fd(), want, m_timing.readWrite, m_deadline)) {
                m_failure = Failure::TimedOut;
                return false;
            }
        }
    }

    template <class Get>
    void address(Get get, std::string &ip, int &port) const
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (get(m_t.fd(), reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    Transport &m_t;
    Timing m_timing;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    Clock::time_point m_deadline = Clock::now();
    qint64 m_counted = 0;
    qint64 m_allowed = 0;
    Failure m_failure = Failure::None;
    bool m_close = false;
};

// The requests of one connection, one after the other, until it ends.
template <class Process>
void serve(Transport &t, Timing timing, const std::atomic<socket_t> &listening, Process process)
{
    Stream stream(t, timing);
    t_current = &stream;
    while (stream.awaitRequest(listening)) {
        stream.beginRequest();
        bool closed = false;
        if (!process(stream, closed) || closed)
            break;
        if (stream.closing()) {
            stream.drain();
            break;
        }
    }
    t_current = nullptr;
}

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

Connection *current() { return t_current; }

} // namespace httpconn

int currentWorkerPlace() { return httpconn::t_place; }

namespace httpconn {

Workers::Workers(int count)
{
    for (int i = count - 1; i >= 0; --i)
        m_free.push_back(i);
}

Workers::Place::Place(Workers &w) : workers(w), before(t_place)
{
    std::unique_lock lock(w.m_lock);
    w.m_freed.wait(lock, [&w] { return !w.m_free.empty(); });
    index = w.m_free.back();
    w.m_free.pop_back();
    t_place = index;
}

Workers::Place::~Place()
{
    t_place = before;
    {
        std::lock_guard lock(workers.m_lock);
        workers.m_free.push_back(index);
    }
    workers.m_freed.notify_one();
}

void ConnectionThreads::enqueue(std::function<void()> fn)
{
    std::unique_lock lock(m_lock);
    if (!m_stopping && size_t(m_idle) > m_jobs.size()) {
        m_jobs.push_back(std::move(fn));
        m_wake.notify_one();
        return;
    }
    if (!m_stopping && m_threads < m_max) {
        ++m_threads;
        m_jobs.push_back(std::move(fn));
        std::thread([this] { serve(); }).detach();
        return;
    }
    lock.unlock();
    t_refuse = true;
    fn();
    t_refuse = false;
}

void ConnectionThreads::serve()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_idle;
        const bool got = m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (!got || m_jobs.empty())
            break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    --m_threads;
    m_ended.notify_all();
}

void ConnectionThreads::shutdown()
{
    std::unique_lock lock(m_lock);
    m_stopping = true;
    m_wake.notify_all();
    m_ended.wait(lock, [this] { return m_threads == 0; });
}

bool Server::process_and_close_socket(socket_t sock)
{
    if (t_refuse) {
        closeSocket(sock);
        return false;
    }
    makeNonBlocking(sock);
    PlainTransport t(sock);
    serve(t, m_timing, svr_sock_, [this](httplib::Stream &s, bool &closed) { return process_request(s, false, closed, nullptr); });
    closeSocket(sock);
    return true;
}

bool TlsServer::process_and_close_socket(socket_t sock)
{
    if (t_refuse) {
        closeSocket(sock);
        return false;
    }
    makeNonBlocking(sock);
    SSL *ssl = SSL_new(ssl_context());
    if (!ssl) {
        closeSocket(sock);
        return false;
    }
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_fd(ssl, sock);
    // The handshake is held to a request's time like the request itself.
    const auto deadline = Clock::now() + std::chrono::seconds(ServerLimits::current().requestSeconds);
    bool accepted = false;
    for (;;) {
        ERR_clear_error();
        const int r = SSL_accept(ssl);
        if (r == 1) {
            accepted = true;
            break;
        }
        const int e = SSL_get_error(ssl, r);
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) ||
            !await(sock, e == SSL_ERROR_WANT_WRITE ? Want::Write : Want::Read, m_timing.readWrite, deadline))
            break;
    }
    if (accepted) {
        TlsTransport t(sock, ssl);
        serve(t, m_timing, svr_sock_, [this](httplib::Stream &s, bool &closed) { return process_request(s, false, closed, nullptr); });
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    closeSocket(sock);
    return accepted;
}

} // namespace httpconn
