#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <memory>

namespace http {
class CurlHandle;
}

namespace rpc {

// The four parameters a connection is opened with, under their DataSnap names.
struct ConnectionParams {
    QString User_Name;   // the client's session GUID; the server keys its per-client state by it
    QString PassWord;    // "PC[<client description>]"; never logged
    QString HostName;
    int Port = 0;
};

// A call's inputs as they go over the wire. Made without a connection, on
// any thread, so a caller may make the next call's body while the one
// before is under way.
class CallBody
{
public:
    static CallBody of(const QJsonArray &params);
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// https for a server that offers it. The server's certificate is always
// verified: against the system's authorities, or against the one in
// pinnedCertificate (a PEM file) for a server with a certificate of its own.
struct TlsSettings {
    bool https = false;
    QString pinnedCertificate;
};

// The link to the server's remote class: HTTP/1.1 in the DataSnap REST
// conventions over one reused libcurl easy handle (keep-alive). Every call
// blocks the calling thread until the reply or a time-out and never runs an
// event loop. Failures raise rpc::RpcError with the texts the rest of the
// client recognises.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setParams(const ConnectionParams &params);
    // One parameter by its DataSnap name ("User_Name", "PassWord", "HostName",
    // "Port"); other names are ignored.
    void setParam(const QString &name, const QString &value);
    const ConnectionParams &params() const { return m_params; }
    // Forgets the four parameters; an open connection stays open.
    void clear();

    void setTls(const TlsSettings &tls) { m_tls = tls; }
    const TlsSettings &tls() const { return m_tls; }

    // Time-outs in milliseconds. The read time-out is the deadline of a whole
    // call, connection included, so it is generous: some server methods run
    // long reports or backups.
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    int readTimeoutMs() const { return m_readTimeoutMs; }
    // A reply larger than this is no reply of ours (the largest page is a few
    // megabytes): the call fails instead of filling the memory.
    void setReplyLimitBytes(qint64 bytes) { m_replyLimitBytes = bytes; }
    qint64 replyLimitBytes() const { return m_replyLimitBytes; }
    static constexpr qint64 defaultReplyLimitBytes = qint64(256) * 1024 * 1024;

    // Authenticates with User_Name and PassWord and starts the HTTP session.
    // Does nothing when already open.
    void open();
    // Drops the session and the TCP link.
    void close();
    bool isOpen() const { return m_open; }

    // The platform name the server answered when the connection was opened.
    const QString &platformName() const { return m_platformName; }

    // Calls TServerMethods1.<method> with the inputs in declaration order and
    // returns element 0 of the reply's "result". A closed connection raises
    // "Connection Closed Gracefully.", like a link the peer has dropped.
    QJsonValue call(const QString &method, const QJsonArray &params);
    QJsonValue call(const QString &method, const CallBody &body);

    // The body of the last request sent (never holds the password), for
    // checking what went over the wire.
    const QByteArray &lastRequestBody() const { return m_lastRequestBody; }

private:
    struct Reply {
        long status = 0;
        QByteArray body;
    };
    Reply send(bool post, const QByteArray &path, const QByteArray &body);
    QJsonValue resultOf(const Reply &reply);
    void checkHost() const;

    std::unique_ptr<http::CurlHandle> m_curl;
    ConnectionParams m_params;
    QByteArray m_session;
    QString m_platformName;
    QByteArray m_lastRequestBody;
    int m_connectTimeoutMs = 5000;
    int m_readTimeoutMs = 120000;
    qint64 m_replyLimitBytes = defaultReplyLimitBytes;
    TlsSettings m_tls;
    bool m_open = false;
};

} // namespace rpc
