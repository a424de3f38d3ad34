#include "Network.h"

#include <QHostInfo>
#include <QSysInfo>
#include <QUrl>

#include <curl/curl.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <memory>

namespace sys {

namespace {

// libcurl wants its global state set up once before the first easy handle;
// doing it lazily keeps the layer usable from static initialisers too.
void EnsureCurlGlobal()
{
    static const bool ready = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)ready;
}

struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

size_t AppendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// libcurl has no separate read time-out; a transfer that stalls below one
// byte per second for this long is the same thing.
constexpr long kConnectTimeoutMs = 3000;
constexpr long kReadTimeoutSeconds = 3;

} // namespace

QString ComputerName()
{
    return QHostInfo::localHostName();
}

QString OperatingSystemText()
{
    // "Debian GNU/Linux 12 (bookworm) (linux 6.1.0-18-amd64) 64-bit"
    return QStringLiteral("%1 (%2 %3) %4-bit")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())
        .arg(QSysInfo::WordSize);
}

QString ResolveHost(const QString &hostName)
{
    static const QString kNone = QStringLiteral("0.0.0.0");
    const QByteArray name = hostName.trimmed().toUtf8();
    if (name.isEmpty())
        return kNone;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return kNone;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);

    for (const addrinfo *it = found; it; it = it->ai_next) {
        if (it->ai_family != AF_INET || !it->ai_addr)
            continue;
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(it->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text))
            return QString::fromLatin1(text);
    }
    return kNone;
}

QString HttpGetText(const QString &url)
{
    EnsureCurlGlobal();
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return {};

    const QByteArray address = url.toUtf8();
    QByteArray body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, kReadTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);

    if (curl_easy_perform(curl.get()) != CURLE_OK)
        return {};
    return QString::fromUtf8(body);
}

QString UrlPathEncode(const QString &text)
{
    EnsureCurlGlobal();
    CurlHandle curl(curl_easy_init());
    const QByteArray utf8 = text.toUtf8();
    if (!curl)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    char *escaped = curl_easy_escape(curl.get(), utf8.constData(), static_cast<int>(utf8.size()));
    if (!escaped)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    const QString result = QString::fromLatin1(escaped);
    curl_free(escaped);
    return result;
}

} // namespace sys
