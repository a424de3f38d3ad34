#include "HttpConnections.h"

#include "ConnectionLedger.h"
#include "ReplyAllowance.h"
#include "ServerLimits.h"
#include "WorkerPlace.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>

namespace httpconn {

namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

// Header names, tokens and schemes compare without case (ASCII only).
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

thread_local int t_place = -1;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Whether the comma-separated list holds token, compared without case.
bool hasToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (iequals(trimmed(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of an origin-form or absolute-form target, percent-decoded;
// false for any other form.
bool pathOf(std::string_view target, std::string &path)
{
    if (target.empty())
        return false;
    if (target.front() != '/') {
        // absolute-form: the authority is the Host, the path what follows it.
        const size_t scheme = target.find("://");
        if (scheme == std::string_view::npos)
            return false;
        const std::string_view name = target.substr(0, scheme);
        if (!iequals(name, "http") && !iequals(name, "https"))
            return false;
        target.remove_prefix(scheme + 3);
        const size_t slash = target.find_first_of("/?");
        if (slash == 0)
            return false;
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        if (target.front() == '?')
            return false;
    }
    target = target.substr(0, target.find('?'));
    path.clear();
    path.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            path += target[i];
            continue;
        }
        if (i + 2 >= target.size())
            return false;
        const int high = hexDigit(target[i + 1]), low = hexDigit(target[i + 2]);
        if (high < 0 || low < 0)
            return false;
        path += char(high * 16 + low);
        i += 2;
    }
    return true;
}

const char *reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// What a transport's step needs before it can go on.
enum class Want { Read, Write };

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

// Boost.Beast's request parser, keeping what the server needs of the head and
// handing body pieces to the sink of the moment.
class Parser final : public http::basic_parser<true>
{
public:
    explicit Parser(Request &request) : m_request(request) {}
    const std::function<bool(const char *, size_t)> *sink = nullptr;
    bool stopped = false;

private:
    void on_request_impl(http::verb, boost::beast::string_view method, boost::beast::string_view target, int version,
                         boost::beast::error_code &) override
    {
        m_request.method.assign(method.data(), method.size());
        m_request.target.assign(target.data(), target.size());
        m_request.version = version;
    }
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code &) override {}
    void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                       boost::beast::error_code &) override
    {
        // Trailer fields are read and dropped: nothing here reads them.
        if (!is_header_done())
            m_request.fields.push_back(
                {std::string(name.data(), name.size()), std::string(value.data(), value.size())});
    }
    void on_header_impl(boost::beast::error_code &) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t> &, boost::beast::error_code &) override {}
    std::size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code &ec) override
    {
        return deliver(body, ec);
    }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, boost::beast::error_code &ec) override
    {
        return deliver(body, ec);
    }
    void on_finish_impl(boost::beast::error_code &) override {}

    std::size_t deliver(boost::beast::string_view body, boost::beast::error_code &ec)
    {
        if (sink && !(*sink)(body.data(), body.size())) {
            stopped = true;
            ec = boost::system::errc::make_error_code(boost::system::errc::operation_canceled);
            return 0;
        }
        return body.size();
    }

    Request &m_request;
};

// The head's framing as RFC 9112 has it, beyond what the parser checks:
// "" when it is sound, else why not.
const char *unsoundHead(std::string_view head, const Request &request)
{
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] != '\n')
            continue;
        if (i == 0 || head[i - 1] != '\r')
            return "bare LF";
        // A line folded onto the one before (obs-fold).
        if (i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t'))
            return "folded line";
    }
    int codings = 0;
    for (const Field &f : request.fields) {
        if (!iequals(f.name, "Transfer-Encoding"))
            continue;
        // Only chunked is spoken here, and only once: any other coding, or
        // a list of them, cannot be framed the same by every reader.
        if (++codings > 1 || !iequals(trimmed(f.value), "chunked"))
            return "transfer coding";
    }
    return "";
}

// One connection: its read-ahead buffer lives as long as the connection, so
// pipelined requests wait their turn; every read is held to the request's
// deadline.
class Connection final : public Body
{
public:
    Connection(Transport &t, Timing timing, std::string peer, const Handler &handler)
        : m_t(t), m_timing(timing), m_peer(std::move(peer)), m_handler(handler)
    {}

    void serve(const std::atomic<bool> &running)
    {
        while (awaitRequest(running)) {
            if (!serveOne())
                break;
        }
    }

    // Body
    Failure read(const std::function<bool(const char *, size_t)> &sink) override
    {
        if (m_bodyDone)
            return m_bodyFailure;
        m_bodyDone = true;
        if (m_continue) {
            m_continue = false;
            static const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!writeAll({{go.data(), go.size()}}, Clock::now() + m_timing.readWrite)) {
                m_bodyFailure = Failure::Closed;
                return m_bodyFailure;
            }
        }
        m_parser->sink = &sink;
        m_bodyFailure = feed();
        m_parser->sink = nullptr;
        return m_bodyFailure;
    }

    bool hold(qint64 bytes) override
    {
        if (bytes <= 0)
            return true;
        if (!Ledger::instance().take(Ledger::Kind::Bodies, m_peer, bytes))
            return false;
        m_held += bytes;
        return true;
    }

private:
    // Waits up to the keep-alive time for the next request; false when none comes.
    bool awaitRequest(const std::atomic<bool> &running)
    {
        if (m_begin < m_end || m_t.pending())
            return true;
        // A stopping server lets its idle connections go within a fraction of a second.
        const auto until = Clock::now() + m_timing.keepAlive;
        while (running) {
            if (await(m_t.fd(), Want::Read, std::chrono::milliseconds(250), until))
                return true;
            if (Clock::now() >= until)
                return false;
        }
        return false;
    }

    // Reads, runs and answers one request; false when the connection ends.
    bool serveOne()
    {
        const ServerLimits &limits = ServerLimits::current();
        m_deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
        Request request;
        request.peer = m_peer;
        Parser parser(request);
        m_parser = &parser;
        // Not eager: the parser stops after the head, so no body byte goes by
        // before the handler has chosen what to do with it.
        parser.eager(false);
        parser.header_limit(std::uint32_t(std::min<qint64>(limits.headerBytes, UINT32_MAX)));
        parser.body_limit(std::uint64_t(limits.requestBytes));
        m_bodyDone = false;
        m_bodyFailure = Failure::None;
        m_continue = false;

        const Failure head = feed();
        if (head != Failure::None || !parser.is_header_done())
            return refuseHead(head, limits);

        const std::string_view headBytes(m_buffer.data() + m_headStart, m_headLength);
        Reply reply;
        if (const char *why = unsoundHead(headBytes, request); *why) {
            return answer(refusal(reply, 400, std::string("Bad request: ") + why), request, parser);
        }
        if (request.version != 10 && request.version != 11)
            return answer(refusal(reply, 505, "HTTP version not supported"), request, parser);
        if (!pathOf(request.target, request.path))
            return answer(refusal(reply, 400, "Bad request target"), request, parser);
        request.chunked = parser.chunked();
        request.hasBody = request.chunked || parser.content_length().value_or(0) > 0;
        m_continue = request.version == 11 && request.hasBody && hasToken(request.value("Expect"), "100-continue");

        try {
            m_handler(request, *this, reply);
        } catch (...) {
            reply = Reply();
            reply.status = 500;
            reply.body = "{\"error\":\"Internal server error\"}";
        }
        // A body the handler did not want is read to its end and dropped,
        // never taken for the next request.
        if (!reply.close && !m_bodyDone) {
            m_continue = false;
            const Failure f = read([](const char *, size_t) { return true; });
            if (f != Failure::None)
                reply.close = true;
        } else if (m_bodyFailure != Failure::None) {
            reply.close = true;
        }
        return answer(reply, request, parser);
    }

    // The head did not arrive whole or sound.
    bool refuseHead(Failure why, const ServerLimits &limits)
    {
        Reply reply;
        switch (why) {
        case Failure::Closed:
            finish();
            return false;
        case Failure::TimedOut:
            refusal(reply, 408, "请求未在" + std::to_string(limits.requestSeconds) + "秒内送达，已断开！");
            break;
        case Failure::TooLarge:
            // The length it declares is past the limit.
            refusal(reply, 413, ServerLimits::requestRefusal().toStdString());
            break;
        case Failure::HeadTooLarge: {
            // Still inside the request line, or already in the headers.
            const std::string_view seen(m_buffer.data() + m_headStart, m_end - m_headStart);
            const bool lineWhole = seen.find('\n') != std::string_view::npos;
            const std::string size = ServerLimits::sizeText(limits.headerBytes).toStdString();
            if (lineWhole)
                refusal(reply, 431, "请求头过大：超过" + size + "，已拒绝！");
            else
                refusal(reply, 414, "请求行过长：超过" + size + "，已拒绝！");
            break;
        }
        default:
            refusal(reply, 400, "Bad request");
            break;
        }
        writeReply(reply, false, 11);
        finish();
        drain();
        return false;
    }

    static Reply &refusal(Reply &reply, int status, const std::string &message)
    {
        reply = Reply();
        reply.status = status;
        reply.close = true;
        std::string text;
        for (const char c : message) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        reply.body = "{\"error\":\"" + text + "\"}";
        return reply;
    }

    // Writes the reply; false when the connection ends with it.
    bool answer(Reply &reply, const Request &request, Parser &parser)
    {
        const bool keep = !reply.close && parser.is_done() && parser.keep_alive();
        // The reply's memory is held until the reader has it; a client
        // address past its share is told the server is busy instead. What
        // the method took as it built the reply is counted already.
        qint64 charged = std::max<qint64>(0, reply.size() - (reply.allowance ? reply.allowance->held() : 0));
        if (!Ledger::instance().take(Ledger::Kind::Replies, m_peer, charged)) {
            charged = 0;
            refusal(reply, 503, repliesCrowdedText().toStdString());
        }
        const bool written = writeReply(reply, keep, request.version);
        reply = Reply();
        Ledger::instance().give(Ledger::Kind::Replies, m_peer, charged);
        finish();
        if (!written)
            return false;
        if (!keep) {
            drain();
            return false;
        }
        return true;
    }

    bool writeReply(const Reply &reply, bool keep, int version)
    {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (const Field &f : reply.fields)
            head += f.name + ": " + f.value + "\r\n";
        if (!reply.contentType.empty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(reply.size()) + "\r\n";
        if (!keep)
            head += "Connection: close\r\n";
        else if (version == 10)
            head += "Connection: keep-alive\r\n";
        head += "\r\n";
        // However big, a reply must go out at the stated rate after a
        // moment's grace: a slow reader does not hold its memory for long.
        const ServerLimits &limits = ServerLimits::current();
        const auto deadline = Clock::now() + m_timing.readWrite +
                              std::chrono::milliseconds(1000 * reply.size() / std::max<qint64>(1, limits.replyRate));
        return writeAll({{head.data(), head.size()},
                         {reply.body.data(), reply.body.size()},
                         {reply.bulk.constData(), size_t(reply.bulk.size())},
                         {reply.tail.data(), reply.tail.size()}},
                        deadline);
    }

    bool writeAll(std::initializer_list<std::string_view> pieces, Clock::time_point deadline)
    {
        for (std::string_view piece : pieces) {
            while (!piece.empty()) {
                Want want = Want::Write;
                const ssize_t r = m_t.send(piece.data(), piece.size(), want);
                if (r > 0) {
                    piece.remove_prefix(size_t(r));
                    continue;
                }
                if (r != -1 || !await(m_t.fd(), want, m_timing.readWrite, deadline))
                    return false;
            }
        }
        return true;
    }

    // The request has ended: its share of the bodies goes back, and so does
    // the room a long head took in the buffer, so that idle connections
    // hold little.
    void finish()
    {
        Ledger::instance().give(Ledger::Kind::Bodies, m_peer, m_held);
        m_held = 0;
        m_parser = nullptr;
        constexpr size_t usual = 16 * 1024;
        if (m_buffer.size() > 2 * usual && m_end - m_begin <= usual) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            m_buffer.resize(usual);
            m_buffer.shrink_to_fit();
        }
    }

    // Gives the parser what is buffered and reads more, until it has the
    // head (while the head is not done) or the message (after it).
    Failure feed()
    {
        const ServerLimits &limits = ServerLimits::current();
        const bool inHead = !m_parser->is_header_done();
        if (!inHead && m_parser->is_done())
            return Failure::None;
        if (inHead) {
            m_headStart = m_begin;
            m_headLength = 0;
        }
        for (;;) {
            if (m_begin < m_end) {
                boost::beast::error_code ec;
                const size_t used =
                    m_parser->put(boost::asio::const_buffer(m_buffer.data() + m_begin, m_end - m_begin), ec);
                if (inHead)
                    m_headLength += used;
                m_begin += used;
                if (ec && ec != http::error::need_more) {
                    if (m_parser->stopped)
                        return Failure::Refused;
                    if (ec == http::error::header_limit)
                        return Failure::HeadTooLarge;
                    if (ec == http::error::body_limit)
                        return Failure::TooLarge;
                    return Failure::Malformed;
                }
                if (inHead ? m_parser->is_header_done() : m_parser->is_done())
                    return Failure::None;
                if (used == 0 && !inHead && qint64(m_end - m_begin) > limits.chunkLineBytes)
                    return Failure::Malformed;   // a chunk's size line past its bound
                if (used > 0 && m_begin < m_end)
                    continue;
            }
            if (inHead && qint64(m_end - m_headStart) > limits.headerBytes)
                return Failure::HeadTooLarge;
            const Failure f = fill(inHead);
            if (f != Failure::None)
                return f;
        }
    }

    // Appends what the peer sends next to the buffer.
    Failure fill(bool inHead)
    {
        // While a head is read it stays whole at the front (the parser wants
        // it in one piece); body bytes already given are dropped.
        const size_t keepFrom = inHead ? m_headStart : m_begin;
        if (keepFrom > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + keepFrom, m_end - keepFrom);
            m_end -= keepFrom;
            m_begin -= keepFrom;
            if (inHead)
                m_headStart = 0;
        }
        if (m_buffer.size() - m_end < 16 * 1024)
            m_buffer.resize(m_end + 16 * 1024);
        for (;;) {
            Want want = Want::Read;
            const ssize_t r = m_t.receive(m_buffer.data() + m_end, m_buffer.size() - m_end, want);
            if (r > 0) {
                m_end += size_t(r);
                return Failure::None;
            }
            if (r == 0 || r == -2)
                return Failure::Closed;
            if (!await(m_t.fd(), want, m_timing.readWrite, m_deadline))
                return Failure::TimedOut;
        }
    }

    // After a refused request the peer may still be sending: its bytes are
    // read and dropped until it stops (a moment of silence, its end, at most
    // a body's worth or a few seconds), so the answer is not lost to a reset.
    void drain()
    {
        ::shutdown(m_t.fd(), SHUT_WR);
        const auto until = Clock::now() + std::chrono::seconds(5);
        const qint64 most = ServerLimits::current().requestBytes + 64 * 1024;
        char sink[16 * 1024];
        for (qint64 dropped = 0; dropped < most;) {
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

    Transport &m_t;
    Timing m_timing;
    std::string m_peer;
    const Handler &m_handler;
    std::vector<char> m_buffer = std::vector<char>(16 * 1024);
    size_t m_begin = 0;
    size_t m_end = 0;
    size_t m_headStart = 0;
    size_t m_headLength = 0;
    Clock::time_point m_deadline = Clock::now();
    Parser *m_parser = nullptr;
    bool m_bodyDone = false;
    Failure m_bodyFailure = Failure::None;
    bool m_continue = false;
    qint64 m_held = 0;
};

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

std::string addressText(const sockaddr_storage &a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        // An IPv4 client on a dual-stack socket is the same client as on IPv4.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    return text;
}

}   // namespace

}   // namespace httpconn

int currentWorkerPlace()
{
    return httpconn::t_place;
}

namespace httpconn {

std::string Request::value(std::string_view name) const
{
    for (const Field &f : fields)
        if (iequals(f.name, name))
            return f.value;
    return {};
}

bool Request::has(std::string_view name) const
{
    for (const Field &f : fields)
        if (iequals(f.name, name))
            return true;
    return false;
}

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

// The listening socket and the connections' threads. A thread left without
// a connection waits a while for the next one, then ends.
class Listener
{
public:
    Listener(Handler handler, Timing timing) : m_handler(std::move(handler)), m_timing(timing) {}
    ~Listener()
    {
        stop();
        std::unique_lock lock(m_lock);
        m_stopping = true;
        m_wake.notify_all();
        m_ended.wait(lock, [this] { return m_threads == 0; });
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_tls)
            SSL_CTX_free(m_tls);
    }

    bool useTls(const std::string &cert, const std::string &key)
    {
        m_tls = SSL_CTX_new(TLS_server_method());
        if (!m_tls)
            return false;
        SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION);
        SSL_CTX_set_options(m_tls, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
        return SSL_CTX_use_certificate_chain_file(m_tls, cert.c_str()) == 1 &&
               SSL_CTX_use_PrivateKey_file(m_tls, key.c_str(), SSL_FILETYPE_PEM) == 1 &&
               SSL_CTX_check_private_key(m_tls) == 1;
    }

    int bind(const std::string &address, int port)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo *found = nullptr;
        if (::getaddrinfo(address.empty() ? nullptr : address.c_str(), std::to_string(port).c_str(), &hints, &found) !=
            0)
            return -1;
        for (addrinfo *a = found; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
                m_fd = fd;
                break;
            }
            ::close(fd);
        }
        ::freeaddrinfo(found);
        if (m_fd < 0)
            return -1;
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &length);
        makeNonBlocking(m_fd);
        m_running = true;
        return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                                 : reinterpret_cast<sockaddr_in &>(bound).sin_port);
    }

    void run()
    {
        while (m_running && m_fd >= 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 250) <= 0)
                continue;
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&from), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Out of descriptors: let the others finish before the next try.
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::string peer = addressText(from);
            if (!Ledger::instance().open(peer)) {
                // Told why in one short write, then closed: a client address
                // past its share holds no thread.
                static const std::string busy =
                    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n";
                if (!m_tls)
                    (void)::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
                closeSocket(fd);
                continue;
            }
            const int yes = 1;
            // Headers and body go out in separate writes; without this the
            // body waits for the client's delayed ACK (about 40 ms a call).
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            enqueue([this, fd, peer = std::move(peer)] {
                serveSocket(fd, peer);
                Ledger::instance().close(peer);
            });
        }
    }

    void stop() { m_running = false; }

private:
    void serveSocket(int fd, const std::string &peer)
    {
        if (!m_tls) {
            PlainTransport t(fd);
            Connection(t, m_timing, peer, m_handler).serve(m_running);
            closeSocket(fd);
            return;
        }
        SSL *ssl = SSL_new(m_tls);
        if (!ssl) {
            closeSocket(fd);
            return;
        }
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_fd(ssl, fd);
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
                !await(fd, e == SSL_ERROR_WANT_WRITE ? Want::Write : Want::Read, m_timing.readWrite, deadline))
                break;
        }
        if (accepted) {
            TlsTransport t(fd, ssl);
            Connection(t, m_timing, peer, m_handler).serve(m_running);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        closeSocket(fd);
    }

    void enqueue(std::function<void()> job)
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
        if (size_t(m_idle) >= m_jobs.size()) {
            m_wake.notify_one();
            return;
        }
        ++m_threads;
        std::thread([this] { work(); }).detach();
    }

    void work()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            ++m_idle;
            const bool got =
                m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_stopping || !m_jobs.empty(); });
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

    Handler m_handler;
    Timing m_timing;
    SSL_CTX *m_tls = nullptr;
    int m_fd = -1;
    std::atomic<bool> m_running{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_jobs;
    int m_threads = 0;
    int m_idle = 0;
    bool m_stopping = false;
};

Server::Server(Handler handler, Timing timing) : m(std::make_unique<Listener>(std::move(handler), timing)) {}
Server::~Server() = default;
bool Server::useTls(const std::string &certFile, const std::string &keyFile)
{
    return m->useTls(certFile, keyFile);
}
int Server::bind(const std::string &address, int port)
{
    return m->bind(address, port);
}
void Server::run()
{
    m->run();
}
void Server::stop()
{
    m->stop();
}

}   // namespace httpconn
