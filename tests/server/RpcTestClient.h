#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <httplib.h>
#include <memory>

// A tiny DataSnap REST client for the server's own tests: Basic
// authorization on the first request, the handed-out dssession afterwards.
class RpcTestClient
{
public:
    struct Reply {
        int status = 0;            // 0: no reply at all
        QJsonObject body;
        std::string pragma;

        // For {"result":[["1","0"]]} this is the inner array, and text(1) gives "0". A missing
        // result yields an undefined value, which the other accessors turn into an empty array or
        // string.
        QJsonValue result() const { return body.value(QStringLiteral("result")).toArray().at(0); }
        QJsonArray array() const { return result().toArray(); }
        QString text(int i) const { return array().at(i).toString(); }
        QString error() const { return body.value(QStringLiteral("error")).toString(); }
        bool ok() const { return status == 200; }
    };

    // The default argument is evaluated per construction, so every client made without a name gets
    // a new one.
    RpcTestClient(const QString &host, int port, QString userName = newUserName())
        : m_host(host.toStdString()), m_port(port), m_userName(std::move(userName))
    {
    }

    static QString newUserName() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
    const QString &userName() const { return m_userName; }
    const QByteArray &session() const { return m_session; }
    // With the session empty, the next send() authenticates with Basic again under the same user
    // name.
    void forgetSession() { m_session.clear(); }
    void setSession(const QByteArray &session) { m_session = session; }
    void setPort(int port) { m_port = port; }
    // Calls from another loopback address (127.0.0.2 ...), as another computer would.
    void setSourceAddress(const QString &address) { m_source = address.toStdString(); }

    Reply connect() { return send("GET", "/datasnap/rest/DSAdmin/GetPlatformName", {}); }

    Reply call(const QString &method, const QJsonArray &params = {})
    {
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact);
        return send("POST", "/datasnap/rest/TServerMethods1/%22" + method.toStdString() + "%22", body.toStdString());
    }

    // Convenience for the many calls whose inputs are one array of texts.
    Reply callTexts(const QString &method, const QStringList &texts)
    {
        QJsonArray a;
        for (const QString &t : texts)
            a.append(t);
        // The outer array keeps the texts together as one argument: x and y go out as [["x","y"]],
        // not as two arguments.
        return call(method, QJsonArray{a});
    }

    Reply send(const std::string &verb, const std::string &path, const std::string &body)
    {
        httplib::Client client(m_host, m_port);
        client.set_connection_timeout(5);
        client.set_read_timeout(30);
        if (!m_source.empty()) {
            client.set_interface(m_source);
            // Without the library's SO_REUSEPORT: clients bound to the same
            // address at the same moment would otherwise share a port.
            client.set_socket_options([](socket_t) {});
        }
        httplib::Headers headers{{"Accept", "application/JSON"}};
        if (!m_session.isEmpty()) {
            headers.emplace("Pragma", "dssession=" + m_session.toStdString());
        } else {
            const QByteArray basic = (m_userName + QStringLiteral(":PC[<test> <linux> <26.0.6498.35721(Build2017101601)>]")).toUtf8().toBase64();
            headers.emplace("Authorization", "Basic " + basic.toStdString());
        }
        // Any verb other than GET is posted, and a GET ignores the body.
        httplib::Result r = verb == "GET" ? client.Get(path, headers)
                                          : client.Post(path, headers, body, "text/plain;charset=UTF-8");
        Reply out;
        // Without a response, status stays 0, the transport error is readable through error(), and
        // the stored session is kept.
        if (!r) {
            out.body.insert(QStringLiteral("error"), QString::fromStdString(httplib::to_string(r.error())));
            return out;
        }
        out.status = r->status;
        out.body = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
        out.pragma = r->get_header_value("Pragma");
        const QByteArray pragma = QByteArray::fromStdString(out.pragma);
        // From "dssession=ab,dssessionexpires=9" only the first part matches, since the prefix
        // includes the equals sign; mid(10) drops that prefix and leaves "ab". A reply without
        // such a part keeps the earlier session.
        for (QByteArray part : pragma.split(',')) {
            part = part.trimmed();
            if (part.startsWith("dssession="))
                m_session = part.mid(10);
        }
        return out;
    }

private:
    std::string m_host;
    int m_port;
    QString m_userName;
    QByteArray m_session;
    std::string m_source;
};
