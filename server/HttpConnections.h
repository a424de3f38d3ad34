#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The connections of the HTTP server. Requests are framed by Boost.Beast's
// parser, strictly (RFC 9112): whatever a proxy in front could read another
// way (two lengths, a length beside chunked, a coding that is not chunked, a
// bare LF, a folded line, a chunk size that is not plain hex) is answered 400
// and the connection ends, so nothing of it ever runs. Every request must
// arrive whole within its time and its size; bytes sent ahead (pipelined
// requests) wait in the connection's buffer for their turn; each connection
// waits on a thread of its own so that slow peers hold no method worker; and
// what one client address may hold at once (connections, bodies, replies) is
// bounded, so that a few peers cannot keep the others out.
class ReplyAllowance;

namespace httpconn {

struct Field {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;
    std::string target;   // as sent
    std::string path;     // origin-form and percent-decoded, without the query
    int version = 11;     // 10 or 11
    std::vector<Field> fields;
    std::string peer;   // the client's address
    bool hasBody = false;
    bool chunked = false;

    // The value of the first field of that name (names compare without case),
    // "" when there is none.
    std::string value(std::string_view name) const;
    bool has(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::vector<Field> fields;
    std::string contentType = "application/json";
    // The body is head, then bulk, then tail: a table's text goes out as the
    // method made it, without being copied into one string.
    std::string body;
    QByteArray bulk;
    std::string tail;
    // Ends the connection once the reply is out (the rest of a refused body
    // is not read).
    bool close = false;
    // What the method took of the replies' allowances as it built the body:
    // counted already, and given back when the reply is dropped once written.
    std::shared_ptr<ReplyAllowance> allowance;

    void set(std::string name, std::string value) { fields.push_back({std::move(name), std::move(value)}); }
    qint64 size() const { return qint64(body.size()) + bulk.size() + qint64(tail.size()); }
};

// Why reading a body stopped.
enum class Failure { None, TimedOut, TooLarge, HeadTooLarge, Malformed, Closed, Refused };

// The body of the request being served, as it arrives.
class Body
{
public:
    virtual ~Body() = default;
    // Hands each piece of the body, as sent but without its chunk framing, to
    // sink until it is all there; sink returns false to stop. Returns None
    // when the body is whole, and why it is not otherwise.
    virtual Failure read(const std::function<bool(const char *, size_t)> &sink) = 0;
    // Takes bytes of the bodies' allowances (all clients', this client
    // address's) for what this request holds; they come back when it ends.
    // False when either is spent.
    virtual bool hold(qint64 bytes) = 0;
};

using Handler = std::function<void(const Request &, Body &, Reply &)>;

// The places of the method workers: a request that has arrived whole runs
// its method on its own connection's thread once it holds a place, and only
// that many run at once. What is kept per worker (the database connections,
// see WorkerPlace.h) belongs to the place, and the place freed last is taken
// first, so a client's calls one after the other find it warm.
class Workers
{
public:
    explicit Workers(int count);
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // Runs job once a place is free; its exception comes back as it is.
    template <class F>
    auto run(F job) -> decltype(job())
    {
        const Place place(*this);
        return job();
    }

private:
    struct Place {
        explicit Place(Workers &workers);
        ~Place();
        Workers &workers;
        int index;
        int before;
    };

    std::mutex m_lock;
    std::condition_variable m_freed;
    std::vector<int> m_free;
};

struct Timing {
    std::chrono::seconds keepAlive;   // between requests
    std::chrono::seconds readWrite;   // one silent read or blocked write
};

class Listener;

// Plain http, or https with a certificate and its key (PEM files).
class Server
{
public:
    Server(Handler handler, Timing timing);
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

private:
    std::unique_ptr<Listener> m;
};

}   // namespace httpconn
