// The stand-in server's transport over loopback, beside a peer that answers
// every request with a fixed reply (nginx with `return 200` when it is
// installed, `apt-get install -y nginx-light`; else a minimal Boost.Asio
// server of this bench), measured by the same client in one run:
//   - an EchoString round trip on one kept-alive connection;
//   - the requests a second of 50 connections side by side;
//   - an honest call's latency (a call on a kept-alive connection, and the
//     opening of a connection) beside 10,000 connections from 20 addresses
//     dripping a byte every 4 s;
//   - the server's memory (VmRSS, VmHWM) at 10,000 idle connections.
// Targets: EchoString under 0.5 ms median (as in rpc_bench); 50 connections
// at least a quarter of the fixed peer's throughput; the honest call under
// 50 ms median beside the drips; 10,000 idle connections under 100 MB of
// growth. The drips' server lets requests take 600 s, so that they stay.

#include "BenchSession.h"
#include "RawHttp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same minimal client for both peers: one kept-alive connection,
// requests written whole, replies read by their Content-Length.
class Client
{
public:
    explicit Client(int port) : m_socket(port), m_fd(m_socket.connected() ? m_socket.fd() : -1) {}

    // The status of the reply, 0 when there is none; the reply's head in head.
    int exchange(const std::string &request, std::string *head = nullptr)
    {
        if (m_fd < 0 || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        for (;;) {
            const size_t end = m_in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = m_in.find("Content-Length: ");
                const size_t length = at < end ? std::strtoull(m_in.c_str() + at + 16, nullptr, 10) : 0;
                if (m_in.size() >= end + 4 + length) {
                    const int status = std::atoi(m_in.c_str() + 9);
                    if (head)
                        *head = m_in.substr(0, end);
                    m_in.erase(0, end + 4 + length);
                    return status;
                }
            }
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return 0;
            m_in.append(buffer, size_t(n));
        }
    }

private:
    rawhttp::RawSocket m_socket;
    int m_fd;
    std::string m_in;
};

// A minimal fixed-reply server: reads each request's head and body and
// answers them all alike.
class FixedPeer
{
public:
    FixedPeer() : m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        boost::asio::co_spawn(m_io, accept(), boost::asio::detached);
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    ~FixedPeer()
    {
        m_io.stop();
        for (auto &t : m_threads)
            t.join();
    }
    int port() const { return m_acceptor.local_endpoint().port(); }

private:
    boost::asio::awaitable<void> accept()
    {
        for (;;) {
            auto socket = co_await m_acceptor.async_accept(boost::asio::make_strand(m_io), boost::asio::use_awaitable);
            socket.set_option(boost::asio::ip::tcp::no_delay(true));
            boost::asio::co_spawn(socket.get_executor(), serve(std::move(socket)), boost::asio::detached);
        }
    }
    static boost::asio::awaitable<void> serve(boost::asio::ip::tcp::socket socket)
    {
        static const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"result\":[\"x\"]}\n";
        std::string in;
        char buffer[16384];
        boost::system::error_code ec;
        for (;;) {
            const size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = in.find("Content-Length: ");
                const size_t length = at < end ? std::strtoull(in.c_str() + at + 16, nullptr, 10) : 0;
                if (in.size() >= end + 4 + length) {
                    in.erase(0, end + 4 + length);
                    co_await boost::asio::async_write(socket, boost::asio::buffer(reply),
                                                      boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                    if (ec)
                        co_return;
                    continue;
                }
            }
            const size_t n = co_await socket.async_read_some(
                boost::asio::buffer(buffer), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec)
                co_return;
            in.append(buffer, n);
        }
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
};

// nginx answering `return 200`, when it is installed.
class Nginx
{
public:
    bool start()
    {
        QString binary = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (binary.isEmpty() && QFile::exists(QStringLiteral("/usr/sbin/nginx")))
            binary = QStringLiteral("/usr/sbin/nginx");
        if (binary.isEmpty() || !m_dir.isValid())
            return false;
        {
            boost::asio::io_context io;
            boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
            m_port = probe.local_endpoint().port();
        }
        QFile conf(m_dir.filePath(QStringLiteral("nginx.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(
            QStringLiteral("worker_processes 2; error_log stderr; pid %1/nginx.pid;\n"
                           "events { worker_connections 4096; }\n"
                           "http { access_log off; client_body_temp_path %1; proxy_temp_path %1;\n"
                           "  fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1;\n"
                           "  server { listen 127.0.0.1:%2; keepalive_requests 1000000;\n"
                           "    location / { default_type application/json; return 200 '{\"result\":[\"x\"]}'; } } }\n")
                .arg(m_dir.path())
                .arg(m_port)
                .toUtf8());
        conf.close();
        m_process.start(binary, {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"), conf.fileName(),
                                 QStringLiteral("-g"), QStringLiteral("daemon off;")});
        if (!m_process.waitForStarted(10000))
            return false;
        for (const auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
            Client c(m_port);
            if (c.exchange("GET / HTTP/1.1\r\nHost: x\r\n\r\n") == 200)
                return true;
        }
        return false;
    }
    ~Nginx()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

std::unique_ptr<ServerHarness> server;
std::unique_ptr<Nginx> nginx;
std::unique_ptr<FixedPeer> fixedPeer;
int fixedPort = 0;
std::string session;   // the Pragma line of a dssession

std::string echoRequest(const std::string &host)
{
    static const std::string body = "{\"_parameters\":[\"hello\"]}";
    return "POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nHost: " + host + "\r\n" + session +
           "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

std::string openRequest()
{
    const QByteArray basic = (NewBenchUser() + QStringLiteral(":PC[bench]")).toUtf8().toBase64();
    return "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " +
           basic.toStdString() + "\r\n\r\n";
}

qint64 memoryKb(const char *what)
{
    return rawhttp::memoryKb(server->pid(), what);
}

int serverDescriptors()
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(server->pid()))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

enum class Peer { Lanli, Fixed };

int portOf(Peer p)
{
    return p == Peer::Lanli ? server->port() : fixedPort;
}

using Crowd = std::vector<std::unique_ptr<rawhttp::RawSocket>>;

// Connections from 20 addresses (127.0.0.2 ...), as many as asked.
Crowd crowd(int count)
{
    Crowd out;
    for (int i = 0; i < count; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i % 20);
        out.push_back(std::make_unique<rawhttp::RawSocket>(server->port(), from.c_str()));
        if (!out.back()->connected())
            out.pop_back();
    }
    return out;
}

void BM_Memory10000Idle(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 before = memoryKb("VmRSS");
        const int fdsBefore = serverDescriptors();
        Crowd idle = crowd(10000);
        // Until the server has taken them all (each is a descriptor of its
        // own), well within the keep-alive time that lets them go.
        int held = 0;
        qint64 most = 0;
        for (const auto until = Clock::now() + 3s; Clock::now() < until;) {
            held = std::max(held, serverDescriptors() - fdsBefore);
            most = std::max(most, memoryKb("VmRSS"));
            std::this_thread::sleep_for(100ms);
        }
        state.counters["held"] = held;
        state.counters["rss_MB"] = double(most) / 1024;
        state.counters["hwm_MB"] = double(memoryKb("VmHWM")) / 1024;
        state.counters["kB_per_connection"] = double(most - before) / std::max(1, held);
        idle.clear();
        std::this_thread::sleep_for(1s);
    }
}
// First, while the server's memory is as it started.
BENCHMARK(BM_Memory10000Idle)->Iterations(1)->Unit(benchmark::kMillisecond);

// EchoString on a kept-alive connection of its own: round trips alone, and
// the requests a second of 50 side by side.
void BM_Echo(benchmark::State &state, Peer peer)
{
    Client c(portOf(peer));
    const std::string request = echoRequest("x");
    for (auto _ : state)
        if (c.exchange(request) != 200)
            state.SkipWithError("no 200");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Echo, lanli, Peer::Lanli)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Echo, fixed_peer, Peer::Fixed)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Echo, lanli, Peer::Lanli)->Threads(50)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Echo, fixed_peer, Peer::Fixed)
    ->Threads(50)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

void BM_HonestCallBeside10000Drips(benchmark::State &state, bool opening)
{
    const qint64 rssBefore = memoryKb("VmRSS");
    Crowd drips = crowd(10000);
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        static const std::string line = "POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nX-Drip: ";
        for (size_t at = 0; dripping; ++at) {
            for (auto &d : drips)
                (void)::send(d->fd(), &line[at % line.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 40 && dripping; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(1s);
    Client kept(server->port());
    const std::string echo = echoRequest("x");
    for (auto _ : state) {
        if (opening) {
            Client fresh(server->port());
            if (fresh.exchange(openRequest()) != 200)
                state.SkipWithError("opening refused");
        } else if (kept.exchange(echo) != 200) {
            state.SkipWithError("call refused");
        }
    }
    state.counters["drips"] = double(drips.size());
    state.counters["server_rss_growth_MB"] = double(memoryKb("VmRSS") - rssBefore) / 1024;
    dripping = false;
    dripper.join();
    drips.clear();
    std::this_thread::sleep_for(1s);
}
BENCHMARK_CAPTURE(BM_HonestCallBeside10000Drips, call, false)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK_CAPTURE(BM_HonestCallBeside10000Drips, opening, true)->Unit(benchmark::kMillisecond)->Iterations(200);

bool setUp()
{
    rawhttp::raiseOpenFiles();
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 11000) {
        std::fprintf(stderr, "the bench needs 11000 open files, the system allows %llu\n",
                     (unsigned long long)files.rlim_cur);
        return false;
    }
    ServerHarness::Options options;
    options.demo = false;
    // The drips live as long as the bench needs them; 500 an address.
    options.extraArgs = QStringList{QStringLiteral("--request-seconds"), QStringLiteral("600"),
                                    QStringLiteral("--connections-per-address"), QStringLiteral("1000")};
    server = std::make_unique<ServerHarness>(options);
    server->start();
    Client c(server->port());
    std::string head;
    if (c.exchange(openRequest(), &head) != 200)
        return false;
    const size_t at = head.find("dssession=");
    session = "Pragma: " + head.substr(at, head.find(',', at) - at) + "\r\n";
    nginx = std::make_unique<Nginx>();
    if (nginx->start()) {
        fixedPort = nginx->port();
        std::printf("fixed peer: nginx\n");
    } else {
        nginx.reset();
        fixedPeer = std::make_unique<FixedPeer>();
        fixedPort = fixedPeer->port();
        std::printf("fixed peer: the bench's own Boost.Asio server (nginx is not installed)\n");
    }
    return true;
}

}   // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "EchoString median < 0.5 ms; 50 connections at least a quarter of the fixed peer's "
                         "throughput; the honest call under 50 ms beside 10,000 drips; 10,000 idle connections under "
                         "100 MB of growth",
                         [] {
                             nginx.reset();
                             fixedPeer.reset();
                             server.reset();
                         });
}
