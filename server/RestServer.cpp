#include "RestServer.h"

#include "ConnectionLedger.h"
#include "HttpConnections.h"
#include "MethodError.h"
#include "ReplyAllowance.h"
#include "ServerLimits.h"
#include "ServerMethods.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sodium.h>
#include <zlib.h>

namespace {

using httpconn::Reply;
using httpconn::Request;

void reply(Reply &res, int status, const QJsonObject &body)
{
    res.status = status;
    res.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    res.bulk.clear();
    res.tail.clear();
}

void replyError(Reply &res, int status, const QString &message)
{
    reply(res, status, QJsonObject{{QStringLiteral("error"), message}});
}

void replyResult(Reply &res, ServerMethods::Answer answer)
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
bool refuseRequest(Reply &res, int status, const QString &message)
{
    res.close = true;
    replyError(res, status, message);
    return false;
}

QString timedOut()
{
    return QStringLiteral("请求未在%1秒内送达，已断开！").arg(ServerLimits::current().requestSeconds);
}

QString busy()
{
    return QStringLiteral("服务器正忙：同时收到的请求过大，请稍后再试！");
}

// A compressed body, inflated as it arrives.
class Inflater
{
public:
    Inflater() { m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK; }   // gzip or zlib framing
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Hands what data inflates to to out, piece by piece; false on a broken
    // stream or when out returns false.
    template <class Out>
    bool put(const char *data, size_t length, Out out)
    {
        if (!m_ok || (m_ended && length > 0))
            return false;
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_z.avail_in = uInt(length);
        char piece[16 * 1024];
        while (m_z.avail_in > 0 && !m_ended) {
            m_z.next_out = reinterpret_cast<Bytef *>(piece);
            m_z.avail_out = sizeof piece;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                return false;
            m_ended = r == Z_STREAM_END;
            if (!out(piece, sizeof piece - m_z.avail_out))
                return false;
            if (r == Z_BUF_ERROR)
                break;
        }
        return true;
    }
    bool ended() const { return m_ended; }

private:
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
};

// Reads the body of a call, whatever its transfer or content encoding, up to
// the request limit: each byte held (inflated, when compressed) is taken of
// the bodies' allowances as it arrives, not as announced. Answers the
// refusal itself and returns false when it is not all there.
bool readBody(const Request &req, Reply &res, httpconn::Body &content, std::string &body)
{
    if (!req.hasBody)
        return true;
    const qint64 limit = ServerLimits::current().requestBytes;
    const std::string coding =
        QByteArray::fromStdString(req.value("Content-Encoding")).trimmed().toLower().toStdString();
    std::unique_ptr<Inflater> inflater;
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        inflater = std::make_unique<Inflater>();
    else if (!coding.empty() && coding != "identity")
        return refuseRequest(res, 415, QStringLiteral("请求的内容编码不受支持！"));
    bool over = false, crowded = false, broken = false;
    auto keep = [&](const char *data, size_t length) {
        if (qint64(body.size() + length) > limit) {
            over = true;
            return false;
        }
        if (!content.hold(qint64(length))) {
            crowded = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    const httpconn::Failure why = content.read([&](const char *data, size_t length) {
        if (!inflater)
            return keep(data, length);
        if (!inflater->put(data, length, keep)) {
            broken = !over && !crowded;
            return false;
        }
        return true;
    });
    if (why == httpconn::Failure::None) {
        if (inflater && !inflater->ended())
            return refuseRequest(res, 400, QStringLiteral("请求不完整！"));
        return true;
    }
    if (crowded)
        return refuseRequest(res, 503, busy());
    if (over || why == httpconn::Failure::TooLarge)
        return refuseRequest(res, 413, ServerLimits::requestRefusal());
    if (why == httpconn::Failure::TimedOut)
        return refuseRequest(res, 408, timedOut());
    if (broken)
        return refuseRequest(res, 400, QStringLiteral("请求的压缩内容已损坏！"));
    return refuseRequest(res, 400, QStringLiteral("请求不完整！"));
}

}   // namespace

RestServer::RestServer(ServerMethods &methods, const QString &tlsCert, const QString &tlsKey)
    : m_methods(methods)
    , m_workers(std::make_unique<httpconn::Workers>(workers))
    , m_http(std::make_unique<httpconn::Server>(
          [this](const Request &req, httpconn::Body &body, Reply &res) { handle(req, body, res); },
          httpconn::Timing{std::chrono::seconds(keepAliveSeconds), std::chrono::seconds(readSeconds)}))
{
    // Clients keep their connection open: each waits on a cheap thread of its
    // own, and only a request that has arrived whole takes a worker, so idle,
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

void RestServer::handle(const Request &req, httpconn::Body &body, Reply &res)
{
    static const std::string platformName = "/datasnap/rest/DSAdmin/GetPlatformName";
    static const std::string prefix = "/datasnap/rest/";
    if (req.method == "GET" && req.path == platformName) {
        handlePlatformName(req, res);
        return;
    }
    if (req.method == "POST" && req.path.compare(0, prefix.size(), prefix) == 0) {
        const std::string_view rest = std::string_view(req.path).substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash != std::string_view::npos && slash > 0 && slash + 1 < rest.size() &&
            rest.find('/', slash + 1) == std::string_view::npos) {
            handleCall(req, QString::fromUtf8(rest.data(), qsizetype(slash)),
                       QString::fromUtf8(rest.data() + slash + 1, qsizetype(rest.size() - slash - 1)), body, res);
            return;
        }
    }
    // Whatever body came with it is dropped unread (never inflated).
    replyError(res, 404, QStringLiteral("Not found"));
}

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

bool RestServer::authenticate(const Request &req, Reply &res, QString &userName)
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
            reply(res, 401,
                  QJsonObject{{QStringLiteral("error"), QStringLiteral("Session has expired")},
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

void RestServer::handleCall(const Request &req, const QString &className, QString method, httpconn::Body &content,
                            Reply &res)
{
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
    // Only a call that names a method has its body read: anything else is
    // answered first, and its body dropped unread, never inflated.
    std::string body;
    if (!readBody(req, res, content, body))
        return;
    QString userName;
    if (!authenticate(req, res, userName))
        return;

    if (const QString refusal = jsonRefusal(body); !refusal.isEmpty()) {
        replyError(res, 500, refusal);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), qsizetype(body.size())), &parseError);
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
    const QString peer = QString::fromStdString(req.peer);
    // A table's text takes the replies' allowances as it grows; what it took
    // goes with the reply and comes back once the reply is written.
    res.allowance = std::make_shared<ReplyAllowance>(
        [address = req.peer](qint64 bytes) {
            return httpconn::Ledger::instance().take(httpconn::Ledger::Kind::Replies, address, bytes);
        },
        [address = req.peer](qint64 bytes) {
            httpconn::Ledger::instance().give(httpconn::Ledger::Kind::Replies, address, bytes);
        });
    try {
        replyResult(res, m_workers->run([&] {
            const ReplyAllowance::Use use(*res.allowance);
            return m_methods.answer(userName, method, params, peer);
        }));
    } catch (const RepliesCrowded &e) {
        res.close = true;
        replyError(res, 503, e.message());
    } catch (const MethodError &e) {
        replyError(res, 500, e.message());
    } catch (const std::exception &e) {
        replyError(res, 500, QString::fromUtf8(e.what()));
    }
}
