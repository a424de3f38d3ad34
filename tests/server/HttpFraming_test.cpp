#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerSuite.h"
#include "SqliteDb.h"
#include "StaffPeer.h"

#include <gtest/gtest.h>
#include <thread>

// How the server reads the framing of a request, from raw sockets: every
// form that a proxy or client in front of it could read another way is
// refused with 400 and the connection closed, so that nothing smuggled in it
// ever runs; the forms HTTP/1.1 allows are served.

namespace {

using namespace std::chrono_literals;
using namespace rawhttp;

class HttpFramingTest : public ServerSuite
{
protected:
    qint64 count(const QString &table) { return countRows(*server, table); }
    // Everything the server answers to request on a connection of its own.
    std::string exchange(const std::string &request, bool &closed)
    {
        RawSocket s(server->port());
        EXPECT_TRUE(s.connected());
        s.send(request);
        const std::string reply = s.receive(1500ms);
        closed = s.closedByServer();
        return reply;
    }

};

// A call that queues one SMS as the administrator: what a smuggler would
// hide in the body of another request.
std::string queueSms(const std::string &session)
{
    const std::string body =
        params(QJsonArray{array({"0", "1", "1", "", "", "5"}), array({"0", "13800138000", "张三", "偷运的短信"})});
    return withLength(callHead("OA_Mysms", session, "", true), body);
}

std::string hex(size_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zx", n);
    return text;
}

TEST_F(HttpFramingTest, AmbiguousOrMalformedFramingIsRefusedAndNothingOfItRuns)
{
    StaffPeer admin(*server, 1);
    const std::string session = "Pragma: dssession=" + admin.c.session().toStdString() + "\r\n";
    const std::string hidden = queueSms(session);
    const std::string n = std::to_string(hidden.size());
    const std::string echo = callHead("EchoString", session, "", true);
    const std::string small = params({QStringLiteral("x")});
    const qint64 smsBefore = count(QStringLiteral("oa_sms")), logBefore = count(QStringLiteral("xt_log"));
    // Each request carries the SMS call where a loose reader would take it
    // for the next request.
    const struct {
        const char *what;
        std::string request;
    } cases[] = {
        {"two different lengths", echo + "Content-Length: 0\r\nContent-Length: " + n + "\r\n\r\n" + hidden},
        {"a list of different lengths", echo + "Content-Length: 0, " + n + "\r\n\r\n" + hidden},
        {"space before the colon", echo + "Content-Length : " + n + "\r\n\r\n" + hidden},
        {"a header line ended by a bare LF", echo + "X-Note: 1\nContent-Length: " + n + "\r\n\r\n" + hidden},
        {"a header line without a colon", echo + "X-Note 1\r\nContent-Length: " + n + "\r\n\r\n" + hidden},
        {"a folded header line", echo + "X-Note: 1\r\n  more\r\nContent-Length: " + n + "\r\n\r\n" + hidden},
        {"a percent-encoded coding",
         echo + "Transfer-Encoding: %63hunked\r\n\r\n" + hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n"},
        {"a percent-encoded length", echo + "Content-Length: %32%36\r\n\r\n" + hidden},
        {"a length that is no number", echo + "Content-Length: 12x\r\n\r\n" + hidden},
        {"a length beside chunked", echo + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                        hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n"},
        {"chunked beside a length", echo + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" +
                                        hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n"},
        {"a coding other than chunked", echo + "Transfer-Encoding: gzip\r\n\r\n" + hidden},
        {"a coding before chunked",
         echo + "Transfer-Encoding: gzip, chunked\r\n\r\n" + hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n"},
        {"chunked twice", echo + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" +
                              hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n"},
        {"a chunk size in 0x form",
         echo + "Transfer-Encoding: chunked\r\n\r\n0x" + hex(small.size()) + "\r\n" + small + "\r\n0\r\n\r\n" + hidden},
        {"a chunk size after a space",
         echo + "Transfer-Encoding: chunked\r\n\r\n " + hex(small.size()) + "\r\n" + small + "\r\n0\r\n\r\n" + hidden},
        {"a chunk size with a sign",
         echo + "Transfer-Encoding: chunked\r\n\r\n+" + hex(small.size()) + "\r\n" + small + "\r\n0\r\n\r\n" + hidden},
        {"a chunk shorter than its size", echo + "Transfer-Encoding: chunked\r\n\r\n" + hex(small.size() + 5) + "\r\n" +
                                              small + "\r\n0\r\n\r\n" + hidden},
        {"an endless chunk size of zeros",
         echo + "Transfer-Encoding: chunked\r\n\r\n" + std::string(1024 * 1024, '0') + "1a\r\n" + hidden},
        {"a version that is not HTTP/1",
         "POST /datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/2.0\r\nHost: x\r\nContent-Length: " + n +
             "\r\n\r\n" + hidden},
        {"a target that is no path",
         "POST datasnap/rest/TServerMethods1/%22EchoString%22 HTTP/1.1\r\nHost: x\r\nContent-Length: " + n +
             "\r\n\r\n" + hidden},
    };
    for (const auto &k : cases) {
        bool closed = false;
        const std::string reply = exchange(k.request, closed);
        const int status = statusOf(reply);
        EXPECT_TRUE(status == 400 || status == 505) << k.what << ": " << reply.substr(0, 300);
        EXPECT_EQ(answersIn(reply), 1) << k.what << ": " << reply.substr(0, 600);
        EXPECT_NE(headOf(reply).find("Connection: close\r\n"), std::string::npos) << k.what;
        EXPECT_TRUE(closed) << k.what;
    }
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore);
    EXPECT_EQ(count(QStringLiteral("xt_log")), logBefore);

    // Framed as HTTP/1.1 has it, what the body holds is the body, and a loose
    // reader's second request is not one: the coding's name has no case, and
    // a GET's body is read and dropped.
    const struct {
        const char *what;
        std::string request;
        int status;
    } framed[] = {
        {"Chunked in capitals",
         echo + "Transfer-Encoding: Chunked\r\n\r\n" + hex(hidden.size()) + "\r\n" + hidden + "\r\n0\r\n\r\n", 500},
        {"a GET with a body",
         "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\n" +
             basicAuthorization(RpcTestClient::newUserName()) + "Content-Length: " + n + "\r\n\r\n" + hidden,
         200},
    };
    for (const auto &k : framed) {
        bool closed = false;
        const std::string reply = exchange(k.request, closed);
        EXPECT_EQ(statusOf(reply), k.status) << k.what << ": " << reply.substr(0, 300);
        EXPECT_EQ(answersIn(reply), 1) << k.what << ": " << reply.substr(0, 600);
    }
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore);

    // The same call, sound, queues its SMS: the cases above were refused for
    // their framing, not for what they asked.
    bool closed = false;
    EXPECT_EQ(statusOf(exchange(hidden, closed)), 200);
    EXPECT_EQ(count(QStringLiteral("oa_sms")), smsBefore + 1);
}

// What HTTP/1.1 allows is served: absolute-form targets, chunk extensions,
// codings and header names in any case, HTTP/1.0 keep-alive; and a reply
// that ends the connection says so.
TEST_F(HttpFramingTest, FormsHttpAllowsAreServed)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string body = params({QStringLiteral("hello")});
    const std::string path = "/datasnap/rest/TServerMethods1/%22EchoString%22";
    const std::string target = "http://127.0.0.1:" + std::to_string(server->port()) + path;
    const struct {
        const char *what;
        std::string request;
    } cases[] = {
        {"absolute-form target", "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + auth +
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
        {"chunk extension", callHead("EchoString", auth, "Transfer-Encoding: chunked\r\n\r\n", true) +
                                hex(body.size()) + ";note=1\r\n" + body + "\r\n0\r\n\r\n"},
        {"chunk size in capitals", callHead("EchoString", auth, "transfer-encoding: CHUNKED\r\n\r\n", true) + "00" +
                                       [&] {
                                           std::string h = hex(body.size());
                                           for (char &c : h)
                                               c = char(std::toupper(c));
                                           return h;
                                       }() +
                                       "\r\n" + body + "\r\n0\r\n\r\n"},
        {"header names in small letters", "POST " + path + " HTTP/1.1\r\nhost: x\r\n" + auth +
                                              "content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
    };
    for (const auto &k : cases) {
        bool closed = false;
        const std::string reply = exchange(k.request, closed);
        EXPECT_EQ(statusOf(reply), 200) << k.what << ": " << reply.substr(0, 300);
        EXPECT_EQ(bodyOf(reply).value(QStringLiteral("result")).toArray().at(0).toString(), QStringLiteral("hello"))
            << k.what;
    }

    // HTTP/1.0 keeps its connection when it asks, in any case, and is told so.
    const std::string ask10 =
        "POST " + path + " HTTP/1.0\r\n" + auth + "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const char *keep : {"keep-alive", "Keep-Alive", "KEEP-ALIVE"}) {
        RawSocket s(server->port());
        ASSERT_TRUE(s.send(ask10 + "Connection: " + keep + "\r\n\r\n" + body));
        const std::string first = s.receiveAnswer();
        EXPECT_EQ(statusOf(first), 200) << keep;
        EXPECT_NE(headOf(first).find("Connection: keep-alive\r\n"), std::string::npos) << keep << ": " << first;
        ASSERT_TRUE(s.send(ask10 + "\r\n" + body));
        const std::string second = s.receive(1500ms);
        EXPECT_EQ(statusOf(second), 200) << keep;
        EXPECT_NE(headOf(second).find("Connection: close\r\n"), std::string::npos) << second;
        EXPECT_TRUE(s.closedByServer()) << keep;
    }
    // A reply that ends the connection says so, and promises nothing else.
    bool closed = false;
    const std::string last =
        exchange(withLength(callHead("EchoString", auth, "Connection: Close\r\n", true), body), closed);
    EXPECT_EQ(statusOf(last), 200);
    EXPECT_NE(headOf(last).find("Connection: close\r\n"), std::string::npos) << last;
    EXPECT_EQ(headOf(last).find("Keep-Alive"), std::string::npos) << last;
    EXPECT_TRUE(closed);
}

// A request line or a header block past its bound is told why before the
// connection ends.
TEST_F(HttpFramingTest, OverlongRequestLinesAndHeadersAreAnsweredBeforeTheClose)
{
    const struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"a request line of a megabyte", "GET /" + std::string(1024 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"a header of a megabyte", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(1024 * 1024, 'a') + "\r\n\r\n",
         431},
    };
    for (const auto &k : cases) {
        bool closed = false;
        const std::string reply = exchange(k.request, closed);
        EXPECT_EQ(statusOf(reply), k.status) << k.what << ": " << reply.substr(0, 300);
        EXPECT_NE(headOf(reply).find("Connection: close\r\n"), std::string::npos) << k.what;
        EXPECT_TRUE(closed) << k.what;
    }
}

// A connection refused for its framing leaves the others as they were: good
// requests sent ahead on another connection are all answered, in order.
TEST_F(HttpFramingTest, PipelinedRequestsBesideARefusedOneAreAnsweredInOrder)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    RawSocket bad(server->port());
    ASSERT_TRUE(bad.send(callHead("EchoString", auth, "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", true)));
    std::string four;
    const char *words[] = {"one", "two", "three", "four"};
    for (const char *word : words)
        four += withLength(callHead("EchoString", auth, "", true), params({QString::fromLatin1(word)}));
    // The third by chunks, so both framings take their turn.
    RawSocket good(server->port());
    ASSERT_TRUE(good.send(four.substr(0, four.size() / 2)));
    EXPECT_EQ(statusOf(bad.receive(1500ms)), 400);
    ASSERT_TRUE(good.send(four.substr(four.size() / 2) +
                          chunked(callHead("EchoString", auth, "", false), params({QStringLiteral("five")}), 3)));
    const std::string replies = good.receive(3000ms);
    std::vector<QString> echoed;
    for (size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1))
        echoed.push_back(bodyOf(replies.substr(at)).value(QStringLiteral("result")).toArray().at(0).toString());
    EXPECT_EQ(echoed, (std::vector<QString>{"one", "two", "three", "four", "five"}));
}

}   // namespace

namespace {

// HEAD is answered with the head alone; HTTP/1.1 needs one well-formed
// Host (HTTP/1.0 none); a request line without a version is refused at
// once, not after a silence.
TEST_F(HttpFramingTest, HostHeadAndRequestLinesAreReadAsRfc9112Says)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string open = "/datasnap/rest/DSAdmin/GetPlatformName";
    const struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"no Host", "GET " + open + " HTTP/1.1\r\n" + auth + "\r\n", 400},
        {"two Host lines", "GET " + open + " HTTP/1.1\r\nHost: a\r\nHost: a\r\n" + auth + "\r\n", 400},
        {"a Host with a space", "GET " + open + " HTTP/1.1\r\nHost: a b\r\n" + auth + "\r\n", 400},
        {"a Host with a path", "GET " + open + " HTTP/1.1\r\nHost: a/b\r\n" + auth + "\r\n", 400},
        {"a Host with a port that is no number", "GET " + open + " HTTP/1.1\r\nHost: a:8x\r\n" + auth + "\r\n", 400},
        {"HTTP/1.0 with two Host lines", "GET " + open + " HTTP/1.0\r\nHost: a\r\nHost: b\r\n" + auth + "\r\n", 400},
        {"an empty Host", "GET " + open + " HTTP/1.1\r\nHost:\r\n" + auth + "\r\n", 200},
        {"a Host with a port", "GET " + open + " HTTP/1.1\r\nHost: 127.0.0.1:8026\r\n" + auth + "\r\n", 200},
        {"an IPv6 Host", "GET " + open + " HTTP/1.1\r\nHost: [::1]:8026\r\n" + auth + "\r\n", 200},
        {"HTTP/1.0 without Host", "GET " + open + " HTTP/1.0\r\n" + auth + "\r\n", 200},
        {"a request line without a version", "GET " + open + "\r\n" + auth + "\r\n", 400},
        {"a request line without a version, alone", "GET " + open + "\r\n", 400},
        {"a request line of one word", "GET\r\n\r\n", 400},
        {"a request line with two spaces", "GET  " + open + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 400},
        {"a version in small letters", "GET " + open + " http/1.1\r\nHost: x\r\n" + auth + "\r\n", 400},
    };
    for (const auto &k : cases) {
        bool closed = false;
        // The answer comes at once: within a quiet time well below the 5 s
        // a silent request waits.
        const std::string reply = exchange(k.request, closed);
        EXPECT_EQ(statusOf(reply), k.status) << k.what << ": " << reply.substr(0, 300);
        EXPECT_EQ(answersIn(reply), 1) << k.what;
    }

    // HEAD: the head of the answer, its length, and no body; the next
    // request on the connection is read as the next one.
    RawSocket s(server->port());
    ASSERT_TRUE(s.send("HEAD " + open + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\nGET " + open +
                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + auth + "\r\n"));
    const std::string both = s.receive(3000ms);
    const size_t second = both.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << both;
    const std::string head = both.substr(0, second);
    EXPECT_EQ(statusOf(head), 404) << head;
    EXPECT_NE(head.find("Content-Length: "), std::string::npos) << head;
    EXPECT_EQ(head.size(), head.find("\r\n\r\n") + 4) << "a body followed the head: " << head;
    EXPECT_EQ(statusOf(both.substr(second)), 200) << both;
}

// The head's bound holds to the byte, in one write or in many: a head of
// 64 KB is served, one byte more is refused. So does a chunk's size line's.
TEST_F(HttpFramingTest, HeadAndChunkLineBoundsHoldToTheByte)
{
    const std::string auth = basicAuthorization(RpcTestClient::newUserName());
    const std::string start = "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                              auth + "X-Pad: ";
    auto headSized = [&](size_t total) { return start + std::string(total - start.size() - 4, 'p') + "\r\n\r\n"; };
    constexpr size_t kBound = 64 * 1024;
    const struct {
        size_t size;
        int status;
    } heads[] = {{kBound - 1, 200}, {kBound, 200}, {kBound + 1, 431}};
    for (const auto &k : heads) {
        const std::string request = headSized(k.size);
        ASSERT_EQ(request.size(), k.size);
        for (const size_t piece : {request.size(), size_t(1000), size_t(4093)}) {
            RawSocket s(server->port());
            for (size_t at = 0; at < request.size(); at += piece) {
                ASSERT_TRUE(s.send(request.substr(at, piece)));
                if (piece < request.size())
                    std::this_thread::sleep_for(1ms);
            }
            const std::string reply = s.receive(3000ms);
            EXPECT_EQ(statusOf(reply), k.status) << k.size << " bytes in pieces of " << piece << ": " << reply.substr(0, 200);
        }
    }
    // A request line alone past the bound.
    bool closed = false;
    EXPECT_EQ(statusOf(exchange("GET /" + std::string(kBound, 'a'), closed)), 414);

    // Size lines of 4 KB with their CRLF are read, one byte more is not: the
    // first chunk's and a later one's (behind the CRLF of the chunk before).
    const std::string body = params({QStringLiteral("hello")});
    auto line = [](const std::string &size, size_t total) {
        return size + ";" + std::string(total - size.size() - 3, 'e') + "\r\n";
    };
    constexpr size_t kLine = 4 * 1024;
    const std::string call = callHead("EchoString", auth, "Transfer-Encoding: chunked\r\n\r\n");
    const std::string rest = body.substr(1);
    const struct {
        const char *what;
        std::string request;
        int status;
    } chunks[] = {
        {"a first size line of 4 KB", call + line(hex(body.size()), kLine) + body + "\r\n0\r\n\r\n", 200},
        {"a first size line of 4 KB + 1", call + line(hex(body.size()), kLine + 1) + body + "\r\n0\r\n\r\n", 400},
        {"a later size line of 4 KB", call + "1\r\n{\r\n" + line(hex(rest.size()), kLine) + rest + "\r\n0\r\n\r\n", 200},
        {"a later size line of 4 KB + 1", call + "1\r\n{\r\n" + line(hex(rest.size()), kLine + 1) + rest + "\r\n0\r\n\r\n",
         400},
    };
    for (const auto &k : chunks) {
        const std::string reply = exchange(k.request, closed);
        EXPECT_EQ(statusOf(reply), k.status) << k.what << ": " << reply.substr(0, 300);
    }
}

}   // namespace

namespace {

// A request that falls silent is told so after the silence's time, not
// after the whole request's.
TEST_F(HttpFramingTest, ARequestThatFallsSilentIsToldWhichTimeRanOut)
{
    RawSocket s(server->port());
    ASSERT_TRUE(s.send("GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\n"));
    const std::string reply = s.receive(15000ms);
    EXPECT_EQ(statusOf(reply), 408) << reply;
    EXPECT_TRUE(bodyOf(reply).value(QStringLiteral("error")).toString().contains(QStringLiteral("停顿超过5秒"))) << reply;
}

}   // namespace
