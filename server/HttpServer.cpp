#include "HttpServer.h"

#include "Ledger.h"
#include "Listener.h"
#include "MethodWorkers.h"
#include "RefusalLog.h"
#include "TlsContext.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <thread>
#include <vector>

namespace httpconn {

namespace asio = boost::asio;

// In the order they must go: the I/O context's pending work (connections
// and their coroutines) is destroyed with it, after the workers have ended
// and before the ledger and the log those connections use.
// Each I/O thread runs an I/O context of its own (no locks between them,
// no thread woken to hand work on); the connections are spread over them.
struct Server::Parts {
    Parts(Handler &handler, Timing timing, int workerCount)
        : context{handler, workers, ledger, log, timing, nullptr}
        , ios(makeContexts())
        , workers(workerCount)
        , listener(ios, context)
    {
        for (auto &io : ios)
            busy.push_back(asio::make_work_guard(*io));
    }
    static std::vector<std::unique_ptr<asio::io_context>> makeContexts()
    {
        std::vector<std::unique_ptr<asio::io_context>> out;
        for (int i = 0; i < ioThreads(); ++i)
            out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }
    asio::io_context &io() { return *ios.front(); }

    Ledger ledger;
    RefusalLog log;
    std::unique_ptr<TlsContext> tls;
    ConnectionContext context;
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
    MethodWorkers workers;
    Listener listener;
};

Server::Server(Handler &handler, Timing timing, int workers) : m(std::make_unique<Parts>(handler, timing, workers)) {}

Server::~Server()
{
    stop();
    m->workers.stop();
}

int Server::ioThreads()
{
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 4);
}

bool Server::useTls(const std::string &certFile, const std::string &keyFile)
{
    m->tls = TlsContext::load(certFile, keyFile);
    m->context.tls = m->tls.get();
    return m->tls != nullptr;
}

int Server::bind(const std::string &address, int port)
{
    return m->listener.bind(address, port);
}

void Server::run()
{
    m->listener.start();
    // The counts of refusals come out once their minute is over, even when
    // no new one comes to write them.
    asio::co_spawn(
        m->io(),
        [this]() -> asio::awaitable<void> {
            asio::steady_timer t(m->io());
            for (;;) {
                t.expires_after(std::chrono::seconds(5));
                boost::system::error_code ec;
                co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                m->log.flush();
            }
        },
        asio::detached);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m->ios.size(); ++i) {
        try {
            threads.emplace_back([this, i] { m->ios[i]->run(); });
        } catch (const std::system_error &) {
            // Fewer threads serve as well: this one runs the rest.
            for (size_t j = i; j < m->ios.size(); ++j)
                m->listener.skip(*m->ios[j]);
            break;
        }
    }
    m->io().run();
    for (std::thread &t : threads)
        t.join();
}

void Server::stop()
{
    for (auto &io : m->ios)
        io->stop();
}

}   // namespace httpconn
