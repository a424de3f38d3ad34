#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace httpconn {
class Body;
class Server;
class Workers;
struct Reply;
struct Request;
}   // namespace httpconn

class QJsonArray;
class ServerMethods;

// The HTTP side of the server: DataSnap REST conventions (Basic
// authentication, dssession, the TServerMethods1 URLs, result and error
// objects) in front of ServerMethods.
class RestServer
{
public:
    // With a certificate and its key (PEM files) the server speaks https only.
    explicit RestServer(ServerMethods &methods, const QString &tlsCert = QString(), const QString &tlsKey = QString());
    ~RestServer();

    RestServer(const RestServer &) = delete;
    RestServer &operator=(const RestServer &) = delete;

    // False when the certificate or key could not be loaded.
    bool valid() const;
    // Binds the socket; port 0 picks a free one. Returns the bound port, -1 on failure.
    int bind(const QString &address, int port);
    // Serves until stop() is called (from any thread).
    void run();
    void stop();

    // How long an unused HTTP session lives.
    static constexpr std::chrono::milliseconds sessionLifetime{20 * 60 * 1000};
    // HTTP sessions kept at most, per connection a client address may hold
    // and per connection in all: past either bound the one unused longest
    // goes (of that address, or of all), and its client authenticates again.
    static constexpr int sessionsPerConnection = 8;
    static constexpr int sessionsPerConnectionInAll = 16;
    // Workers run the methods; the connections wait on threads of their own
    // (ServerLimits::connections of them). An idle connection is let go after
    // keepAliveSeconds, one silent for readSeconds within a request too.
    static constexpr int workers = 128;
    static constexpr int keepAliveSeconds = 5;
    static constexpr int readSeconds = 5;

private:
    // The sessions in the order of their last use, the longest unused
    // first, each also in its address's own order: a new one, a use and an
    // eviction cost the same whatever their number.
    struct Session {
        QByteArray id;
        QString userName;
        std::string peer;
        std::chrono::steady_clock::time_point lastUse;
        std::list<QByteArray>::iterator ofAddress;
    };
    using Sessions = std::list<Session>;

    void handle(const httpconn::Request &req, httpconn::Body &body, httpconn::Reply &res);
    void handlePlatformName(const httpconn::Request &req, httpconn::Reply &res);
    void handleCall(const httpconn::Request &req, const QString &className, QString method, httpconn::Body &content,
                    httpconn::Reply &res);
    // Finds the caller's User_Name from the dssession or the Basic
    // authorization; answers the error itself and returns false when neither holds.
    bool authenticate(const httpconn::Request &req, httpconn::Reply &res, QString &userName);
    QByteArray newSession(const QString &userName, const std::string &peer);
    void dropSession(Sessions::iterator it);
    // Runs the method on a worker. A call that must wait for its turn
    // (RetryLater) gives its worker back, waits on its connection's own
    // thread and is made again with the same inputs.
    void callWithTurns(const QString &userName, const QString &method, const QJsonArray &params, const QString &peer,
                       httpconn::Reply &res);

    ServerMethods &m_methods;
    std::unique_ptr<httpconn::Workers> m_workers;
    std::unique_ptr<httpconn::Server> m_http;
    bool m_valid = true;
    std::mutex m_sessionsLock;
    Sessions m_sessionOrder;
    QHash<QByteArray, Sessions::iterator> m_sessions;
    std::unordered_map<std::string, std::list<QByteArray>> m_sessionsOfAddress;
};
