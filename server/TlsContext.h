#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <string>

namespace httpconn {

// The server's TLS: its certificate and key (PEM files), TLS 1.2 with
// forward-secret suites only (ECDHE or DHE key exchange, AEAD ciphers) and
// TLS 1.3 as OpenSSL offers it; no compression, no renegotiation.
class TlsContext
{
public:
    // Null when the certificate or its key could not be loaded.
    static std::unique_ptr<TlsContext> load(const std::string &certFile, const std::string &keyFile);

    boost::asio::ssl::context &context() { return m_context; }

    // The suites offered under TLS 1.2, in OpenSSL's words.
    static const char *tls12Suites();

private:
    TlsContext();
    boost::asio::ssl::context m_context;
};

}   // namespace httpconn
