// What logins and sessions cost the stand-in server, over raw keep-alive
// connections as a busy office and a hostile peer would send them.
// Targets: new HTTP sessions a second at 100,000 sessions made at least 0.8
// times the rate at 1,000 (BM_NewSessions); 张明's right password from an
// address that keeps 40 wrong logins in flight over 21 other names is in
// within 5 s every time (BM_RightLoginBesideSpray slowest_s < 5, refused 0);
// EchoString from a logged-in client at 50 connections (BM_EchoLoggedIn
// calls_per_s) as high as from a client that never logged in (BM_EchoAnonymous).

#include "BenchSession.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Filled by main's setup and dropped by its teardown; the benchmarks below speak over Wire and do
// not call through it.
std::unique_ptr<ServerProxy> proxyOfBench;

// One keep-alive connection that sends requests and reads their replies,
// pipelined or one after the other.
class Wire
{
public:
    Wire(int port, const char *from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
        // Small requests go out at once instead of waiting for earlier data to be acknowledged, a
        // delay that would end up in the timings.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A recv that gets nothing for 60 seconds fails, so read gives status 0 and a thread
        // waiting on a silent server can still be joined.
        timeval wait{60, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Wire() { ::close(m_fd); }
    // Wire owns its descriptor, and a copy would close it a second time.
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;
    bool ok() const { return m_ok; }

    bool send(const std::string &bytes)
    {
        // One send may take just part of the bytes, so the loop goes on from done. MSG_NOSIGNAL
        // turns a write to a closed connection into an error return; without it SIGPIPE would end
        // the whole process.
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return m_ok = false;
            done += size_t(n);
        }
        return true;
    }
    // The next reply: its status (0 when the connection failed), its
    // Pragma and its body.
    struct Reply {
        int status = 0;
        std::string pragma;
        std::string body;
    };
    Reply read()
    {
        Reply out;
        size_t end;
        // Bytes after the blank line stay in m_buffer: with pipelined requests one recv may bring
        // several replies, and they are handed out one per call, in order.
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return out;
        const std::string head = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 4);
        // The status follows the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
        out.status = std::atoi(head.c_str() + 9);
        size_t length = 0;
        for (size_t at = 0; at < head.size();) {
            size_t eol = head.find("\r\n", at);
            // The head was cut before its closing line breaks, so the last header has none of its
            // own and runs to the end; at then passes head.size() and the loop stops.
            if (eol == std::string::npos)
                eol = head.size();
            const std::string line = head.substr(at, eol - at);
            // HTTP header names may come in any case. Without this header length stays 0 and the
            // body is empty.
            if (strncasecmp(line.c_str(), "content-length:", 15) == 0)
                length = size_t(std::atoll(line.c_str() + 15));
            if (strncasecmp(line.c_str(), "pragma:", 7) == 0)
                out.pragma = line.substr(7);
            at = eol + 2;
        }
        while (m_buffer.size() < length)
            if (!fill()) {
                // A body cut short must not pass for a success, so the status already parsed is
                // taken back.
                out.status = 0;
                return out;
            }
        out.body = m_buffer.substr(0, length);
        m_buffer.erase(0, length);
        return out;
    }

private:
    bool fill()
    {
        char piece[16384];
        const ssize_t n = ::recv(m_fd, piece, sizeof piece, 0);
        if (n <= 0)
            return m_ok = false;
        m_buffer.append(piece, size_t(n));
        return true;
    }
    int m_fd = -1;
    bool m_ok = false;
    std::string m_buffer;
};

int serverPort() { return benchSession().server->port(); }

std::string basicOpen(const QString &user)
{
    const QByteArray basic = (user + QStringLiteral(":PC[<bench> <linux>]")).toUtf8().toBase64();
    return "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: bench\r\nAuthorization: Basic " +
           basic.toStdString() + "\r\n\r\n";
}

// params holds the method's arguments, one element each. toJson gives UTF-8 and body.size() counts
// bytes, so Content-Length also fits Chinese text. %22 is the URL form of the quotes around the
// method name.
std::string callRequest(const std::string &session, const QString &method, const QJsonArray &params)
{
    const std::string body =
        QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact).toStdString();
    return "POST /datasnap/rest/TServerMethods1/%22" + method.toStdString() +
           "%22 HTTP/1.1\r\nHost: bench\r\nContent-Type: text/plain;charset=UTF-8\r\nPragma: dssession=" + session +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The inputs of a method that takes one array of texts.
QJsonArray texts(const QStringList &items)
{
    // The list becomes one element of the outer array, so texts({"1", "2"}) is [["1","2"]]: a
    // single argument that is itself an array.
    QJsonArray out;
    out.append(QJsonArray::fromStringList(items));
    return out;
}

std::string sessionOf(const Wire::Reply &r)
{
    // The session runs from after the 10 characters of "dssession=" to the next comma or the end:
    // "dssession=12.34,dssessionexpires=1200000" gives "12.34". The "=" in the search keeps
    // dssessionexpires from matching.
    const size_t at = r.pragma.find("dssession=");
    if (at == std::string::npos)
        return {};
    const size_t end = r.pragma.find(',', at);
    return r.pragma.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

// A client with its own session on its own connection.
struct Client {
    // Held by pointer because Wire can't be copied or moved; this keeps Client movable, which the
    // sprayers need to replace a broken one.
    std::unique_ptr<Wire> wire;
    QString user = NewBenchUser();
    std::string session;

    explicit Client(const char *from = "127.0.0.1") : wire(std::make_unique<Wire>(serverPort(), from))
    {
        // An open that fails is not reported here; it shows as an empty session.
        wire->send(basicOpen(user));
        session = sessionOf(wire->read());
    }
    Wire::Reply call(const QString &method, const QJsonArray &params)
    {
        if (!wire->send(callRequest(session, method, params)))
            return {};
        return wire->read();
    }
    QString firstText(const QString &method, const QJsonArray &params)
    {
        // Takes the text at result[0][0]. A failed call, unreadable JSON or another shape gives an
        // empty string, which never equals the "0" callers compare with.
        const Wire::Reply r = call(method, params);
        const QJsonValue v = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value(QStringLiteral("result"));
        return v.toArray().at(0).toArray().at(0).toString();
    }
    QString logIn(int staffId, const QString &password)
    {
        // All three calls carry the same session and run one after the other. The returned code is
        // "0" for a login that was accepted.
        call(QStringLiteral("XT_CheckSrvState"), {QString()});
        call(QStringLiteral("XT_LoginAccout"), {1});
        const QString id = QString::number(staffId);
        return firstText(QStringLiteral("XT_LoginUser"), texts({"1", id, id, password, "1", user}));
    }
};

// Sessions made so far by BM_NewSessions, from addresses 127.0.1.x in turn.
int sessionsMade = 0;

// Makes count sessions over 8 connections, 64 requests in flight on each;
// false when a reply failed.
bool makeSessions(int count)
{
    constexpr int kConnections = 8;
    constexpr int kInFlight = 64;
    // Shared by the threads: the first failure makes the others stop before their next batch.
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConnections; ++c)
        threads.emplace_back([&, c] {
            const std::string from = "127.0.1." + std::to_string(1 + (sessionsMade / 4000 + c) % 200);
            Wire w(serverPort(), from.c_str());
            // The first count % 8 threads take one session more, so the shares add up to count: 10
            // sessions split into 2, 2, 1, 1, 1, 1, 1, 1.
            const int mine = count / kConnections + (c < count % kConnections ? 1 : 0);
            for (int done = 0; done < mine && ok;) {
                const int batch = std::min(kInFlight, mine - done);
                // A batch is written in one go and its replies are all read before the next one
                // starts. A share of 500 goes out as seven batches of 64 and one of 52.
                std::string bytes;
                for (int i = 0; i < batch; ++i)
                    bytes += basicOpen(NewBenchUser());
                if (!w.send(bytes)) {
                    ok = false;
                    return;
                }
                for (int i = 0; i < batch; ++i)
                    if (w.read().status != 200) {
                        ok = false;
                        return;
                    }
                done += batch;
            }
        });
    for (std::thread &t : threads)
        t.join();
    // Changed after the joins, since the threads read it to choose their addresses.
    sessionsMade += count;
    return ok;
}

// New sessions a second once the server holds (or has recycled) the given
// number; an honest client's dssession call beside them, its slowest.
void BM_NewSessions(benchmark::State &state)
{
    const int target = int(state.range(0));
    // Only the missing sessions are made. After a whole run at 1,000 the count stands at 1,000 + 5
    // x 4,000 = 21,000, so the run at 100,000 adds 79,000 first, outside the measured time.
    if (sessionsMade < target && !makeSessions(target - sessionsMade)) {
        state.SkipWithError("making sessions failed");
        return;
    }
    Client honest;
    std::atomic<bool> stop{false};
    std::atomic<qint64> slowestUs{0};
    // This thread alone writes slowestUs, so comparing and then storing loses no value. The pause
    // of 2 ms keeps its calls a light load beside the session makers.
    std::thread caller([&] {
        while (!stop) {
            const auto t0 = Clock::now();
            honest.call(QStringLiteral("EchoString"), {QStringLiteral("x")});
            const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
            if (us > slowestUs)
                slowestUs = us;
            std::this_thread::sleep_for(2ms);
        }
    });
    // The same 4,000 as in makeSessions' address choice, so each batch moves the addresses on by
    // one.
    constexpr int kBatch = 4000;
    qint64 made = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!makeSessions(kBatch)) {
            state.SkipWithError("making sessions failed");
            break;
        }
        made += kBatch;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // Reached after a failed batch as well, because the loop is left with break: a thread still
    // joinable when destroyed would terminate the program. Without stop the join would not return.
    stop = true;
    caller.join();
    // kIsRate divides by the run's time, here the manual one: 20,000 sessions in 10 measured
    // seconds show as 2,000.
    state.counters["sessions_per_s"] = benchmark::Counter(double(made), benchmark::Counter::kIsRate);
    state.counters["honest_slowest_ms"] = double(slowestUs.load()) / 1000;
}
BENCHMARK(BM_NewSessions)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int kFirstSprayed = 201;
constexpr int kSprayedNames = 21;

bool seedSprayedStaff()
{
    // One transaction for all the names. A single arg fills each %1 in its row, so the first is
    // 201, 'P201', '喷201'. "insert or ignore" leaves rows from an earlier run alone, so seeding
    // can be repeated.
    QString sql = QStringLiteral("begin;");
    for (int i = 0; i < kSprayedNames; ++i)
        sql += QStringLiteral("insert or ignore into aa_staff (staffid, tablecode, name, departmentname, type, loginflag) "
                              "values (%1, 'P%1', '喷%1', '营业厅', '收款人', 1);")
                   .arg(kFirstSprayed + i);
    return ExecOnServerFile(benchSession().server->dataDir() + QStringLiteral("/account_1.db"), sql + QStringLiteral("commit;"));
}

// 40 wrong logins kept in flight from 127.0.0.2 over 21 names, and 张明
// (staff 2) logging in from the same address with his right password:
// how long he takes, and how often he is refused.
void BM_RightLoginBesideSpray(benchmark::State &state)
{
    if (!seedSprayedStaff()) {
        state.SkipWithError("cannot seed the staff");
        return;
    }
    const QString password = benchSession().server->options().demoPassword;
    std::atomic<bool> stop{false};
    std::atomic<qint64> sprayed{0};
    std::vector<std::thread> sprayers;
    // Each thread waits for its reply before sending again, so 40 threads keep at most 40 logins
    // in flight.
    for (int i = 0; i < 40; ++i)
        sprayers.emplace_back([&, i] {
            Client c("127.0.0.2");
            c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
            c.call(QStringLiteral("XT_LoginAccout"), {1});
            for (int n = 0; !stop; ++n) {
                // Threads start on different names and move on by one each time: thread 0 goes
                // 201, 202 and so on, thread 39 starts at 201 + 39 % 21 = 219. After 221 comes 201
                // again.
                const QString id = QString::number(kFirstSprayed + (i + n) % kSprayedNames);
                // Status 0 means the connection broke, and a new Client takes its place. A refusal
                // with an HTTP status keeps the connection.
                if (c.call(QStringLiteral("XT_LoginUser"), texts({"1", id, id, QStringLiteral("wrong%1").arg(n), "1", c.user}))
                        .status == 0)
                    c = Client("127.0.0.2");
                ++sprayed;
            }
        });
    const auto sprayStart = Clock::now();
    // Timing starts once 200 attempts are through, five a thread on average, so the first login
    // already meets the spray.
    while (sprayed < 200)
        std::this_thread::sleep_for(10ms);
    double slowest = 0;
    int refused = 0;
    for (auto _ : state) {
        Client zhang("127.0.0.2");
        zhang.call(QStringLiteral("XT_CheckSrvState"), {QString()});
        zhang.call(QStringLiteral("XT_LoginAccout"), {1});
        // Connecting and the two calls before the login stay outside the measured time.
        const auto t0 = Clock::now();
        const QString code = zhang.firstText(QStringLiteral("XT_LoginUser"), texts({"1", "2", "2", password, "1", zhang.user}));
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        // Any code but "0" adds one, and so does a failed call, whose text is empty.
        refused += code != QLatin1String("0");
        slowest = std::max(slowest, took);
        state.SetIterationTime(took);
        // The spray goes on during this pause, which is not part of the manual time.
        std::this_thread::sleep_for(1s);
    }
    stop = true;
    for (std::thread &t : sprayers)
        t.join();
    // The slowest login is kept because the target holds for each of them; a mean could hide one
    // long wait.
    state.counters["slowest_s"] = slowest;
    state.counters["refused"] = refused;
    state.counters["sprayed_per_s"] = double(sprayed.load()) / std::chrono::duration<double>(Clock::now() - sprayStart).count();
}
BENCHMARK(BM_RightLoginBesideSpray)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// EchoString from 50 connections at once for two seconds, each connection
// calling as soon as its reply is in: calls a second.
void echoAtFifty(benchmark::State &state, bool loggedIn)
{
    constexpr int kConnections = 50;
    // Stays alive to the end of the function, so its connection is open while the others use its
    // session.
    Client owner;
    if (loggedIn) {
        const QString code = owner.logIn(1, benchSession().server->options().demoPassword);
        if (code != QLatin1String("0")) {
            state.SkipWithError(qPrintable(QStringLiteral("login failed: ") + code));
            return;
        }
    }
    // Built once and read by all threads: the 50 connections share the owner's session, and the
    // two benchmarks differ in whether that session has logged in.
    const std::string request = callRequest(owner.session, QStringLiteral("EchoString"), {QStringLiteral("hello")});
    qint64 calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<qint64> done{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kConnections; ++i)
            threads.emplace_back([&] {
                Wire w(serverPort());
                while (!stop) {
                    if (!w.send(request) || w.read().status != 200) {
                        failed = true;
                        return;
                    }
                    ++done;
                }
            });
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(2s);
        stop = true;
        for (std::thread &t : threads)
            t.join();
        // Taken after the joins, so calls still under way when stop was set are covered by the
        // time as well as the count.
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        if (failed) {
            state.SkipWithError("a call failed");
            return;
        }
        calls += done;
        seconds += took;
        state.SetIterationTime(took);
    }
    // Total calls over total time, not a mean of rates: 60,000 calls in 6 seconds give 10,000.
    state.counters["calls_per_s"] = double(calls) / seconds;
}
void BM_EchoAnonymous(benchmark::State &state) { echoAtFifty(state, false); }
void BM_EchoLoggedIn(benchmark::State &state) { echoAtFifty(state, true); }
BENCHMARK(BM_EchoAnonymous)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EchoLoggedIn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A null proxy from start makes the setup return false.
    return RunBenchmarks(
        argc, argv, [] { return (proxyOfBench = benchSession().start(NewBenchUser())) != nullptr; },
        "BM_NewSessions/100000 sessions_per_s >= 0.8 x BM_NewSessions/1000; BM_RightLoginBesideSpray slowest_s < 5, "
        "refused 0; BM_EchoLoggedIn calls_per_s near BM_EchoAnonymous",
        [] { proxyOfBench.reset(); });
}
