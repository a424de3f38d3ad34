#include "RestServer.h"

#include "HttpHandler.h"
#include "HttpServer.h"
#include "MethodError.h"
#include "ReplyAllowance.h"
#include "RetryLater.h"
#include "ServerLimits.h"
#include "ServerMethods.h"
#include "WireJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstring>
#include <sodium.h>

namespace {

using httpconn::Reply;
using httpconn::Request;

void reply(Reply &res, int status, std::string body)
{
    res.status = status;
    res.body = std::move(body);
    res.bulk.clear();
    res.tail.clear();
}

void reply(Reply &res, int status, const QJsonObject &body)
{
    reply(res, status, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

void replyError(Reply &res, int status, const QString &message)
{
    reply(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

void replyResult(Reply &res, ServerMethods::Answer answer)
{
    if (answer.tableJson.isEmpty()) {
        // Most answers are a text or an array of texts: written straight,
        // not built as a document and then written.
        std::string body = "{\"result\":[";
        if (wirejson::appendPlainValue(body, answer.value)) {
            body += "]}";
            reply(res, 200, std::move(body));
        } else {
            reply(res, 200, QJsonObject{{QStringLiteral("result"), QJsonArray{answer.value}}});
        }
        if (qint64(res.body.size()) > ServerLimits::current().replyBytes)
            replyError(res, 500, ServerLimits::replyRefusal());
        return;
    }
    if (answer.tableJson.size() > ServerLimits::current().replyBytes) {
        replyError(res, 500, ServerLimits::replyRefusal());
        return;
    }
    // The table's text goes out as it is between the two ends, which is then
    // the text a JSON document of the same value would be: a reply of many
    // rows is never copied.
    res.status = 200;
    res.body = "{\"result\":[";
    res.bulk = std::move(answer.tableJson);
    res.tail = "]}";
}

QByteArray sessionFromPragma(const Request &req)
{
    if (!req.has("Pragma"))
        return {};
    const QByteArray pragma = QByteArray::fromStdString(req.value("Pragma"));
    for (QByteArray part : pragma.split(',')) {
        part = part.trimmed();
        if (part.startsWith("dssession="))
            return part.mid(int(qstrlen("dssession=")));
    }
    return {};
}

// The client's identity: User_Name is its braced session GUID, the password
// "PC[<description>]". Anything else is not one of our clients.
bool parseBasic(const Request &req, QString &userName)
{
    if (!req.has("Authorization"))
        return false;
    const QByteArray header = QByteArray::fromStdString(req.value("Authorization")).trimmed();
    if (!header.startsWith("Basic "))
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QString pair = QString::fromUtf8(*decoded);
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString user = pair.left(colon);
    const QString password = pair.mid(colon + 1);
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    if (!guid.match(user).hasMatch())
        return false;
    if (!password.startsWith(QLatin1String("PC[")) || !password.endsWith(QLatin1Char(']')))
        return false;
    userName = user.toUpper();
    return true;
}

}   // namespace

namespace {

// Why a JSON text is too big to parse, "" when it is not: its values (every
// comma or opening bracket outside a string stands for at most one more) and
// its depth, counted in one pass without building anything.
QString jsonRefusal(const std::string &text)
{
    const ServerLimits &limits = ServerLimits::current();
    qint64 values = 0;
    int depth = 0;
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char c = *p++;
        switch (c) {
        case '"':
            // Most of a body is its strings: the next quote is found at
            // once, and it ends the string unless an odd run of backslashes
            // escapes it.
            for (;;) {
                const char *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return QString();   // the rest is inside the string
                const char *run = quote;
                while (run > p && run[-1] == '\\')
                    --run;
                p = quote + 1;
                if ((quote - run) % 2 == 0)
                    break;
            }
            continue;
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

}   // namespace

// The two steps of a request, as the connections ask for them.
class RestServer::Handler final : public httpconn::Handler
{
public:
    explicit Handler(RestServer &server) : m_server(server) {}
    Route head(const Request &req, Reply &res) override
    {
        if (!m_server.route(req, res))
            return Route::Answered;
        // Opening a connection reads no body: whatever came with it is dropped.
        return req.method == "GET" ? Route::CallWithoutBody : Route::Call;
    }
    void call(const Request &req, const std::string &body, Reply &res) override { m_server.handle(req, body, res); }

private:
    RestServer &m_server;
};

RestServer::RestServer(ServerMethods &methods, const QString &tlsCert, const QString &tlsKey)
    : m_methods(methods)
    , m_handler(std::make_unique<Handler>(*this))
    , m_http(std::make_unique<httpconn::Server>(
          *m_handler, httpconn::Timing{std::chrono::seconds(keepAliveSeconds), std::chrono::seconds(readSeconds)},
          workers))
{
    // Clients keep their connection open: waiting, it holds no thread, and
    // only a request that has arrived whole takes a worker, so idle,
    // half-sent or slowly dripping connections never starve the clients that call.
    if (!tlsCert.isEmpty() || !tlsKey.isEmpty())
        m_valid = m_http->useTls(tlsCert.toLocal8Bit().toStdString(), tlsKey.toLocal8Bit().toStdString());
}

RestServer::~RestServer() = default;

bool RestServer::valid() const
{
    return m_valid;
}

int RestServer::bind(const QString &address, int port)
{
    return m_http->bind(address.toStdString(), port);
}

void RestServer::run()
{
    m_http->run();
}

void RestServer::stop()
{
    m_http->stop();
}

namespace {
const std::string platformName = "/datasnap/rest/DSAdmin/GetPlatformName";
}

bool RestServer::callTarget(const Request &req, QString &className, QString &method)
{
    static const std::string prefix = "/datasnap/rest/";
    if (req.method != "POST" || req.path.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string_view rest = std::string_view(req.path).substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= rest.size() ||
        rest.find('/', slash + 1) != std::string_view::npos)
        return false;
    className = QString::fromUtf8(rest.data(), qsizetype(slash));
    method = QString::fromUtf8(rest.data() + slash + 1, qsizetype(rest.size() - slash - 1));
    // The path arrives decoded ("EchoString" in quotes); accept it encoded too.
    if (method.startsWith(QLatin1String("%22")) && method.endsWith(QLatin1String("%22")) && method.size() >= 6)
        method = method.mid(3, method.size() - 6);
    else if (method.startsWith(QLatin1Char('"')) && method.endsWith(QLatin1Char('"')) && method.size() >= 2)
        method = method.mid(1, method.size() - 2);
    return true;
}

bool RestServer::knownMethod(const QString &className, const QString &method, Reply &res) const
{
    if (className != QLatin1String("TServerMethods1")) {
        replyError(res, 404, QStringLiteral("%1 class not found").arg(className));
        return false;
    }
    if (!m_methods.has(method)) {
        replyError(res, 404, QStringLiteral("%1 method not found in the server method list").arg(method));
        return false;
    }
    return true;
}

bool RestServer::route(const Request &req, Reply &res)
{
    if (req.method == "GET" && req.path == platformName)
        return true;
    // Only a call that names a method has its body read: anything else is
    // answered first, and its body dropped unread, never inflated.
    QString className, method;
    if (callTarget(req, className, method))
        return knownMethod(className, method, res);
    replyError(res, 404, QStringLiteral("Not found"));
    return false;
}

void RestServer::handle(const Request &req, const std::string &body, Reply &res)
{
    if (req.method == "GET" && req.path == platformName) {
        handlePlatformName(req, res);
        return;
    }
    QString className, method;
    if (callTarget(req, className, method)) {
        handleCall(req, className, method, body, res);
        return;
    }
    replyError(res, 404, QStringLiteral("Not found"));
}

QByteArray RestServer::newSession(const QString &userName, const std::string &peer)
{
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    const QByteArray id = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
    const ServerLimits &limits = ServerLimits::current();
    const size_t ofAddress = size_t(std::max(1, sessionsPerConnection * limits.connectionsPerAddress));
    const size_t inAll = size_t(std::max(1, sessionsPerConnectionInAll * limits.connections));
    std::lock_guard guard(m_sessionsLock);
    const auto now = std::chrono::steady_clock::now();
    // Expired ones go from the old end: no look at the others.
    while (!m_sessionOrder.empty() && now - m_sessionOrder.front().lastUse > sessionLifetime)
        dropSession(m_sessionOrder.begin());
    for (auto address = m_sessionsOfAddress.find(peer);
         address != m_sessionsOfAddress.end() && address->second.size() >= ofAddress;
         address = m_sessionsOfAddress.find(peer))
        dropSession(m_sessions.value(address->second.front()));
    while (m_sessionOrder.size() >= inAll)
        dropSession(m_sessionOrder.begin());
    std::list<QByteArray> &own = m_sessionsOfAddress[peer];
    own.push_back(id);
    m_sessionOrder.push_back(Session{id, userName, peer, now, std::prev(own.end())});
    m_sessions.insert(id, std::prev(m_sessionOrder.end()));
    return id;
}

void RestServer::dropSession(Sessions::iterator it)
{
    const auto address = m_sessionsOfAddress.find(it->peer);
    if (address != m_sessionsOfAddress.end()) {
        address->second.erase(it->ofAddress);
        if (address->second.empty())
            m_sessionsOfAddress.erase(address);
    }
    m_sessions.remove(it->id);
    m_sessionOrder.erase(it);
}

bool RestServer::authenticate(const Request &req, Reply &res, QString &userName)
{
    const QByteArray session = sessionFromPragma(req);
    if (!session.isEmpty()) {
        std::lock_guard guard(m_sessionsLock);
        const auto now = std::chrono::steady_clock::now();
        const auto found = m_sessions.constFind(session);
        bool live = found != m_sessions.constEnd();
        if (live && now - (*found)->lastUse > sessionLifetime) {
            dropSession(*found);
            live = false;
        }
        if (!live) {
            reply(res, 401,
                  QJsonObject{{QStringLiteral("error"), QStringLiteral("Session has expired")},
                              {QStringLiteral("SessionExpired"), QStringLiteral("Session has expired")}});
            return false;
        }
        // Used now: to the young end of both orders.
        const Sessions::iterator it = *found;
        it->lastUse = now;
        m_sessionOrder.splice(m_sessionOrder.end(), m_sessionOrder, it);
        std::list<QByteArray> &own = m_sessionsOfAddress[it->peer];
        own.splice(own.end(), own, it->ofAddress);
        userName = it->userName;
        return true;
    }
    if (!parseBasic(req, userName)) {
        replyError(res, 401, QStringLiteral("Authentication failed"));
        return false;
    }
    const QByteArray id = newSession(userName, req.peer);
    res.set("Pragma",
            QByteArray("dssession=" + id + ",dssessionexpires=" + QByteArray::number(qint64(sessionLifetime.count())))
                .toStdString());
    return true;
}

void RestServer::handlePlatformName(const Request &req, Reply &res)
{
    QString userName;
    if (!authenticate(req, res, userName))
        return;
    replyResult(res, ServerMethods::Answer{QStringLiteral("lanli-server"), {}});
}

void RestServer::handleCall(const Request &req, const QString &className, QString method, const std::string &body,
                            Reply &res)
{
    if (!knownMethod(className, method, res))
        return;
    QString userName;
    if (!authenticate(req, res, userName))
        return;

    if (const QString refusal = jsonRefusal(body); !refusal.isEmpty()) {
        replyError(res, 500, refusal);
        return;
    }
    MethodArgs::Refusal refusal = MethodArgs::Refusal::None;
    const MethodArgs params = MethodArgs::read(body, refusal);
    if (refusal == MethodArgs::Refusal::NotAnObject) {
        replyError(res, 500, QStringLiteral("The request body is not a JSON object."));
        return;
    }
    if (refusal == MethodArgs::Refusal::ParametersNotAnArray) {
        replyError(res, 500, QStringLiteral("_parameters is not an array."));
        return;
    }
    const QString peer = QString::fromStdString(req.peer);
    try {
        replyResult(res, m_methods.answer(userName, method, params, peer));
    } catch (const RetryLater &later) {
        // Not its turn yet: the transport calls again then, with the same
        // body, and nothing is held meanwhile.
        res.retryAt = later.until;
    } catch (const RepliesCrowded &e) {
        res.close = true;
        replyError(res, 503, e.message());
    } catch (const MethodError &e) {
        replyError(res, 500, e.message());
    } catch (const std::exception &e) {
        replyError(res, 500, QString::fromUtf8(e.what()));
    }
}
