#pragma once

#include <QtGlobal>
#include <sys/socket.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The connections of the HTTP server, as cpp-httplib would serve them but
// with the bounds a server facing many offices needs: every request must
// arrive whole within its time and its size, bytes sent ahead (pipelined
// requests) wait in the connection's buffer for their turn, and a connection
// waits on a thread of its own so that slow peers hold no method worker.
namespace httpconn {

// Why reading the current request stopped.
enum class Failure { None, TimedOut, TooLarge, Closed };

// The connection this thread serves, for the request handlers.
class Connection
{
public:
    virtual ~Connection() = default;
    // The headers are in: the body may take this many more bytes as sent
    // (chunk framing and any compression included).
    virtual void allowBody(qint64 rawBytes) = 0;
    // Ends the connection once the answer is out (the rest of a refused body
    // is not read).
    virtual void closeAfterReply() = 0;
    virtual Failure failure() const = 0;
};

// The connection of the calling thread; nullptr outside one.
Connection *current();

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

// A thread per open connection, up to maxConnections; a connection beyond
// them is closed at once. Threads left without a connection wait a while for
// the next one, then end.
class ConnectionThreads : public httplib::TaskQueue
{
public:
    explicit ConnectionThreads(int maxConnections) : m_max(maxConnections) {}
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void serve();

    const int m_max;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_jobs;
    int m_threads = 0;
    int m_idle = 0;
    bool m_stopping = false;
};

struct Timing {
    std::chrono::seconds keepAlive;   // between requests
    std::chrono::seconds readWrite;   // one silent read or blocked write
};

// Plain http.
class Server : public httplib::Server
{
public:
    explicit Server(Timing timing) : m_timing(timing) {}
    // After binding: room for a burst of connections waiting to be accepted
    // (cpp-httplib asks for 5, and a sixth waits a second for its retry).
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    bool process_and_close_socket(socket_t sock) override;
    Timing m_timing;
};

// https: the handshake too must end within a request's time.
class TlsServer : public httplib::SSLServer
{
public:
    TlsServer(const char *cert, const char *key, Timing timing) : httplib::SSLServer(cert, key), m_timing(timing) {}
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    bool process_and_close_socket(socket_t sock) override;
    Timing m_timing;
};

} // namespace httpconn
