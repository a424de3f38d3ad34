#pragma once

#include "ServerHarness.h"
#include "SqliteDb.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// HTTP spoken byte by byte to the real server, as a hostile peer (or a
// careful one) would, from a loopback address of the test's choosing.
namespace rawhttp {

// The rows a table of the server's account set holds, read beside the
// server: what a refused request must have left unchanged.
inline qint64 countRows(const ServerHarness &server, const QString &table)
{
    SqliteDb db(server.dataDir() + QStringLiteral("/account_1.db"), SqliteDb::Mode::ReadOnly);
    return db.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
}

using namespace std::chrono_literals;

class RawSocket
{
public:
    // from: the loopback address the connection comes from; receiveBuffer,
    // when given, the most it takes in before the test reads.
    explicit RawSocket(int port, const char *from = "127.0.0.1", int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&source), sizeof source);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~RawSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    int fd() const { return m_fd; }
    bool connected() const { return m_connected; }
    // False once the server has closed or reset the connection.
    bool send(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // Everything the server sends until it closes or stays silent for quiet.
    std::string receive(std::chrono::milliseconds quiet = 3000ms, size_t enough = std::string::npos)
    {
        std::string out;
        char buffer[65536];
        while (out.size() < enough) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // A reset counts as closing too.
                m_closed = true;
                break;
            }
            out.append(buffer, size_t(n));
        }
        return out;
    }
    // One whole answer, by its Content-Length, without waiting for the end.
    std::string receiveAnswer(std::chrono::milliseconds quiet = 3000ms)
    {
        std::string out;
        for (;;) {
            const size_t head = out.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t at = out.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::strtoull(out.c_str() + at + 16, nullptr, 10);
                if (out.size() >= head + 4 + length)
                    return out;
            }
            const std::string more = receive(quiet, 1);
            if (more.empty())
                return out;
            out += more;
        }
    }
    bool closedByServer() const { return m_closed; }
    // Something (an answer, or the end) is waiting to be read.
    bool readable()
    {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

inline int statusOf(const std::string &reply)
{
    if (reply.rfind("HTTP/1.1 ", 0) != 0)
        return 0;
    return std::atoi(reply.c_str() + 9);
}

// How many answers reply holds.
inline int answersIn(const std::string &reply)
{
    int n = 0;
    for (size_t at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1))
        ++n;
    return n;
}

// The head of the first answer in reply.
inline std::string headOf(const std::string &reply)
{
    return reply.substr(0, reply.find("\r\n\r\n") + 2);
}

// The JSON object of the first answer in reply.
inline QJsonObject bodyOf(const std::string &reply)
{
    const size_t start = reply.find("\r\n\r\n");
    if (start == std::string::npos)
        return {};
    const size_t end = reply.find("HTTP/1.1 ", start);
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(reply.substr(start + 4, end == std::string::npos ? end : end - start - 4)))
        .object();
}

inline std::string basicAuthorization(const QString &userName)
{
    return "Authorization: Basic " + (userName + QStringLiteral(":PC[test]")).toUtf8().toBase64().toStdString() +
           "\r\n";
}

// The start of a call; without keepOpen the server closes after its answer.
inline std::string callHead(const std::string &method, const std::string &auth, const std::string &extra,
                            bool keepOpen = false)
{
    return "POST /datasnap/rest/TServerMethods1/%22" + method + "%22 HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: text/plain;charset=UTF-8\r\n" + (keepOpen ? "" : "Connection: close\r\n") + extra;
}

inline std::string withLength(const std::string &head, const std::string &body)
{
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string chunked(const std::string &head, const std::string &body, size_t piece)
{
    std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t i = 0; i < body.size(); i += piece) {
        const std::string part = body.substr(i, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

inline std::string params(const QJsonArray &p)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), p}}).toJson(QJsonDocument::Compact).toStdString();
}

inline QJsonArray array(const QStringList &texts)
{
    QJsonArray a;
    for (const QString &t : texts)
        a.append(t);
    return a;
}

// A line of the server's /proc status ("VmHWM", "VmRSS"), in kB.
inline qint64 memoryKb(qint64 pid, const char *what)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(what) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Room for thousands of sockets in this process.
inline void raiseOpenFiles()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

}   // namespace rawhttp
