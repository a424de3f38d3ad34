// Round trips of the remote-call layer against the real stand-in server.
// Targets: EchoString under 0.5 ms median; AA_GetDataSet of 1,000 rows by 40
// columns, parsed into a dataset, under 15 ms median, and at most twice the
// same client reading the same reply from a peer that only sends it
// (BM_GetDataSetVsFloor vs_floor); eight reads at once of 56 MB replies
// each keep the server's peak resident memory within README's 256 MB of
// replies (BM_EightBigReads peak_mb, with the refused ones counted).

#include "BenchSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The bill columns a bill list reads, 40 of them.
const QString kBillFields = QStringLiteral(
    "saleid,billtype,billdate,billcode,opname,companyno,companyname,linkman,phone,adr,zgname,kjname,skrname,"
    "skfsname,departmentname,remark,amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,f1,j1,y1,s1,b1,"
    "q1,w1,sw1,bw1,qw1,billstate,printqty,smsqty,empdate");

std::unique_ptr<ServerProxy> proxyOfBench;
QString userOfBench;

// The read of BM_GetDataSet1000x40: the newest 1,000 bills by 40 columns.
QJsonArray billsRequest();

// --- Plain HTTP over loopback, for the fixed-reply peer and the raw reads ---

bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one HTTP message (head and Content-Length body) from fd into buffer,
// which may hold bytes read ahead; the message is cut off its front. False at
// the peer's end.
bool readMessage(int fd, std::string &buffer, std::string &message)
{
    char piece[65536];
    for (;;) {
        const size_t head = buffer.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t length = 0;
            for (const char *name : {"Content-Length: ", "content-length: "}) {
                const size_t at = buffer.find(name);
                if (at != std::string::npos && at < head)
                    length = std::strtoull(buffer.c_str() + at + 16, nullptr, 10);
            }
            if (buffer.size() >= head + 4 + length) {
                message = buffer.substr(0, head + 4 + length);
                buffer.erase(0, head + 4 + length);
                return true;
            }
        }
        const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n <= 0)
            return false;
        buffer.append(piece, size_t(n));
    }
}

std::string basicAuthorization(const QString &user)
{
    return "Authorization: Basic " + (user + QStringLiteral(":PC[bench]")).toUtf8().toBase64().toStdString() + "\r\n";
}

std::string callRequest(const QString &user, const char *method, const QJsonArray &params)
{
    const std::string body =
        QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact).toStdString();
    return std::string("POST /datasnap/rest/TServerMethods1/%22") + method + "%22 HTTP/1.1\r\nHost: bench\r\n" +
           basicAuthorization(user) + "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One call on a connection of its own: the whole answer, "" when there is none.
std::string exchange(int port, const std::string &request)
{
    const int fd = connectTo(port);
    std::string buffer, message;
    if (fd < 0 || !sendAll(fd, request.data(), request.size()) || !readMessage(fd, buffer, message))
        message.clear();
    if (fd >= 0)
        ::close(fd);
    return message;
}

int statusOf(const std::string &answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0; }

// A peer that answers every request on loopback with a fixed reply: the
// platform name to the GET that opens a connection, the recorded answer of
// the call to every POST. What a client spends against it is the client's
// alone: the floor of a read.
class FixedReplyPeer
{
public:
    explicit FixedReplyPeer(const std::string &callBody)
    {
        const std::string session = "Pragma: dssession=0000,dssessionexpires=1200000\r\n";
        const std::string platform = "{\"result\":[\"lanli-server\"]}";
        m_platform = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + session +
                     "Content-Length: " + std::to_string(platform.size()) + "\r\n\r\n" + platform;
        m_call = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(callBody.size()) + "\r\n\r\n" + callBody;
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_accepting = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::lock_guard guard(m_lock);
                m_fds.push_back(fd);
                m_serving.emplace_back([this, fd] { serve(fd); });
            }
        });
    }
    ~FixedReplyPeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_accepting.joinable())
            m_accepting.join();
        std::lock_guard guard(m_lock);
        for (const int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread &t : m_serving)
            t.join();
        for (const int fd : m_fds)
            ::close(fd);
    }
    FixedReplyPeer(const FixedReplyPeer &) = delete;
    FixedReplyPeer &operator=(const FixedReplyPeer &) = delete;

    int port() const { return m_port; }

private:
    void serve(int fd)
    {
        std::string buffer, request;
        while (readMessage(fd, buffer, request)) {
            const std::string &answer = request.rfind("GET ", 0) == 0 ? m_platform : m_call;
            if (!sendAll(fd, answer.data(), answer.size()))
                return;
        }
    }

    std::string m_platform;
    std::string m_call;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_accepting;
    std::mutex m_lock;
    std::vector<int> m_fds;
    std::vector<std::thread> m_serving;
};

std::unique_ptr<FixedReplyPeer> floorPeer;
std::unique_ptr<rpc::Connection> floorConnection;
std::unique_ptr<ServerProxy> floorProxy;

// The peer serving the reply the server gives the bench's read, recorded
// from the server, and a client of it like the bench's own.
bool startFloor()
{
    const std::string answer = exchange(benchSession().server->port(), callRequest(userOfBench, "AA_GetDataSet", QJsonArray{billsRequest()}));
    if (statusOf(answer) != 200) {
        std::fprintf(stderr, "recording the read failed: %s\n", answer.substr(0, 300).c_str());
        return false;
    }
    floorPeer = std::make_unique<FixedReplyPeer>(answer.substr(answer.find("\r\n\r\n") + 4));
    floorConnection = std::make_unique<rpc::Connection>();
    floorConnection->setParams({userOfBench, QStringLiteral("PC[<bench> <linux> <26.0.6498.35721(Build2017101601)>]"),
                                QStringLiteral("127.0.0.1"), floorPeer->port()});
    floorConnection->open();
    floorProxy = std::make_unique<ServerProxy>(floorConnection.get());
    return true;
}

QJsonArray texts(const QStringList &items) { return QJsonArray::fromStringList(items); }

int billCount(ServerProxy &proxy)
{
    return proxy
        .AA_GetRowsPages(texts({QStringLiteral("2"), QStringLiteral("ss_sale a"), QStringLiteral("*"),
                                QStringLiteral("saleid"), QStringLiteral("1"), QString()}))
        .value()
        .at(1)
        .toString()
        .toInt();
}

// Starts the demo server, logs the administrator in and tops the bills up to
// 1,000 rows.
bool setUp()
{
    userOfBench = NewBenchUser();
    proxyOfBench = benchSession().start(userOfBench);
    if (!proxyOfBench)
        return false;
    ServerProxy &proxy = *proxyOfBench;
    for (int n = billCount(proxy); n < 1000; ++n) {
        const QString code = QStringLiteral("BENCH%1").arg(n, 5, 10, QLatin1Char('0'));
        // Bills are saved the way bill entry saves them; a plain insert is refused.
        const QJsonArray r = proxy.AA_EditBill(
            texts({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("saleid"),
                   QStringLiteral("billtype,billdate,companyno,companyname,adr,amt1,totalamt,cnamt"),
                   QStringLiteral("1,'2024-03-05 10:00:00','KH0001','王伟','幸福路 8 号',12.5,12.5,'壹拾贰元伍角'"),
                   QStringLiteral("1"), code, QStringLiteral("1")}),
            texts({QStringLiteral("0")}), QJsonArray(), texts({QStringLiteral("0")}), QJsonArray(), texts({QStringLiteral("0")}),
            QJsonArray()).value();
        if (!r.at(0).toString().isEmpty()) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(r.at(0).toString()));
            return false;
        }
    }
    return startFloor();
}

QJsonArray billsRequest()
{
    return texts({QStringLiteral("0"), QStringLiteral("ss_sale a"), kBillFields, QStringLiteral("saleid desc"),
                  QStringLiteral("1"), QString()});
}

void BM_EchoString(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    for (auto _ : state)
        benchmark::DoNotOptimize(proxy.EchoString(QString()).value());
}
BENCHMARK(BM_EchoString)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GetDataSet1000x40(benchmark::State &state)
{
    ServerProxy &proxy = *proxyOfBench;
    const QJsonArray request = billsRequest();
    int rows = 0;
    int columns = 0;
    for (auto _ : state) {
        const rpc::DataSet d = proxy.AA_GetDataSet(request).value();
        rows = d.recordCount();
        columns = d.fieldCount();
        benchmark::DoNotOptimize(d.value(rows - 1, columns - 1));
    }
    state.counters["rows"] = rows;
    state.counters["columns"] = columns;
}
BENCHMARK(BM_GetDataSet1000x40)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

// The same read from the server and from the fixed-reply peer, one after the
// other in turns (which goes first alternates), so both see the same load:
// vs_floor is the server's time over the client's alone.
void BM_GetDataSetVsFloor(benchmark::State &state)
{
    const QJsonArray request = billsRequest();
    using Clock = std::chrono::steady_clock;
    Clock::duration server{}, floor{};
    qint64 turns = 0;
    const auto timed = [&request](ServerProxy &proxy, Clock::duration &sum) {
        const auto t0 = Clock::now();
        const rpc::DataSet d = proxy.AA_GetDataSet(request).value();
        sum += Clock::now() - t0;
        benchmark::DoNotOptimize(d.value(d.recordCount() - 1, d.fieldCount() - 1));
        return d.recordCount() * 1000 + d.fieldCount();
    };
    int shape = 0, floorShape = 0;
    for (auto _ : state) {
        if (turns++ % 2 == 0) {
            shape = timed(*proxyOfBench, server);
            floorShape = timed(*floorProxy, floor);
        } else {
            floorShape = timed(*floorProxy, floor);
            shape = timed(*proxyOfBench, server);
        }
    }
    if (shape != floorShape || shape != 1000 * 1000 + 40)
        state.SkipWithError("the server's read and the recorded one differ");
    const auto ms = [turns](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / double(turns); };
    state.counters["server_ms"] = ms(server);
    state.counters["floor_ms"] = ms(floor);
    state.counters["vs_floor"] = ms(server) / ms(floor);
}
BENCHMARK(BM_GetDataSetVsFloor)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Repetitions(3)->UseRealTime();

// A line of the server's /proc status, in kB.
qint64 serverKb(const char *what)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(benchSession().server->pid()));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(what) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Eight clients send the request at once, each on a connection of its own,
// and hand their answers to seen; the server's resident memory just before
// (its peak brought down to it) and its peak after, in kB.
struct EightAtOnce {
    qint64 before = 0;
    qint64 peak = 0;
};
EightAtOnce eightAtOnce(benchmark::State &state, const std::string &request,
                        const std::function<void(const std::string &)> &seen)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(benchSession().server->pid()));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        state.SkipWithError("the server's peak memory cannot be reset");
    refs.close();
    EightAtOnce m;
    m.before = serverKb("VmRSS");
    const int port = benchSession().server->port();
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] { seen(exchange(port, request)); });
    for (std::thread &t : clients)
        t.join();
    m.peak = serverKb("VmHWM");
    return m;
}

// Eight clients of one address read at once a reply of 56 MB each (every
// customer with a text of 140,000 characters), reading it as fast as they
// can: the server's peak resident memory from just before, and how many
// were answered whole and how many told the server is busy.
void BM_EightBigReads(benchmark::State &state)
{
    const std::string ask = callRequest(
        userOfBench, "AA_GetDataSet",
        QJsonArray{texts({QStringLiteral("0"), QStringLiteral("aa_company"), QStringLiteral("companyid, printf('%.*c', 140000, 'x') as t"),
                          QStringLiteral("companyid"), QStringLiteral("1"), QString()})});
    std::atomic<int> whole{0}, busy{0}, other{0};
    std::atomic<qint64> biggest{0};
    qint64 before = 0, peak = 0;
    for (auto _ : state) {
        const EightAtOnce m = eightAtOnce(state, ask, [&](const std::string &answer) {
            const int status = statusOf(answer);
            (status == 200 ? whole : status == 503 ? busy : other)++;
            if (status == 200)
                biggest = qint64(answer.size());
        });
        before = m.before;
        peak = m.peak;
    }
    state.counters["before_mb"] = double(before) / 1024;
    state.counters["peak_mb"] = double(peak) / 1024;
    state.counters["growth_mb"] = double(peak - before) / 1024;
    state.counters["reply_mb"] = double(biggest.load()) / (1024 * 1024);
    state.counters["answered"] = whole.load();
    state.counters["busy"] = busy.load();
    state.counters["failed"] = other.load();
}
BENCHMARK(BM_EightBigReads)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

// Eight clients send at once an EchoString of the given megabytes each, the
// body limit (16 MB) or four times it: the server's peak resident memory
// from just before, and how many were echoed whole, told the server is busy
// or refused as too large (a refusal that ends the connection before the
// whole body is sent counts as refused).
void BM_EightBigBodies(benchmark::State &state)
{
    const qint64 megabytes = state.range(0);
    const std::string ask =
        callRequest(userOfBench, "EchoString", QJsonArray{QString(qsizetype(megabytes * 1024 * 1024 - 4096), QLatin1Char('e'))});
    std::atomic<int> whole{0}, busy{0}, refused{0};
    qint64 before = 0, peak = 0;
    for (auto _ : state) {
        const EightAtOnce m = eightAtOnce(state, ask, [&](const std::string &answer) {
            const int status = statusOf(answer);
            (status == 200 ? whole : status == 503 ? busy : refused)++;
        });
        before = m.before;
        peak = m.peak;
    }
    state.counters["before_mb"] = double(before) / 1024;
    state.counters["peak_mb"] = double(peak) / 1024;
    state.counters["growth_mb"] = double(peak - before) / 1024;
    state.counters["echoed"] = whole.load();
    state.counters["busy"] = busy.load();
    state.counters["refused"] = refused.load();
}
BENCHMARK(BM_EightBigBodies)->Arg(16)->Arg(64)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarks(argc, argv, setUp,
                         "BM_EchoString median < 0.5 ms (500 us); BM_GetDataSet1000x40 median < 15 ms; "
                         "BM_GetDataSetVsFloor vs_floor <= 2; BM_EightBigReads and BM_EightBigBodies peak_mb within README's bounds",
                         [] {
                             floorProxy.reset();
                             floorConnection.reset();
                             floorPeer.reset();
                             proxyOfBench.reset();
                         });
}
