/*
 * An httplib server on its own thread answers from a map of paths to files, while the test's
 * thread fills that map and reads the request counts; one mutex guards both maps. The constructor
 * returns once the server is running, so its URLs work at once, and the destructor stops the
 * server and waits for the thread.
 */
#pragma once

// A loopback stand-in for the upgrade host: serves the files it was given,
// 404 for everything else.
#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class UpgradeHost
{
public:
    UpgradeHost()
    {
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(m_mutex);
            // Counted before the lookup, so requests that end in 404 are included.
            ++m_requests[request.path];
            const auto found = m_files.find(request.path);
            if (found == m_files.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port is known without waiting for it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only reaches a server that is already running.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~UpgradeHost()
    {
        // Must come before join(), which would otherwise wait for a listen loop that does not end.
        m_server.stop();
        m_thread.join();
    }
    UpgradeHost(const UpgradeHost &) = delete;
    UpgradeHost &operator=(const UpgradeHost &) = delete;

    void serve(const QString &path, const QByteArray &body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        // Serving a path again replaces its body and status.
        m_files[path.toStdString()] = File{body.toStdString(), status};
    }
    int requests(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        // A path nobody asked for is entered here with a count of zero.
        return m_requests[path.toStdString()];
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString url(const QString &path) const { return QStringLiteral("http://") + host() + path; }

private:
    struct File {
        std::string body;
        int status = 200;
    };
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, File> m_files;
    std::map<std::string, int> m_requests;
};
