#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <mutex>

struct ServerOptions;

// The remote methods of TServerMethods1. Calls are serialised: the stand-in
// serves a handful of clients and one call at a time keeps SQLite simple.
class ServerMethods
{
public:
    explicit ServerMethods(const ServerOptions &options);

    bool has(const QString &method) const;
    // Runs a method for the client userName. Throws MethodError with the text
    // the client shows.
    QJsonValue call(const QString &userName, const QString &method, const QJsonArray &params);

private:
    struct Call {
        const QString &userName;
        const QJsonArray &params;
    };
    using Handler = std::function<QJsonValue(const Call &)>;
    struct Method {
        bool needsOperator = true;
        Handler handler;
    };

    void add(const QString &name, bool needsOperator, Handler handler);

    QJsonValue echoString(const Call &call);
    QJsonValue checkServerState(const Call &call);

    const ServerOptions &m_options;
    QHash<QString, Method> m_methods;
    std::mutex m_lock;
};
