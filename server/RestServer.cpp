#include "RestServer.h"

#include "HttpConnections.h"
#include "MethodError.h"
#include "ServerLimits.h"
#include "ServerMethods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <atomic>
#include <httplib.h>
#include <sodium.h>

namespace {

const char *const kJson = "application/json";

void reply(httplib::Response &res, int status, const QJsonObject &body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

void replyError(httplib::Response &res, int status, const QString &message)
{
    reply(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

void replyResult(httplib::Response &res, const ServerMethods::Answer &answer)
{
    if (answer.tableJson.isEmpty()) {
        reply(res, 200, QJsonObject{{QStringLiteral("result"), QJsonArray{answer.value}}});
        if (qint64(res.body.size()) > ServerLimits::current().replyBytes)
            replyError(res, 500, ServerLimits::replyRefusal());
        return;
    }
    if (answer.tableJson.size() > ServerLimits::current().replyBytes) {
        replyError(res, 500, ServerLimits::replyRefusal());
        return;
    }
    // The table's text goes into the body as it is, which is then the text a
    // JSON document of the same value would be; written in place, a reply of
    // many rows is copied once.
    static constexpr std::string_view head = "{\"result\":[", tail = "]}";
    res.status = 200;
    res.body.reserve(head.size() + size_t(answer.tableJson.size()) + tail.size());
    res.body.assign(head);
    res.body.append(answer.tableJson.constData(), size_t(answer.tableJson.size()));
    res.body.append(tail);
    res.set_header("Content-Type", kJson);
}

QByteArray sessionFromPragma(const httplib::Request &req)
{
    if (!req.has_header("Pragma"))
        return {};
    const QByteArray pragma = QByteArray::fromStdString(req.get_header_value("Pragma"));
    for (QByteArray part : pragma.split(',')) {
        part = part.trimmed();
        if (part.startsWith("dssession="))
            return part.mid(int(qstrlen("dssession=")));
    }
    return {};
}

// The client's identity: User_Name is its braced session GUID, the password
// "PC[<description>]". Anything else is not one of our clients.
bool parseBasic(const httplib::Request &req, QString &userName)
{
    if (!req.has_header("Authorization"))
        return false;
    const QByteArray header = QByteArray::fromStdString(req.get_header_value("Authorization")).trimmed();
    if (!header.startsWith("Basic "))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QString pair = QString::fromUtf8(*decoded);
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString user = pair.left(colon);
    const QString password = pair.mid(colon + 1);
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    if (!guid.match(user).hasMatch())
        return false;
    if (!password.startsWith(QLatin1String("PC[")) || !password.endsWith(QLatin1Char(']')))
        return false;
    userName = user.toUpper();
    return true;
}

} // namespace

namespace {

std::unique_ptr<httplib::Server> httpServer(const QString &tlsCert, const QString &tlsKey)
{
    const httpconn::Timing timing{std::chrono::seconds(RestServer::keepAliveSeconds), std::chrono::seconds(RestServer::readSeconds)};
    if (tlsCert.isEmpty() && tlsKey.isEmpty())
        return std::make_unique<httpconn::Server>(timing);
    return std::make_unique<httpconn::TlsServer>(tlsCert.toLocal8Bit().constData(), tlsKey.toLocal8Bit().constData(), timing);
}

// Why a JSON text is too big to parse, "" when it is not: its values (every
// comma or opening bracket outside a string stands for at most one more) and
// its depth, counted in one pass without building anything.
QString jsonRefusal(const std::string &text)
{
    const ServerLimits &limits = ServerLimits::current();
    qint64 values = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limits.jsonDepth)
                return QStringLiteral("请求的参数嵌套过深：超过%1层，已拒绝！").arg(limits.jsonDepth);
            ++values;
            break;
        case ']':
        case '}':
            --depth;
            break;
        case ',':
            ++values;
            break;
        default:
            continue;
        }
        if (values > limits.jsonValues)
            return QStringLiteral("请求的参数过多：超过%1个值，已拒绝！").arg(limits.jsonValues);
    }
    return QString();
}

// The answer to a request that is not read to its end: the connection goes
// with it, since what is left of the request cannot be told from the next.
bool refuseRequest(httplib::Response &res, int status, const QString &message)
{
    if (httpconn::Connection *c = httpconn::current())
        c->closeAfterReply();
    res.set_header("Connection", "close");
    replyError(res, status, message);
    return false;
}

QString tooLarge() { return QStringLiteral("请求过大：超过%1，已拒绝！").arg(ServerLimits::sizeText(ServerLimits::current().requestBytes)); }
QString timedOut()
{
    return QStringLiteral("请求未在%1秒内送达，已断开！").arg(ServerLimits::current().requestSeconds);
}

std::atomic<qint64> g_bodies{0};

// A request's share of ServerLimits::bodiesBytes, held while it is read and run.
class BodyShare
{
public:
    BodyShare() = default;
    BodyShare(const BodyShare &) = delete;
    BodyShare &operator=(const BodyShare &) = delete;
    ~BodyShare() { g_bodies -= m_held; }
    bool take(qint64 bytes)
    {
        if (g_bodies.fetch_add(bytes) + bytes > ServerLimits::current().bodiesBytes()) {
            g_bodies -= bytes;
            return false;
        }
        m_held += bytes;
        return true;
    }

private:
    qint64 m_held = 0;
};

QString busy() { return QStringLiteral("服务器正忙：同时收到的请求过大，请稍后再试！"); }

// Reads the body of a call, whatever its transfer or content encoding, up to
// the request limit; answers the refusal itself and returns false when it
// is not all there.
bool readBody(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &content, std::string &body,
              BodyShare &share)
{
    const qint64 limit = ServerLimits::current().requestBytes;
    const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    if (!chunked && !req.has_header("Content-Length"))
        return true;   // no body
    qint64 reserved = 0;
    if (!chunked) {
        const std::string declared = req.get_header_value("Content-Length");
        char *end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(declared.c_str(), &end, 10);
        if (declared.empty() || *end != '\0' || errno == ERANGE)
            return refuseRequest(res, 400, QStringLiteral("请求的长度不正确！"));
        if (n > quint64(limit))
            return refuseRequest(res, 413, tooLarge());
        if (!share.take(qint64(n)))
            return refuseRequest(res, 503, busy());
        reserved = qint64(n);
        body.reserve(size_t(n));
    }
    httpconn::Connection *connection = httpconn::current();
    // As sent, chunk sizes and a compressed form take more or fewer bytes
    // than the body they carry; the body itself is held to the limit below.
    if (connection)
        connection->allowBody(2 * limit + 64 * 1024);
    bool over = false;
    bool crowded = false;
    const bool complete = content([&](const char *data, size_t length) {
        if (qint64(body.size() + length) > limit) {
            over = true;
            return false;
        }
        // Chunked or inflated, a body may grow past what it declared.
        const qint64 need = qint64(body.size() + length);
        if (need > reserved) {
            if (!share.take(need - reserved)) {
                crowded = true;
                return false;
            }
            reserved = need;
        }
        body.append(data, length);
        return true;
    });
    if (complete)
        return true;
    if (crowded)
        return refuseRequest(res, 503, busy());
    const httpconn::Failure why = connection ? connection->failure() : httpconn::Failure::None;
    if (over || why == httpconn::Failure::TooLarge || res.status == 413)
        return refuseRequest(res, 413, tooLarge());
    if (why == httpconn::Failure::TimedOut)
        return refuseRequest(res, 408, timedOut());
    return refuseRequest(res, 400, QStringLiteral("请求不完整！"));
}

} // namespace

RestServer::RestServer(ServerMethods &methods, const QString &tlsCert, const QString &tlsKey)
    : m_methods(methods), m_workers(std::make_unique<httpconn::Workers>(workers)), m_http(httpServer(tlsCert, tlsKey))
{
    // Clients keep their connection open: each waits on a cheap thread of its
    // own, and only a request that has arrived whole takes a worker, so idle,
    // half-sent or slowly dripping connections never starve the clients that call.
    m_http->new_task_queue = [] { return new httpconn::ConnectionThreads(ServerLimits::current().connections); };
    m_http->set_keep_alive_max_count(100000);
    m_http->set_keep_alive_timeout(keepAliveSeconds);
    m_http->set_payload_max_length(size_t(ServerLimits::current().requestBytes));
    // Headers and body go out in separate writes; without this the body
    // waits for the client's delayed ACK (about 40 ms a call).
    m_http->set_tcp_nodelay(true);
    m_http->Get("/datasnap/rest/DSAdmin/GetPlatformName",
                [this](const httplib::Request &req, httplib::Response &res) { handlePlatformName(req, res); });
    m_http->Post(R"(/datasnap/rest/([^/]+)/([^/]+))",
                 [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &content) {
                     handleCall(req, res, content);
                 });
    m_http->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // A request line or headers that did not arrive in time or in size.
        const httpconn::Connection *c = httpconn::current();
        const httpconn::Failure why = c ? c->failure() : httpconn::Failure::None;
        if (why == httpconn::Failure::TimedOut) {
            res.status = 408;
            replyError(res, 408, timedOut());
        } else if (why == httpconn::Failure::TooLarge) {
            res.status = 431;
            replyError(res, 431, QStringLiteral("请求头过大：超过%1，已拒绝！").arg(ServerLimits::sizeText(ServerLimits::current().headerBytes)));
        } else if (res.body.empty()) {
            replyError(res, res.status, res.status == 404 ? QStringLiteral("Not found") : QStringLiteral("Bad request"));
        }
        if (why != httpconn::Failure::None)
            res.set_header("Connection", "close");
    });
    m_http->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        replyError(res, 500, QStringLiteral("Internal server error"));
    });
}

RestServer::~RestServer() = default;

bool RestServer::valid() const { return m_http->is_valid(); }

int RestServer::bind(const QString &address, int port)
{
    const std::string host = address.toStdString();
    const int bound = port == 0 ? m_http->bind_to_any_port(host) : m_http->bind_to_port(host, port) ? port : -1;
    if (bound > 0) {
        if (auto *plain = dynamic_cast<httpconn::Server *>(m_http.get()))
            plain->widenBacklog();
        else if (auto *tls = dynamic_cast<httpconn::TlsServer *>(m_http.get()))
            tls->widenBacklog();
    }
    return bound;
}

void RestServer::run() { m_http->listen_after_bind(); }

void RestServer::stop() { m_http->stop(); }

QByteArray RestServer::newSession(const QString &userName)
{
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    const QByteArray id = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
    std::lock_guard guard(m_sessionsLock);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = now - it->lastUse > sessionLifetime ? m_sessions.erase(it) : std::next(it);
    m_sessions.insert(id, Session{userName, now});
    return id;
}

bool RestServer::authenticate(const httplib::Request &req, httplib::Response &res, QString &userName)
{
    const QByteArray session = sessionFromPragma(req);
    if (!session.isEmpty()) {
        std::lock_guard guard(m_sessionsLock);
        const auto now = std::chrono::steady_clock::now();
        auto it = m_sessions.find(session);
        if (it != m_sessions.end() && now - it->lastUse > sessionLifetime) {
            m_sessions.erase(it);
            it = m_sessions.end();
        }
        if (it == m_sessions.end()) {
            reply(res, 401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Session has expired")},
                                        {QStringLiteral("SessionExpired"), QStringLiteral("Session has expired")}});
            return false;
        }
        it->lastUse = now;
        userName = it->userName;
        return true;
    }
    if (!parseBasic(req, userName)) {
        replyError(res, 401, QStringLiteral("Authentication failed"));
        return false;
    }
    const QByteArray id = newSession(userName);
    res.set_header("Pragma", QByteArray("dssession=" + id + ",dssessionexpires=" +
                                        QByteArray::number(qint64(sessionLifetime.count())))
                                 .toStdString());
    return true;
}

void RestServer::handlePlatformName(const httplib::Request &req, httplib::Response &res)
{
    QString userName;
    if (!authenticate(req, res, userName))
        return;
    replyResult(res, ServerMethods::Answer{QStringLiteral("lanli-server"), {}});
}

void RestServer::handleCall(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &content)
{
    // Read first, whatever the answer: what is left unread would be taken
    // for the next request.
    std::string body;
    BodyShare share;
    if (!readBody(req, res, content, body, share))
        return;
    const QString className = QString::fromStdString(req.matches[1].str());
    QString method = QString::fromStdString(req.matches[2].str());
    // The path arrives decoded ("EchoString" in quotes); accept it encoded too.
    if (method.startsWith(QLatin1String("%22")) && method.endsWith(QLatin1String("%22")) && method.size() >= 6)
        method = method.mid(3, method.size() - 6);
    else if (method.startsWith(QLatin1Char('"')) && method.endsWith(QLatin1Char('"')) && method.size() >= 2)
        method = method.mid(1, method.size() - 2);

    if (className != QLatin1String("TServerMethods1")) {
        replyError(res, 404, QStringLiteral("%1 class not found").arg(className));
        return;
    }
    if (!m_methods.has(method)) {
        replyError(res, 404, QStringLiteral("%1 method not found in the server method list").arg(method));
        return;
    }
    QString userName;
    if (!authenticate(req, res, userName))
        return;

    if (const QString refusal = jsonRefusal(body); !refusal.isEmpty()) {
        replyError(res, 500, refusal);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), qsizetype(body.size())), &parseError);
    const bool empty = body.empty();
    std::string().swap(body);
    QJsonArray params;
    if (!empty) {
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            replyError(res, 500, QStringLiteral("The request body is not a JSON object."));
            return;
        }
        const QJsonValue p = doc.object().value(QStringLiteral("_parameters"));
        if (!p.isUndefined() && !p.isArray()) {
            replyError(res, 500, QStringLiteral("_parameters is not an array."));
            return;
        }
        params = p.toArray();
    }
    const QString peer = QString::fromStdString(req.remote_addr);
    try {
        replyResult(res, m_workers->run([&] { return m_methods.answer(userName, method, params, peer); }));
    } catch (const MethodError &e) {
        replyError(res, 500, e.message());
    } catch (const std::exception &e) {
        replyError(res, 500, QString::fromUtf8(e.what()));
    }
}
