#pragma once

#include <QString>

namespace sys {

// The machine's host name, as the client names itself to the server.
QString ComputerName();

// The operating system: name, version, kernel build and word size.
QString OperatingSystemText();

// The first IPv4 address of a host name or dotted address; "0.0.0.0" when the
// lookup fails.
QString ResolveHost(const QString &hostName);

// An HTTP GET with 3000 ms connect and read time-outs; the body as text, or ""
// on any failure (connection, time-out, HTTP status).
QString HttpGetText(const QString &url);

// Percent-encoding as a URL path component: everything outside the
// unreserved set as %XX of its UTF-8 bytes.
QString UrlPathEncode(const QString &text);

} // namespace sys
