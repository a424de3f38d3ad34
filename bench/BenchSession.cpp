/*
 * Starts the server that a benchmark binary measures, logs in to it over RPC and runs the binary
 * from set-up to teardown. RunBenchmarks calls the caller's setUp, which is expected to call
 * start() on the session benchSession() holds and to keep the returned proxy. That proxy is built
 * on a raw pointer to the session's connection, so it has to go before stop() drops the connection
 * and then the server.
 */
#include "BenchSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <exception>
#include <optional>
#include <sqlite3.h>

std::unique_ptr<ServerProxy> BenchSession::start(const QString &user)
{
    server = std::make_unique<ServerHarness>();
    server->start();
    conn = std::make_unique<rpc::Connection>();
    conn->setParams({user, QStringLiteral("PC[<bench> <linux> <26.0.6498.35721(Build2017101601)>]"), server->host(),
                     server->port()});
    conn->open();
    auto proxy = std::make_unique<ServerProxy>(conn.get());
    proxy->XT_LoginAccout(1).value();
    const QJsonArray login = proxy->XT_LoginUser(QJsonArray{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                                            server->options().demoPassword, QStringLiteral("1"), user}).value();
    // Element 0 of the reply is the text "0" on success; otherwise element 1 is printed as the
    // reason.
    if (login.at(0).toString() != QLatin1String("0")) {
        std::fprintf(stderr, "login failed: %s\n", qPrintable(login.at(1).toString()));
        return nullptr;
    }
    return proxy;
}

void BenchSession::stop()
{
    conn.reset();
    server.reset();
}

BenchSession &benchSession()
{
    // Members are destroyed in reverse order of declaration, so the connection goes before the
    // server even when set-up fails and stop() is not reached.
    static BenchSession session;
    return session;
}

bool ExecOnServerFile(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        sqlite3_close(db);
        return false;
    }
    // The running server can hold this file's write lock, so wait up to 10 s for it before failing
    // as busy.
    sqlite3_busy_timeout(db, 10000);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "seeding failed: %s\n", error ? error : "");
    sqlite3_free(error);
    // Closing also rolls back a transaction the SQL began but did not commit.
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

QString NewBenchUser() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

int RunBenchmarks(int argc, char **argv, const std::function<bool()> &setUp, const char *targets,
                  const std::function<void()> &releaseProxy)
{
    // A benchmark of widgets has made its QApplication already.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        if (!setUp())
            return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        return 1;
    }
    std::printf("targets: %s\n", targets);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    releaseProxy();
    benchSession().stop();
    return 0;
}
