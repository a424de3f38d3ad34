/*
 * Runs http::Get against real httplib servers on the loopback address and checks the curl code,
 * the HTTP status and what the BodyReceiver took in. One test sends a table of cases to a shared
 * WebServer; the other streams a body of undeclared length from a server of its own. Each server
 * listens on a second thread, must be running before the first request, and is stopped before that
 * thread is joined.
 */
#include "platform/http/Curl.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A loopback web server: /body answers 2000 bytes, /redirect sends to /body,
// /to-file redirects to a local file, everything else is 404.
class WebServer
{
public:
    WebServer()
    {
        m_server.Get("/body", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(std::string(2000, 'x'), "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/body"); });
        m_server.Get("/to-file",
                     [](const httplib::Request &, httplib::Response &r) { r.set_redirect("file:///etc/hostname"); });
        // Binding comes before the thread starts, so the port the system picked is known before
        // url() can be called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The constructor returns only when the server runs, so neither a request nor the
        // destructor's stop() can come too early.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WebServer()
    {
        // stop() makes listen_after_bind return; joining first would wait forever, and destroying
        // an unjoined thread would end the program.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

TEST(CurlGet, StatusBodyLimitsRedirectsAndSchemes)
{
    WebServer web;
    enum class Stop { None, OverLimit, Consumer };
    // A maxBytes of 0 sets no limit, as the plain body case shows by receiving all 2000 bytes. A
    // bodyBytes of -1 leaves the size unchecked, used where the last answer is a 302.
    const struct {
        const char *name;
        QString url;
        long maxRedirects;
        qint64 maxBytes;
        bool consumerRefuses;
        bool progressStops;
        CURLcode code;
        long status;
        qint64 bodyBytes;
        Stop stop;
    } cases[] = {
        {"plain body", web.url("/body"), 0, 0, false, false, CURLE_OK, 200, 2000, Stop::None},
        {"body at the limit", web.url("/body"), 0, 2000, false, false, CURLE_OK, 200, 2000, Stop::None},
        // The size is announced: refused before anything arrives.
        {"body over the limit", web.url("/body"), 0, 1999, false, false, CURLE_FILESIZE_EXCEEDED, 200, 0, Stop::None},
        {"consumer refuses", web.url("/body"), 0, 0, true, false, CURLE_WRITE_ERROR, 200, 0, Stop::Consumer},
        {"progress stops", web.url("/body"), 0, 0, false, true, CURLE_ABORTED_BY_CALLBACK, 0, 0, Stop::None},
        {"missing page", web.url("/none"), 0, 0, false, false, CURLE_HTTP_RETURNED_ERROR, 404, 0, Stop::None},
        {"redirect not followed", web.url("/redirect"), 0, 0, false, false, CURLE_OK, 302, -1, Stop::None},
        {"redirect followed", web.url("/redirect"), 5, 0, false, false, CURLE_OK, 200, 2000, Stop::None},
        {"redirect to a file", web.url("/to-file"), 5, 0, false, false, CURLE_UNSUPPORTED_PROTOCOL, 302, -1,
         Stop::None},
        {"file scheme", QStringLiteral("file:///etc/hostname"), 0, 0, false, false, CURLE_UNSUPPORTED_PROTOCOL, 0, 0,
         Stop::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        http::BodyReceiver::Consumer consumer;
        // Refuses the first piece it is handed, so the transfer ends with a write error and
        // nothing counts as received.
        if (c.consumerRefuses)
            consumer = [](const char *, std::size_t) { return false; };
        // A new receiver for each case, because the byte count and the failure state are read from
        // it afterwards. Without consumerRefuses the consumer is an empty function.
        http::BodyReceiver body(c.maxBytes, consumer);
        http::GetOptions options;
        options.maxRedirects = c.maxRedirects;
        http::Progress progress;
        // Returning false aborts the transfer; the table expects status 0, as no response has been
        // taken in by then.
        if (c.progressStops)
            progress = [](qint64, qint64) { return false; };
        const http::GetResult result = http::Get(c.url, options, body, progress);
        EXPECT_EQ(result.code, c.code) << result.errorText.toStdString();
        EXPECT_EQ(result.status, c.status);
        // Error text must be present exactly when the code is not CURLE_OK, so a 302 that is not
        // followed counts as a success without text.
        EXPECT_EQ(result.errorText.isEmpty(), c.code == CURLE_OK);
        if (c.bodyBytes >= 0) {
            EXPECT_EQ(body.received(), c.bodyBytes);
            EXPECT_EQ(body.body().size(), c.bodyBytes);
        }
        // Tells a refusal by the consumer from the other ways a transfer can end early.
        EXPECT_EQ(body.consumerFailed(), c.stop == Stop::Consumer);
    }
}

// A body that comes without an announced size is stopped as it passes the limit.
TEST(CurlGet, AnUnannouncedBodyIsStoppedAtTheLimit)
{
    httplib::Server server;
    server.Get("/chunked", [](const httplib::Request &, httplib::Response &r) {
        // Chunked transfer sends no Content-Length, so the limit can only be applied while the
        // bytes arrive.
        r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink &sink) {
            const std::string piece(1000, 'y');
            // Five pieces of 1000 make 5000 bytes, twice the first limit below and exactly the
            // second.
            for (int i = 0; i < 5; ++i)
                sink.write(piece.data(), piece.size());
            sink.done();
            return true;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const QString url = QStringLiteral("http://127.0.0.1:%1/chunked").arg(port);
    http::BodyReceiver limited(2500);
    // The code differs from the announced case, which ends in CURLE_FILESIZE_EXCEEDED: here the
    // receiver itself breaks off the writing.
    EXPECT_EQ(http::Get(url, {}, limited).code, CURLE_WRITE_ERROR);
    EXPECT_TRUE(limited.overLimit());
    // Only an upper bound, since how the bytes are split into pieces on arrival is not fixed.
    EXPECT_LE(limited.received(), 2500);
    // A limit equal to the body's size still lets the whole body through.
    http::BodyReceiver whole(5000);
    EXPECT_EQ(http::Get(url, {}, whole).code, CURLE_OK);
    EXPECT_FALSE(whole.overLimit());
    EXPECT_EQ(whole.body(), QByteArray(5000, 'y'));

    // The checks above are EXPECT, not ASSERT, so a failed one does not return early and skip the
    // stop and join.
    server.stop();
    thread.join();
}

} // namespace
