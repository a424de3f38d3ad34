#include "HttpConnection.h"

#include "BodyDecoder.h"
#include "HttpHandler.h"
#include "Ledger.h"
#include "ReplyAllowance.h"
#include "MethodWorkers.h"
#include "RefusalLog.h"
#include "RequestParser.h"
#include "ServerLimits.h"
#include "TimedStream.h"
#include "TlsContext.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace httpconn {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::awaitable;
using asio::use_awaitable;
using boost::system::error_code;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using timed::Deadline;
using timed::earliest;
using timed::Late;

template <class Stream>
class Connection final : public TimedStream<Stream>
{
    using Base = TimedStream<Stream>;
    using Base::arm;
    using Base::closeGracefully;
    using Base::closeSocket;
    using Base::disarm;
    using Base::fill;
    using Base::held;
    using Base::hold;
    using Base::m_begin;
    using Base::m_buffer;
    using Base::m_end;
    using Base::m_late;
    using Base::m_received;
    using Base::m_stream;
    using Base::socket;
    using Base::tls;
    using Base::writeAll;

public:
    Connection(Stream stream, std::unique_ptr<LedgerSeat> &seat, ConnectionContext &cx)
        : Base(std::move(stream), cx.timing.readWrite)
        , m_retry(m_stream.get_executor())
        , m_seat(std::move(seat))
        , m_peer(m_seat->address())
        , m_cx(cx)
    {}

    static awaitable<void> serve(std::shared_ptr<Connection> self)
    {
        try {
            co_await self->serveAll();
        } catch (const std::exception &e) {
            // Whatever went wrong ends this connection only.
            self->m_cx.log.note("connection failed", self->m_peer, e.what());
        }
        self->closeSocket();
    }

private:
    // Runs job on a method worker. The coroutine then goes on on that worker
    // when it can hold the connection (TimedStream::hold), or on its own
    // executor; either way it holds no thread while the job waits for one.
    // On a worker that holds the connection already the job runs at once.
    template <class Job>
    awaitable<void> onWorker(Job job)
    {
        if (held()) {
            job();
            co_return;
        }
        co_await asio::async_initiate<decltype(use_awaitable), void()>(
            [this, job = std::move(job)](auto handler) mutable {
                auto h = std::make_shared<decltype(handler)>(std::move(handler));
                m_cx.workers.post([this, h, job = std::move(job)]() mutable {
                    job();
                    if (!m_cx.workers.crowded() && hold()) {
                        std::move (*h)();
                        return;
                    }
                    auto ex = asio::get_associated_executor(*h);
                    asio::post(ex, [h]() mutable { std::move (*h)(); });
                });
            },
            use_awaitable);
    }

    awaitable<void> serveAll()
    {
        const ServerLimits &limits = ServerLimits::current();
        if constexpr (tls) {
            // The handshake is held to a request's time like the request itself.
            const auto until = Clock::now() + std::chrono::seconds(limits.requestSeconds);
            arm({until, Late::Request});
            error_code ec;
            co_await m_stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, ec));
            disarm();
            if (ec) {
                m_cx.log.note("TLS handshake failed", m_peer, m_late != Late::None ? "timed out" : ec.message());
                co_return;
            }
        }
        while (co_await this->awaitRequest(m_cx.timing.keepAlive, !m_cx.workers.crowded())) {
            if (!co_await serveOne())
                break;
        }
    }

    Deadline readDeadline() const
    {
        return earliest({{Clock::now() + m_cx.timing.readWrite, Late::Silence}, {m_deadline, Late::Request}});
    }

    // The refusal of a request that is not read to its end: the connection
    // goes with it, since what is left of it cannot be told from the next.
    void refuse(Reply &reply, int status, const std::string &kind, const std::string &message)
    {
        reply.refuse(status, message);
        reply.close = true;
        m_cx.log.note(std::to_string(status) + " " + kind, m_peer, message);
    }

    void refuseLate(Reply &reply)
    {
        const ServerLimits &limits = ServerLimits::current();
        switch (m_late) {
        case Late::Silence:
            refuse(reply, 408, "silence",
                   "请求中途停顿超过" + std::to_string(m_cx.timing.readWrite.count()) + "秒，已断开！");
            break;
        case Late::Pace:
            refuse(reply, 408, "slow body",
                   "请求内容送达过慢：" + std::to_string(limits.bodyGraceSeconds) + "秒后平均每秒不足" +
                       ServerLimits::sizeText(limits.bodyRate).toStdString() + "，已断开！");
            break;
        default:
            refuse(reply, 408, "request time",
                   "请求未在" + std::to_string(limits.requestSeconds) + "秒内送达，已断开！");
            break;
        }
    }

    enum class Head { Whole, Refused, Gone };

    // Reads the head up to its last CRLF, however the reads bring its bytes:
    // a head is whole within headerBytes or refused, byte for byte; a request
    // line that is no HTTP/1 request line is refused as soon as it is there.
    awaitable<Head> readHead(size_t &length, Reply &reply)
    {
        const ServerLimits &limits = ServerLimits::current();
        const size_t most = size_t(limits.headerBytes);
        size_t scanned = 0;   // bytes of the head looked at for a bare LF
        bool lineChecked = false;
        for (;;) {
            // Empty lines before a request line are skipped (RFC 9112 2.2).
            while (scanned == 0 && m_end - m_begin >= 2 && m_buffer[m_begin] == '\r' && m_buffer[m_begin + 1] == '\n')
                m_begin += 2;
            const std::string_view seen(m_buffer.data() + m_begin, std::min(m_end - m_begin, most));
            const size_t end = seen.find("\r\n\r\n");
            const std::string_view head = end == std::string_view::npos ? seen : seen.substr(0, end + 4);
            for (; scanned < head.size(); ++scanned) {
                if (head[scanned] == '\n' && (scanned == 0 || head[scanned - 1] != '\r')) {
                    refuse(reply, 400, "framing", "Bad request: bare LF");
                    co_return Head::Refused;
                }
            }
            const size_t lineEnd = head.find("\r\n");
            if (!lineChecked && lineEnd != std::string_view::npos) {
                if (const char *why = RequestParser::unsoundRequestLine(head.substr(0, lineEnd)); *why) {
                    refuse(reply, 400, "request line", std::string("Bad request: ") + why);
                    co_return Head::Refused;
                }
                lineChecked = true;
            }
            if (end != std::string_view::npos) {
                length = end + 4;
                co_return Head::Whole;
            }
            if (m_end - m_begin >= most) {
                const std::string size = ServerLimits::sizeText(limits.headerBytes).toStdString();
                if (lineEnd != std::string_view::npos)
                    refuse(reply, 431, "head too large", "请求头过大：超过" + size + "，已拒绝！");
                else
                    refuse(reply, 414, "request line too long", "请求行过长：超过" + size + "，已拒绝！");
                co_return Head::Refused;
            }
            const Deadline d = readDeadline();
            if (!co_await fill(m_begin, d)) {
                if (m_late == Late::None)
                    co_return Head::Gone;
                refuseLate(reply);
                co_return Head::Refused;
            }
        }
    }

    enum class BodyEnd { Whole, Malformed, TooLarge, Stopped, Late, Gone };

    // Gives the parser the body as it arrives, the pieces to sink; a chunk's
    // size line (with its extensions, and the last one with the trailer
    // fields) must be whole within chunkLineBytes, byte for byte.
    awaitable<BodyEnd> readBody(RequestParser &parser, const Request &request)
    {
        const ServerLimits &limits = ServerLimits::current();
        const auto start = Clock::now();
        m_received = m_end - m_begin;
        for (;;) {
            if (m_begin < m_end) {
                size_t offer = m_end - m_begin;
                const size_t line = size_t(limits.chunkLineBytes) + (parser.inChunks() ? 2 : 0);
                if (request.chunked)
                    offer = std::min(offer, line);
                error_code ec;
                const size_t used = parser.put(asio::const_buffer(m_buffer.data() + m_begin, offer), ec);
                m_begin += used;
                if (ec && ec != http::error::need_more) {
                    if (parser.stopped)
                        co_return BodyEnd::Stopped;
                    co_return ec == http::error::body_limit ? BodyEnd::TooLarge : BodyEnd::Malformed;
                }
                if (parser.is_done())
                    co_return BodyEnd::Whole;
                if (used == 0 && request.chunked && offer == line)
                    co_return BodyEnd::Malformed;   // a chunk's size line past its bound
                if (used > 0 && m_begin < m_end)
                    continue;
            }
            // A body holds its share only while it comes at a fair pace.
            const auto pace = start + std::max(std::chrono::milliseconds(limits.bodyGraceSeconds * 1000),
                                               std::chrono::milliseconds(m_received * 1000 / limits.bodyRate));
            const Deadline d = earliest({readDeadline(), {pace, Late::Pace}});
            if (!co_await fill(m_begin, d))
                co_return m_late == Late::None ? BodyEnd::Gone : BodyEnd::Late;
        }
    }

    // Reads, runs and answers one request; false when the connection ends.
    awaitable<bool> serveOne()
    {
        const ServerLimits &limits = ServerLimits::current();
        m_deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
        Request request;
        request.peer = m_peer;
        Reply reply;
        size_t headLength = 0;
        const Head head = co_await readHead(headLength, reply);
        if (head == Head::Gone)
            co_return false;
        if (head == Head::Refused)
            co_return co_await answer(reply, request, false);

        RequestParser parser(request);
        // Not eager: the parser stops after the head, so no body byte goes by
        // before the handler has chosen what to do with it.
        parser.eager(false);
        parser.header_limit(std::uint32_t(std::min<qint64>(limits.headerBytes, UINT32_MAX)));
        parser.body_limit(std::uint64_t(limits.requestBytes));
        error_code ec;
        const std::string_view headBytes(m_buffer.data() + m_begin, headLength);
        const size_t used = parser.put(asio::const_buffer(headBytes.data(), headBytes.size()), ec);
        if (ec == http::error::body_limit) {
            // The length it declares is past the limit.
            refuse(reply, 413, "body too large", ServerLimits::requestRefusal().toStdString());
            co_return co_await answer(reply, request, false);
        }
        if (ec || used != headLength || !parser.is_header_done()) {
            refuse(reply, 400, "framing", "Bad request");
            co_return co_await answer(reply, request, false);
        }
        if (const char *why = RequestParser::unsoundHead(headBytes, request); *why) {
            refuse(reply, 400, "framing", std::string("Bad request: ") + why);
            co_return co_await answer(reply, request, false);
        }
        m_begin += headLength;
        if (request.version != 10 && request.version != 11) {
            refuse(reply, 505, "version", "HTTP version not supported");
            co_return co_await answer(reply, request, false);
        }
        if (const char *why = RequestParser::unsoundHost(request); *why) {
            refuse(reply, 400, "host", std::string("Bad request: ") + why);
            co_return co_await answer(reply, request, false);
        }
        if (!RequestParser::pathOf(request.target, request.path)) {
            refuse(reply, 400, "target", "Bad request target");
            co_return co_await answer(reply, request, false);
        }
        request.chunked = parser.chunked();
        request.hasBody = request.chunked || parser.content_length().value_or(0) > 0;
        const bool expects =
            request.version == 11 && request.hasBody && hasToken(request.value("Expect"), "100-continue");

        Handler::Route route = Handler::Route::Answered;
        try {
            route = m_cx.handler.head(request, reply);
        } catch (const std::exception &e) {
            failed(reply, e.what());
        }
        if (route == Handler::Route::Answered && expects) {
            // The client waits for a word before it sends the body it may
            // keep: it gets the answer instead, and the connection ends.
            reply.close = true;
            co_return co_await answer(reply, request, parser.is_done());
        }

        LedgerShare share(m_cx.ledger, Ledger::Kind::Bodies, m_peer);
        BodyDecoder decoder(share);
        if (route == Handler::Route::Call && request.hasBody && !decoder.start(request.value("Content-Encoding"))) {
            refuse(reply, 415, "content coding", "请求的内容编码不受支持！");
            co_return co_await answer(reply, request, false);
        }
        if (request.hasBody) {
            if (route == Handler::Route::Call) {
                parser.sink = [&decoder](const char *data, size_t n) { return decoder.put(data, n); };
                static const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
                std::vector<asio::const_buffer> pieces{asio::buffer(go)};
                if (expects && !co_await writeAll(pieces, Clock::now() + m_cx.timing.readWrite))
                    co_return false;
            }
            const BodyEnd end = co_await readBody(parser, request);
            parser.sink = nullptr;
            if (end == BodyEnd::Gone)
                co_return false;
            if (end != BodyEnd::Whole || (route == Handler::Route::Call && !decoder.finish())) {
                refuseBody(reply, end, decoder.outcome());
                // What the body held is free before the answer goes out.
                std::string().swap(decoder.body());
                share.release();
                co_return co_await answer(reply, request, false);
            }
        }
        if (route != Handler::Route::Answered) {
            // The call, again at the time it asks for as long as it asks.
            const std::string &body = decoder.body();
            for (;;) {
                Reply out;
                // A table's text takes the replies' allowances as it grows.
                out.allowance = std::make_shared<ReplyAllowance>(
                    [this](qint64 bytes) { return m_cx.ledger.take(Ledger::Kind::Replies, m_peer, bytes); },
                    [this](qint64 bytes) { m_cx.ledger.give(Ledger::Kind::Replies, m_peer, bytes); });
                co_await onWorker([&] {
                    const ReplyAllowance::Use use(*out.allowance);
                    try {
                        m_cx.handler.call(request, body, out);
                    } catch (const std::exception &e) {
                        failed(out, e.what());
                    } catch (...) {
                        failed(out, "unknown");
                    }
                });
                if (!out.retryAt) {
                    reply = std::move(out);
                    break;
                }
                // The worker is not kept while the call waits for its turn.
                this->handBack();
                m_retry.expires_at(*out.retryAt);
                error_code ignored;
                co_await m_retry.async_wait(asio::redirect_error(use_awaitable, ignored));
            }
            if (reply.status >= 500)
                m_cx.log.note(std::to_string(reply.status) + " " + Reply::reason(reply.status), m_peer, request.path);
        }
        // The body's memory and share go before the reply takes its own.
        std::string().swap(decoder.body());
        share.release();
        co_return co_await answer(reply, request, parser.is_done() && parser.keep_alive());
    }

    void failed(Reply &reply, const std::string &what)
    {
        reply.refuse(500, "服务器内部错误：" + what);
        m_cx.log.note("500 handler failed", m_peer, what);
    }

    void refuseBody(Reply &reply, BodyEnd end, BodyDecoder::Outcome outcome)
    {
        using O = BodyDecoder::Outcome;
        if (outcome == O::Crowded)
            refuse(reply, 503, "bodies busy", "服务器正忙：同时收到的请求过大，请稍后再试！");
        else if (outcome == O::TooLarge || end == BodyEnd::TooLarge)
            refuse(reply, 413, "body too large", ServerLimits::requestRefusal().toStdString());
        else if (end == BodyEnd::Late)
            refuseLate(reply);
        else if (outcome == O::Broken)
            refuse(reply, 400, "broken compression", "请求的压缩内容已损坏！");
        else if (end == BodyEnd::Malformed)
            refuse(reply, 400, "framing", "Bad request");
        else
            refuse(reply, 400, "incomplete body", "请求不完整！");
    }

    // Writes the reply; false when the connection ends with it.
    awaitable<bool> answer(Reply &reply, const Request &request, bool keepAlive)
    {
        const bool headOnly = request.method == "HEAD";
        // The reply's memory is held until the reader has it; a client
        // address past its share is told the server is busy instead.
        LedgerShare share(m_cx.ledger, Ledger::Kind::Replies, m_peer);
        bool keep = keepAlive && !reply.close;
        // What the method took already while building it is held.
        if (!share.take(std::max<qint64>(0, reply.size() - (reply.allowance ? reply.allowance->held() : 0)))) {
            refuse(reply, 503, "replies busy", repliesCrowdedText().toStdString());
            keep = false;
        }
        const std::string head = reply.head(keep, request.version);
        // However big, a reply must go out at the stated rate after a
        // moment's grace: a slow reader does not hold its memory for long.
        const qint64 size = headOnly ? 0 : reply.size();
        const auto deadline =
            Clock::now() + m_cx.timing.readWrite +
            std::chrono::milliseconds(1000 * size / std::max<qint64>(1, ServerLimits::current().replyRate));
        std::vector<asio::const_buffer> pieces{asio::buffer(head)};
        if (!headOnly)
            pieces.insert(pieces.end(),
                          {asio::buffer(reply.body), asio::buffer(reply.bulk.constData(), size_t(reply.bulk.size())),
                           asio::buffer(reply.tail)});
        const bool written = co_await writeAll(pieces, deadline);
        reply = Reply();
        share.release();
        if (!written)
            co_return false;
        if (!keep) {
            co_await closeGracefully();
            co_return false;
        }
        co_return true;
    }

    asio::steady_timer m_retry;
    std::unique_ptr<LedgerSeat> m_seat;
    const std::string &m_peer;
    ConnectionContext &m_cx;
    Clock::time_point m_deadline;
};

template <class Stream>
void spawn(Stream stream, std::unique_ptr<LedgerSeat> &seat, ConnectionContext &context)
{
    auto executor = stream.get_executor();
    auto c = std::make_shared<Connection<Stream>>(std::move(stream), seat, context);
    asio::co_spawn(executor, Connection<Stream>::serve(std::move(c)), asio::detached);
}

}   // namespace

void HttpConnection::start(tcp::socket socket, std::unique_ptr<LedgerSeat> &seat, ConnectionContext &context)
{
    // Headers and body go out in separate writes; without this the body
    // waits for the client's delayed ACK (about 40 ms a call).
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (context.tls)
        spawn(asio::ssl::stream<tcp::socket>(std::move(socket), context.tls->context()), seat, context);
    else
        spawn(std::move(socket), seat, context);
}

}   // namespace httpconn
