#include "RestServer.h"

#include "MethodError.h"
#include "ServerMethods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <httplib.h>
#include <sodium.h>

#include <netinet/in.h>
#include <sys/socket.h>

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
    if (tlsCert.isEmpty() && tlsKey.isEmpty())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(tlsCert.toLocal8Bit().constData(), tlsKey.toLocal8Bit().constData());
}

} // namespace

RestServer::RestServer(ServerMethods &methods, const QString &tlsCert, const QString &tlsKey)
    : m_methods(methods), m_http(httpServer(tlsCert, tlsKey))
{
    // Clients keep their connection open and each open connection holds a
    // worker: plenty of workers, and short waits for a silent peer, so idle
    // or half-sent connections never starve the clients that call.
    m_http->new_task_queue = [] { return new httplib::ThreadPool(workers); };
    m_http->set_keep_alive_max_count(100000);
    m_http->set_keep_alive_timeout(keepAliveSeconds);
    m_http->set_read_timeout(readSeconds, 0);
    m_http->set_write_timeout(readSeconds, 0);
    // Far above the largest request a client sends (an import of many rows).
    m_http->set_payload_max_length(64 * 1024 * 1024);
    // Headers and body go out in separate writes; without this the body
    // waits for the client's delayed ACK (about 40 ms a call).
    m_http->set_tcp_nodelay(true);
    m_http->Get("/datasnap/rest/DSAdmin/GetPlatformName",
                [this](const httplib::Request &req, httplib::Response &res) { handlePlatformName(req, res); });
    m_http->Post(R"(/datasnap/rest/([^/]+)/([^/]+))",
                 [this](const httplib::Request &req, httplib::Response &res) { handleCall(req, res); });
    m_http->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            replyError(res, res.status, QStringLiteral("Not found"));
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
    const int bound = port == 0 ? m_http->bind_to_any_port(host) : (m_http->bind_to_port(host, port) ? port : -1);
    if (bound > 0)
        widenBacklog(bound);
    return bound;
}

void RestServer::widenBacklog(int port)
{
    // The HTTP library listens with a queue of 5 connections; an office
    // whose clients all connect at the same moment overflows it, and the
    // kernel then drops connections it has already let the clients open.
    // Listening again on the bound socket only makes the queue longer.
    for (int fd = 0; fd < 4096; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            continue;
        const int localPort = local.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in &>(local).sin_port)
                              : local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(local).sin6_port)
                                                            : -1;
        if (localPort == port)
            ::listen(fd, SOMAXCONN);
    }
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

void RestServer::handleCall(const httplib::Request &req, httplib::Response &res)
{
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

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &parseError);
    QJsonArray params;
    if (!req.body.empty()) {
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
    try {
        replyResult(res, m_methods.answer(userName, method, params, QString::fromStdString(req.remote_addr)));
    } catch (const MethodError &e) {
        replyError(res, 500, e.message());
    } catch (const std::exception &e) {
        replyError(res, 500, QString::fromUtf8(e.what()));
    }
}
