/*
 * Carries remote calls as HTTP requests over one reused libcurl handle and turns each reply into a
 * JSON value or an RpcError. The connection starts with a GET that sends the user name and
 * password; a session id found in the reply headers is stored in m_session and replaces them in
 * later requests. Calls are then POSTs with their inputs as a JSON body. Transport failures are
 * raised while sending, whereas HTTP error statuses and malformed replies are sorted out
 * afterwards. Parameters must be set before opening, and calls are refused until opening has
 * succeeded.
 */
#include "Connection.h"

#include "RpcError.h"
#include "platform/http/Curl.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <cerrno>

namespace rpc {

namespace {

// Picks the dssession id out of "Pragma: dssession=<id>,dssessionexpires=<ms>".
size_t collectHeader(char *data, size_t size, size_t count, void *user)
{
    // libcurl passes one header line at a time, not null-terminated and with its line ending,
    // hence the explicit length and the trim.
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.size() > 7 && line.left(7).compare("Pragma:", Qt::CaseInsensitive) == 0) {
        for (QByteArray part : line.mid(7).split(',')) {
            part = part.trimmed();
            // The "=" matters: in "dssession=12.34,dssessionexpires=1200" the second part also
            // starts with "dssession", but only the first matches, giving "12.34".
            if (part.startsWith("dssession="))
                *static_cast<QByteArray *>(user) = part.mid(int(qstrlen("dssession=")));
        }
    }
    // Any other return value would make libcurl abort the transfer.
    return size * count;
}

// The host part goes into a URL, so only a plain name or an address literal
// may reach it; anything else could redirect the request elsewhere.
bool plainHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    // A colon marks the host as an IPv6 literal; send() applies the same test when it adds
    // brackets, so the two must agree.
    const bool ipv6 = host.contains(QLatin1Char(':'));
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_' || (ipv6 && u == ':');
        if (!ok)
            return false;
    }
    return true;
}

// On Linux the unspecified address reaches the local machine; as a server
// address it means "nowhere", as it did on the original platform.
bool unspecifiedAddress(const QString &host)
{
    // inet_aton also takes short forms, so "0" counts as 0.0.0.0. An ordinary host name fails both
    // parsers and yields false.
    const QByteArray h = host.toLatin1();
    in_addr v4{};
    if (inet_aton(h.constData(), &v4) != 0)
        return v4.s_addr == 0;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.constData(), &v6) == 1) {
        for (unsigned char b : v6.s6_addr)
            if (b != 0)
                return false;
        return true;
    }
    return false;
}

// Goes from the specific to the general: telling curl codes first, then the system error, then the
// broad curl codes. CURLE_COULDNT_CONNECT with EHOSTUNREACH thus becomes AddressNotAvailable, and
// ConnectionRefused only when the errno matched no case.
RpcError transportError(CURLcode code, long osErrno)
{
    using K = RpcError::Kind;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return RpcError::fromKind(K::HostNotFound);
    case CURLE_OPERATION_TIMEDOUT:
        return RpcError::fromKind(K::Timeout);
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return RpcError::fromKind(K::ClosedGracefully);
    default:
        break;
    }
    switch (osErrno) {
    case ECONNREFUSED:
        return RpcError::fromKind(K::ConnectionRefused);
    case ECONNRESET:
    case EPIPE:
        return RpcError::fromKind(K::ConnectionReset);
    case ECONNABORTED:
        return RpcError::fromKind(K::ConnectionAborted);
    case EADDRNOTAVAIL:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return RpcError::fromKind(K::AddressNotAvailable);
    case ETIMEDOUT:
        return RpcError::fromKind(K::Timeout);
    default:
        break;
    }
    if (code == CURLE_COULDNT_CONNECT)
        return RpcError::fromKind(K::ConnectionRefused);
    if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR)
        return RpcError::fromKind(K::ConnectionReset);
    return RpcError(K::Protocol, http::ErrorText(code));
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() = default;

void Connection::setParams(const ConnectionParams &params) { m_params = params; }

// Names are matched with their exact case. A port that is not a number becomes 0, which
// checkHost() refuses on opening.
void Connection::setParam(const QString &name, const QString &value)
{
    if (name == QLatin1String("User_Name"))
        m_params.User_Name = value;
    else if (name == QLatin1String("PassWord"))
        m_params.PassWord = value;
    else if (name == QLatin1String("HostName"))
        m_params.HostName = value;
    else if (name == QLatin1String("Port"))
        m_params.Port = value.trimmed().toInt();
}

void Connection::clear() { m_params = ConnectionParams(); }

void Connection::checkHost() const
{
    const QString host = m_params.HostName.trimmed();
    if (host.isEmpty() || unspecifiedAddress(host))
        throw RpcError::fromKind(RpcError::Kind::AddressNotAvailable);
    if (!plainHost(host))
        throw RpcError::fromKind(RpcError::Kind::HostNotFound);
    if (m_params.Port <= 0 || m_params.Port > 65535)
        throw RpcError::fromKind(RpcError::Kind::AddressNotAvailable);
}

void Connection::open()
{
    if (m_open)
        return;
    checkHost();
    // An empty session makes send() use the user name and password rather than a stale id.
    m_session.clear();
    const Reply reply = send(false, QByteArrayLiteral("/datasnap/rest/DSAdmin/GetPlatformName"), QByteArray());
    m_platformName = resultOf(reply).toString();
    // Set last, so a request or reply that raises an error leaves the connection closed.
    m_open = true;
}

// The parameters are kept, so open() can be called again directly; send() makes a new handle when
// needed.
void Connection::close()
{
    m_open = false;
    m_session.clear();
    m_platformName.clear();
    m_curl.reset();
}

// Inputs 1 and "a" become {"_parameters":[1,"a"]}.
CallBody CallBody::of(const QJsonArray &params)
{
    CallBody body;
    body.m_bytes = QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact);
    return body;
}

QJsonValue Connection::call(const QString &method, const QJsonArray &params)
{
    return call(method, CallBody::of(params));
}

QJsonValue Connection::call(const QString &method, const CallBody &body)
{
    if (!m_open)
        throw RpcError::fromKind(RpcError::Kind::ClosedGracefully);
    // The method name travels in encoded quotes: AS_GetRecords gives
    // /datasnap/rest/TServerMethods1/%22AS_GetRecords%22.
    const QByteArray path = "/datasnap/rest/TServerMethods1/%22" + method.toUtf8().toPercentEncoding() + "%22";
    // Kept before sending, so the body can still be inspected when the call fails.
    m_lastRequestBody = body.bytes();
    return resultOf(send(true, path, body.bytes()));
}

// Performs one exchange and raises only when no complete reply arrives; an HTTP error status is
// returned as a normal Reply for resultOf() to judge.
Connection::Reply Connection::send(bool post, const QByteArray &path, const QByteArray &body)
{
    if (!m_curl)
        m_curl = std::make_unique<http::CurlHandle>();
    CURL *h = m_curl->get();
    if (!h)
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The HTTP client could not be created."));

    const QString host = m_params.HostName.trimmed();
    // Brackets keep the address apart from the port: "::1" with port 8080 gives [::1]:8080.
    const QByteArray hostPart = host.contains(QLatin1Char(':')) ? "[" + host.toLatin1() + "]" : host.toLatin1();
    const QByteArray url = (m_tls.https ? "https://" : "http://") + hostPart + ":" + QByteArray::number(m_params.Port) + path;

    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/JSON");
    headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
    // A header name without a value removes the header, so libcurl does not wait for a "100
    // Continue" before sending a larger body.
    headers = curl_slist_append(headers, "Expect:");
    QByteArray auth;
    if (m_session.isEmpty()) {
        auth = "Authorization: Basic " + (m_params.User_Name + QLatin1Char(':') + m_params.PassWord).toUtf8().toBase64();
    } else {
        auth = "Pragma: dssession=" + m_session;
    }
    // The list holds its own copy of the text, so auth may be overwritten later.
    headers = curl_slist_append(headers, auth.constData());

    Reply reply;
    http::BodyReceiver sink(m_replyLimitBytes);
    QByteArray session;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, m_tls.https ? "https" : "http");
    const QByteArray pinned = QFile::encodeName(m_tls.pinnedCertificate);
    if (m_tls.https) {
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_CAINFO, pinned.isEmpty() ? nullptr : pinned.constData());
    }
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    // A redirect is not followed; its 3xx status reaches resultOf() and is raised as an error.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_readTimeoutMs));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    sink.attachTo(h);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &session);
    if (post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so body must stay alive and unchanged until the transfer
        // ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
    } else {
        // The handle remembers its last method, so a GET has to be selected explicitly after a
        // POST.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(h);
    // The handle outlives this list and must not keep a pointer to it once it is freed.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // The header text held the credentials; do not leave them in freed memory.
    auth.fill('\0');

    if (code != CURLE_OK) {
        long osErrno = 0;
        // Must be read before the handle is reset below.
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        // A half-finished exchange leaves the link in an unknown state.
        m_curl.reset();
        if (sink.overLimit() || code == CURLE_FILESIZE_EXCEEDED)
            throw RpcError(RpcError::Kind::Protocol,
                           QStringLiteral("The server's reply is larger than %1 MB.").arg(m_replyLimitBytes / (1024 * 1024)));
        if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
            throw RpcError(
                RpcError::Kind::Protocol,
                QStringLiteral("The server's certificate could not be verified: %1").arg(http::ErrorText(code)));
        throw transportError(code, osErrno);
    }
    reply.body = std::move(sink.body());
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    // A reply without a session id leaves the current one in place.
    if (!session.isEmpty())
        m_session = session;
    return reply;
}

// The status is judged before the parse result, so an error page that is not JSON is reported as,
// say, "HTTP/1.1 502" rather than as a malformed reply.
QJsonValue Connection::resultOf(const Reply &reply)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    const QJsonObject object = doc.object();
    if (reply.status < 200 || reply.status > 299) {
        // With m_open cleared, further calls are refused until open() logs in again.
        if (object.contains(QStringLiteral("SessionExpired"))) {
            // The server no longer knows this session: to the caller the link is gone.
            m_open = false;
            m_session.clear();
            throw RpcError::fromKind(RpcError::Kind::ClosedGracefully);
        }
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (error.isString())
            throw RpcError(RpcError::Kind::Server, error.toString());
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("HTTP/1.1 %1").arg(reply.status));
    }
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The server's reply is not a JSON object."));
    const QJsonValue result = object.value(QStringLiteral("result"));
    if (!result.isArray())
        throw RpcError(RpcError::Kind::Protocol, QStringLiteral("The server's reply holds no result."));
    // {"result":[5]} returns 5; an empty array returns an undefined value rather than raising an
    // error.
    return result.toArray().at(0);
}

} // namespace rpc
