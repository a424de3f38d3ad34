#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of lanli-server.
struct ServerOptions {
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8026;                  // 0: any free port
    QString dataDir;                  // empty: the per-user data folder
    bool demo = false;
    QString demoPassword;             // from LANLI_DEMO_PASSWORD or --demo-password-file; empty: a random one, printed once
    QString tlsCert;                  // PEM certificate and key: serve https
    QString tlsKey;
    std::optional<qint64> build;      // stored in the system database when given
    bool serviceStopped = false;
    std::optional<QString> verifyCode;  // stored (hashed) when given; "" clears it
    bool help = false;
    // Smaller bounds than ServerLimits' own, for tests.
    std::optional<qint64> requestLimit;   // bytes of a request's body
    std::optional<qint64> replyLimit;     // bytes of a reply
    std::optional<int> requestSeconds;    // for a request to arrive whole
    std::optional<int> connections;       // open at once
    std::optional<int> connectionsPerAddress;

    // Parses the program's arguments, its name first (and the demo
    // password's environment variable); on a bad command line returns false
    // and sets error.
    static bool parse(const QStringList &arguments, ServerOptions &out, QString &error);
    static QString usage();
    static QString defaultDataDir();
};
