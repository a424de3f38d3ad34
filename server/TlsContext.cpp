/*
 * Builds the server's TLS context in one pass, protocol limits and suites before certificate and
 * key, and hands it out only when each checked step succeeded.
 */
#include "TlsContext.h"

#include <openssl/ssl.h>

namespace httpconn {

TlsContext::TlsContext() : m_context(boost::asio::ssl::context::tls_server) {}

const char *TlsContext::tls12Suites()
{
    return "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:!aNULL:!eNULL";
}

std::unique_ptr<TlsContext> TlsContext::load(const std::string &certFile, const std::string &keyFile)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<TlsContext> tls(new TlsContext);
    SSL_CTX *ctx = tls->m_context.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // Idle connections keep no read and write buffers of their own.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    // Lets OpenSSL choose the DH parameters, without which no DHE suite could be negotiated.
    SSL_CTX_set_dh_auto(ctx, 1);
    if (SSL_CTX_set_cipher_list(ctx, tls12Suites()) != 1)
        return nullptr;
    // The chain file must hold the server's own certificate first: the key has to match that one.
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        return nullptr;
    return tls;
}

}   // namespace httpconn
