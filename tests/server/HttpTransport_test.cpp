#include "HttpHandler.h"
#include "HttpServer.h"
#include "RawHttp.h"
#include "WorkerPlace.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <thread>

// The transport alone, in this process, with a handler of the test's own:
// the head step runs on an I/O thread and the call on a method worker; a
// call that asks to be run again later holds no worker meanwhile and gets
// the same request and body; a call that throws is answered 500 with a text;
// a keep-alive connection held by the worker that ran its call is served
// whole however its client's next requests come.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;
using Clock = std::chrono::steady_clock;

class TestHandler final : public httpconn::Handler
{
public:
    Route head(const httpconn::Request &req, httpconn::Reply &res) override
    {
        headOnWorker = headOnWorker || currentWorkerPlace() >= 0;
        if (req.path == "/echo" || req.path == "/retry" || req.path == "/throw" || req.path == "/big")
            return Route::Call;
        res.refuse(404, "no such path");
        return Route::Answered;
    }
    void call(const httpconn::Request &req, const std::string &body, httpconn::Reply &res) override
    {
        callOffWorker = callOffWorker || currentWorkerPlace() < 0;
        if (req.path == "/throw")
            throw std::runtime_error("坏了");
        if (req.path == "/retry") {
            std::lock_guard lock(m_lock);
            const int attempt = ++m_attempts[body];
            if (!released) {
                // A reply that must never go out: the transport drops it.
                res.body = "dropped";
                res.retryAt = Clock::now() + 50ms;
                return;
            }
            res.body = body + " after " + std::to_string(attempt);
            return;
        }
        if (req.path == "/big") {
            // As many bytes as the body says, each its position's digit.
            const size_t n = std::stoul(body);
            res.body.resize(n);
            for (size_t i = 0; i < n; ++i)
                res.body[i] = char('0' + i % 10);
            return;
        }
        res.body = body;
    }
    int attempts(const std::string &body)
    {
        std::lock_guard lock(m_lock);
        return m_attempts[body];
    }

    std::atomic<bool> released{false};
    std::atomic<bool> headOnWorker{false};
    std::atomic<bool> callOffWorker{false};

private:
    std::mutex m_lock;
    std::map<std::string, int> m_attempts;
};

class HttpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiseOpenFiles();
        // Two workers: a call that waits for its turn must not hold one.
        server = std::make_unique<httpconn::Server>(handler, httpconn::Timing{5s, 5s}, 2);
        port = server->bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->run(); });
    }
    void TearDown() override
    {
        handler.released = true;
        server->stop();
        thread.join();
        server.reset();
    }
    std::string post(const std::string &path, const std::string &body, bool keepOpen = false)
    {
        return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + (keepOpen ? "" : "Connection: close\r\n") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string bodyText(const std::string &reply)
    {
        const size_t at = reply.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : reply.substr(at + 4);
    }

    TestHandler handler;
    std::unique_ptr<httpconn::Server> server;
    int port = 0;
    std::thread thread;
};

TEST_F(HttpTransportTest, ACallAskedAgainLaterHoldsNoWorkerAndGetsTheSameBody)
{
    // More waiting calls than workers, each asking to be run again.
    std::vector<std::unique_ptr<RawSocket>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(waiting.back()->send(post("/retry", "call " + std::to_string(i))));
    }
    const auto until = Clock::now() + 30s;
    while (handler.attempts("call 5") < 3 && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(handler.attempts("call 5"), 3);
    // Meanwhile the workers serve others, and the waiting calls have no answer.
    for (int round = 0; round < 3; ++round) {
        RawSocket echo(port);
        ASSERT_TRUE(echo.send(post("/echo", "still served")));
        const std::string reply = echo.receive(10000ms);
        EXPECT_EQ(statusOf(reply), 200) << reply;
        EXPECT_EQ(bodyText(reply), "still served");
    }
    for (auto &w : waiting)
        EXPECT_FALSE(w->readable()) << "a reply dropped for a later call went out";

    handler.released = true;
    for (int i = 0; i < 6; ++i) {
        const std::string reply = waiting[size_t(i)]->receive(10000ms);
        EXPECT_EQ(statusOf(reply), 200) << reply;
        const std::string body = bodyText(reply);
        EXPECT_EQ(body.rfind("call " + std::to_string(i) + " after ", 0), 0u) << body;
        EXPECT_EQ(answersIn(reply), 1) << reply;
        EXPECT_GE(handler.attempts("call " + std::to_string(i)), 2);
    }
    EXPECT_FALSE(handler.headOnWorker) << "the head step ran on a method worker";
    EXPECT_FALSE(handler.callOffWorker) << "a call ran outside the method workers";
}

// A call that throws is a 500 with a text, its connection and the server
// go on; a path the head step refuses has its body dropped unread.
TEST_F(HttpTransportTest, ACallThatThrowsIsA500WithItsTextAndTheServerGoesOn)
{
    RawSocket s(port);
    ASSERT_TRUE(s.send(post("/throw", "x", true)));
    const std::string failed = s.receiveAnswer(10000ms);
    EXPECT_EQ(statusOf(failed), 500) << failed;
    EXPECT_TRUE(bodyOf(failed).value(QStringLiteral("error")).toString().contains(QStringLiteral("坏了"))) << failed;
    ASSERT_TRUE(s.send(post("/nothing", std::string(100000, 'n'), true) + post("/echo", "next")));
    const std::string replies = s.receive(5000ms);
    EXPECT_EQ(statusOf(replies), 404) << replies.substr(0, 300);
    EXPECT_EQ(answersIn(replies), 2) << replies.substr(0, 600);
    EXPECT_NE(replies.find("\r\n\r\nnext"), std::string::npos) << replies.substr(0, 600);
}

// How a keep-alive client sends its requests one after the other: at once,
// after the worker holding the connection has given it back, with the head
// in two pieces, two in one send, or taking a reply larger than its socket
// holds only after a while. Three such clients at once on two workers, so
// that some calls find the workers crowded.
struct Pace {
    const char *name;
    std::chrono::milliseconds between;   // before each next request
    bool splitHead;                      // its head in two sends, apart by `between`
    bool pipelined;                      // two requests in one send
    size_t replyBytes;                   // 0: an echo
};

class HeldConnectionTest : public HttpTransportTest, public ::testing::WithParamInterface<Pace>
{
protected:
    // Waits, unread, until the socket holds bytes of the reply: a reply
    // far larger than the socket then meets it full on the server's side.
    static bool queuedAtLeast(int fd, int bytes)
    {
        for (const auto until = Clock::now() + 10s; Clock::now() < until;) {
            int queued = 0;
            if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= bytes)
                return true;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        return false;
    }
};

TEST_P(HeldConnectionTest, EveryRequestIsAnsweredOnceAndInOrder)
{
    const Pace pace = GetParam();
    constexpr int kRequests = 12;
    auto client = [&](int who) {
        // A small receive buffer: a big reply cannot go out at once.
        RawSocket s(port, "127.0.0.1", pace.replyBytes ? 16384 : 0);
        std::string failures;
        for (int i = 0; i < kRequests; i += pace.pipelined ? 2 : 1) {
            const std::string text = std::to_string(who) + "-" + std::to_string(i);
            const std::string body = pace.replyBytes ? std::to_string(pace.replyBytes) : text;
            const std::string request = post(pace.replyBytes ? "/big" : "/echo", body, true);
            bool sent = true;
            if (pace.pipelined) {
                sent = s.send(request + post("/echo", text + "+", true));
            } else if (pace.splitHead) {
                sent = s.send(request.substr(0, 20));
                std::this_thread::sleep_for(pace.between);
                sent = sent && s.send(request.substr(20));
            } else {
                sent = s.send(request);
            }
            if (!sent)
                return "request " + text + " could not be sent";
            if (pace.replyBytes && !queuedAtLeast(s.fd(), 8192))
                return "request " + text + ": no reply began to arrive";
            std::string reply = s.receiveAnswer(10000ms);
            if (pace.pipelined && answersIn(reply) < 2)
                reply += s.receiveAnswer(10000ms);
            const size_t expected = pace.pipelined ? 2 : 1;
            if (answersIn(reply) != int(expected) || statusOf(reply) != 200)
                return "request " + text + ": " + reply.substr(0, 200);
            const std::string got = bodyText(reply);
            if (pace.replyBytes) {
                if (got.size() != pace.replyBytes || got[got.size() - 1] != char('0' + (pace.replyBytes - 1) % 10))
                    return "request " + text + ": a reply of " + std::to_string(got.size()) + " bytes";
            } else if (pace.pipelined) {
                if (reply.find("\r\n\r\n" + text + "HTTP/1.1 200") == std::string::npos ||
                    reply.find("\r\n\r\n" + text + "+") == std::string::npos)
                    return "requests " + text + ": " + reply;
            } else if (got != text) {
                return "request " + text + " answered " + got;
            }
            if (!pace.splitHead)
                std::this_thread::sleep_for(pace.between);
        }
        return failures;
    };
    std::vector<std::future<std::string>> clients;
    for (int who = 0; who < 3; ++who)
        clients.push_back(std::async(std::launch::async, client, who));
    for (auto &c : clients)
        EXPECT_EQ(c.get(), "");
    EXPECT_FALSE(handler.callOffWorker) << "a call ran outside the method workers";
}

INSTANTIATE_TEST_SUITE_P(Paces, HeldConnectionTest,
                         ::testing::Values(Pace{"AtOnce", 0ms, false, false, 0},
                                           Pace{"AfterTheLinger", 15ms, false, false, 0},
                                           Pace{"HeadInTwoPieces", 15ms, true, false, 0},
                                           Pace{"TwoInOneSend", 0ms, false, true, 0},
                                           Pace{"ReplyLargerThanTheSocket", 0ms, false, false, 4u << 20}),
                         [](const auto &info) { return std::string(info.param.name); });

}   // namespace
