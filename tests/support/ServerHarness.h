#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the stand-in server as a child process on a free loopback port with a
// fresh data folder, for tests that talk to it over real HTTP.
class ServerHarness
{
public:
    struct Options {
        bool demo = true;                        // seed the demo account set
        QString demoPassword = QStringLiteral("demo123");
        QStringList extraArgs;
    };

    ServerHarness();
    explicit ServerHarness(Options options);
    ~ServerHarness();

    ServerHarness(const ServerHarness &) = delete;
    ServerHarness &operator=(const ServerHarness &) = delete;

    // Starts the server (or starts it again on the same data folder and, when
    // possible, the same port). Throws std::runtime_error when it fails.
    void start();
    void stop();
    void restart();

    bool running() const;
    // Ends the server at once (SIGKILL), as a crash or a power cut would.
    void kill();
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    // The server process, for tests that look at its memory; 0 when not running.
    qint64 pid() const;
    QString dataDir() const;
    // What the server has written to its standard error (its log) since the last call.
    QByteArray readStandardError();
    const Options &options() const { return m_options; }

    static QString serverBinary();

private:
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    bool m_seeded = false;
};
