#include "RawHttp.h"
#include "RpcTestClient.h"
#include "ServerHarness.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

// https against the real server, spoken with OpenSSL directly: TLS 1.2
// offers only suites with forward secrecy and AEAD ciphers, TLS 1.3 is
// served, and a connection past its address's share is refused with an
// alert before any handshake.

namespace {

using namespace rawhttp;

struct Handshake {
    bool ok = false;
    std::string error;
    std::string reply;   // to a GetPlatformName, when the handshake went through
};

// A handshake from a loopback address, at most at version, offering suites;
// then one request when it went through.
Handshake handshake(int port, const char *from, int version, const char *suites)
{
    Handshake out;
    RawSocket s(port, from);
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(ctx, version);
    if (suites)
        SSL_CTX_set_cipher_list(ctx, suites);
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, s.fd());
    ERR_clear_error();
    out.ok = SSL_connect(ssl) == 1;
    if (!out.ok) {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        out.error = text;
    } else {
        const std::string request = "GET /datasnap/rest/DSAdmin/GetPlatformName HTTP/1.1\r\nHost: x\r\n" +
                                    basicAuthorization(RpcTestClient::newUserName()) + "Connection: close\r\n\r\n";
        SSL_write(ssl, request.data(), int(request.size()));
        char buffer[4096];
        for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
            out.reply.append(buffer, size_t(n));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return out;
}

class TlsTransportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        const QString cert = dir->filePath(QStringLiteral("server.pem")),
                      key = dir->filePath(QStringLiteral("server.key"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                                  "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        ServerHarness::Options options;
        options.demo = false;
        options.extraArgs = QStringList{QStringLiteral("--tls-cert"),
                                        cert,
                                        QStringLiteral("--tls-key"),
                                        key,
                                        QStringLiteral("--connections-per-address"),
                                        QStringLiteral("2")};
        server = new ServerHarness(options);
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete dir;
    }
    static inline QTemporaryDir *dir = nullptr;
    static inline ServerHarness *server = nullptr;
};

TEST_F(TlsTransportTest, Tls12OffersOnlyForwardSecretAeadSuites)
{
    const struct {
        int version;
        const char *suites;
        bool served;
    } cases[] = {
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
        {TLS1_2_VERSION, "DHE-RSA-AES256-GCM-SHA384", true},
        {TLS1_2_VERSION, "AES128-GCM-SHA256", false},         // RSA key exchange
        {TLS1_2_VERSION, "AES256-SHA256", false},             // and CBC
        {TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256", false},   // CBC
        {TLS1_3_VERSION, nullptr, true},
    };
    // Each case from an address of its own: the server may not have seen
    // the last ones close yet, and this server holds two per address.
    int from = 0;
    for (const auto &k : cases) {
        const std::string address = "127.0.3." + std::to_string(++from);
        const Handshake h = handshake(server->port(), address.c_str(), k.version, k.suites);
        EXPECT_EQ(h.ok, k.served) << (k.suites ? k.suites : "TLS 1.3") << ": " << h.error;
        if (k.served) {
            EXPECT_EQ(statusOf(h.reply), 200) << h.reply;
        }
    }
}

// Past its address's share a connection gets a fatal alert at once, not a
// silent close; the connections within it, and other addresses, are served.
TEST_F(TlsTransportTest, PastTheAddressesShareTheHandshakeIsRefusedWithAnAlert)
{
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 2; ++i)
        held.push_back(std::make_unique<RawSocket>(server->port(), "127.0.4.1"));
    const Handshake refused = handshake(server->port(), "127.0.4.1", TLS1_3_VERSION, nullptr);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("internal error"), std::string::npos) << refused.error;
    const Handshake other = handshake(server->port(), "127.0.4.2", TLS1_3_VERSION, nullptr);
    EXPECT_TRUE(other.ok) << other.error;
    EXPECT_EQ(statusOf(other.reply), 200) << other.reply;
}

}   // namespace
