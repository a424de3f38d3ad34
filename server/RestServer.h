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
class Server;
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
    static constexpr int sessionsPerConnectionInAll = 2;
    // Workers run the methods; the connections wait on a few I/O threads,
    // holding no thread while they wait. An idle connection is let go after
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

    class Handler;
    // On an I/O thread once a request's head is whole: whether it names a
    // call (its body is then read), else answers it.
    bool route(const httpconn::Request &req, httpconn::Reply &res);
    // On a method worker with the whole body.
    void handle(const httpconn::Request &req, const std::string &body, httpconn::Reply &res);
    void handlePlatformName(const httpconn::Request &req, httpconn::Reply &res);
    void handleCall(const httpconn::Request &req, const QString &className, QString method, const std::string &body,
                    httpconn::Reply &res);
    // The class and method a call's path names; false when it names none.
    static bool callTarget(const httpconn::Request &req, QString &className, QString &method);
    // Whether the class and method are known; answers 404 itself when not.
    bool knownMethod(const QString &className, const QString &method, httpconn::Reply &res) const;
    // Finds the caller's User_Name from the dssession or the Basic
    // authorization; answers the error itself and returns false when neither holds.
    bool authenticate(const httpconn::Request &req, httpconn::Reply &res, QString &userName);
    QByteArray newSession(const QString &userName, const std::string &peer);
    void dropSession(Sessions::iterator it);

    ServerMethods &m_methods;
    std::unique_ptr<Handler> m_handler;
    std::unique_ptr<httpconn::Server> m_http;
    bool m_valid = true;
    std::mutex m_sessionsLock;
    Sessions m_sessionOrder;
    QHash<QByteArray, Sessions::iterator> m_sessions;
    std::unordered_map<std::string, std::list<QByteArray>> m_sessionsOfAddress;
};
