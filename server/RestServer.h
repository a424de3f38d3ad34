#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

namespace httpconn {
class Body;
class Server;
class Workers;
struct Reply;
struct Request;
}   // namespace httpconn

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
    // Workers run the methods; the connections wait on threads of their own
    // (ServerLimits::connections of them). An idle connection is let go after
    // keepAliveSeconds, one silent for readSeconds within a request too.
    static constexpr int workers = 128;
    static constexpr int keepAliveSeconds = 5;
    static constexpr int readSeconds = 5;

private:
    struct Session {
        QString userName;
        std::chrono::steady_clock::time_point lastUse;
    };

    void handle(const httpconn::Request &req, httpconn::Body &body, httpconn::Reply &res);
    void handlePlatformName(const httpconn::Request &req, httpconn::Reply &res);
    void handleCall(const httpconn::Request &req, const QString &className, QString method, httpconn::Body &content,
                    httpconn::Reply &res);
    // Finds the caller's User_Name from the dssession or the Basic
    // authorization; answers the error itself and returns false when neither holds.
    bool authenticate(const httpconn::Request &req, httpconn::Reply &res, QString &userName);
    QByteArray newSession(const QString &userName);

    ServerMethods &m_methods;
    std::unique_ptr<httpconn::Workers> m_workers;
    std::unique_ptr<httpconn::Server> m_http;
    bool m_valid = true;
    std::mutex m_sessionsLock;
    QHash<QByteArray, Session> m_sessions;
};
