#include "Network.h"

#include "platform/http/Curl.h"

#include <QHostInfo>
#include <QSysInfo>
#include <QUrl>

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

namespace sys {

namespace {

// 3000 ms to connect; a reply that stalls for 3 s has timed out.
http::GetOptions LookupOptions()
{
    http::GetOptions options;
    options.connectTimeoutMs = 3000;
    options.stallTimeoutSec = 3;
    return options;
}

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
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return kNone;
    // Frees the whole list on every return below, including the one inside the loop.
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
    http::BodyReceiver body;
    if (http::Get(url, LookupOptions(), body).code != CURLE_OK)
        return {};
    return QString::fromUtf8(body.body());
}

// A slash is escaped too, so pass one path component and not a whole path: "a b/c" becomes
// "a%20b%2Fc". QUrl does the same job when curl gives no handle or no result.
QString UrlPathEncode(const QString &text)
{
    const http::CurlHandle curl;
    const QByteArray utf8 = text.toUtf8();
    if (!curl)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    char *escaped = curl_easy_escape(curl.get(), utf8.constData(), static_cast<int>(utf8.size()));
    if (!escaped)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    // The text must be copied before curl_free, since the buffer belongs to curl.
    const QString result = QString::fromLatin1(escaped);
    curl_free(escaped);
    return result;
}

} // namespace sys
