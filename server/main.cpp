#include "AccountDb.h"
#include "DemoData.h"
#include "RestServer.h"
#include "ServerLimits.h"
#include "ServerMethods.h"
#include "ServerOptions.h"
#include "SqliteMemory.h"
#include "SystemDb.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sodium.h>
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerOptions options;
    QString error;
    if (!ServerOptions::parse(app.arguments(), options, error)) {
        std::fprintf(stderr, "lanli-server: %s\n\n%s", qPrintable(error), qPrintable(ServerOptions::usage()));
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    ServerLimits &limits = ServerLimits::current();
    if (options.requestLimit)
        limits.requestBytes = *options.requestLimit;
    if (options.replyLimit)
        limits.replyBytes = *options.replyLimit;
    if (options.requestSeconds)
        limits.requestSeconds = *options.requestSeconds;
    if (options.connections)
        limits.connections = *options.connections;
    if (options.connectionsPerAddress)
        limits.connectionsPerAddress = std::min(*options.connectionsPerAddress, limits.connections);
    // Bodies and replies of megabytes come and go on many threads: kept in
    // mapped memory of their own, each goes back to the system when freed,
    // so the bounds on what is held are bounds on the resident memory too
    // (glibc would otherwise raise the threshold past them and keep the
    // freed space in per-thread arenas).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Without fast bins a small block freed past its thread's cache joins
    // its neighbours at once. With them, every request's coroutine frame
    // (a few kilobytes, larger than the cache takes) would first have glibc
    // merge all the small blocks the call before freed: a few percent of
    // every call's CPU.
    mallopt(M_MXFAST, 0);
    // Before anything here starts SQLite.
    if (!sqlitememory::install())
        std::fputs("lanli-server: SQLite had started; its own memory routines stay\n", stderr);
    if (sodium_init() < 0) {
        std::fputs("lanli-server: libsodium cannot start\n", stderr);
        return 1;
    }

    // SIGTERM and SIGINT are taken by one waiting thread, so the I/O threads
    // and the method workers never see them and the server stops through its own stop().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Every connection is a descriptor, and every method worker has its own
    // database connections, a few descriptors each: the server asks for
    // what its bounds need, within what the system allows, and serves fewer
    // connections when that is less.
    constexpr rlim_t spare = 1024 + 8 * RestServer::workers;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = rlim_t(limits.connections) + spare;
        if (files.rlim_cur < wanted) {
            files.rlim_cur = std::min(wanted, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur < wanted) {
            const int fit = files.rlim_cur > 2 * spare ? int(files.rlim_cur - spare) : int(files.rlim_cur / 2);
            std::fprintf(stderr, "lanli-server: the system allows %llu open files: serving %d connections at once, not %d\n",
                         (unsigned long long)files.rlim_cur, fit, limits.connections);
            limits.connections = fit;
            limits.connectionsPerAddress = std::min(limits.connectionsPerAddress, fit);
        }
    }
    // The data folder holds password hashes: nothing the server creates is
    // for other local users.
    umask(077);
    const QString dataDir = options.dataDir.isEmpty() ? ServerOptions::defaultDataDir() : options.dataDir;
    try {
        if (!QDir().mkpath(dataDir)) {
            std::fprintf(stderr, "lanli-server: cannot create the data folder %s\n", qPrintable(dataDir));
            return 1;
        }
        // A folder made earlier by hand or by an older server is closed too.
        QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SystemDb system(dataDir + QStringLiteral("/system.db"));
        if (options.build)
            system.setBuild(*options.build);
        if (options.verifyCode)
            system.setVerifyCode(*options.verifyCode);
        ServerMethods methods(options, system, dataDir);
        if (options.demo && system.isNew()) {
            QString password = options.demoPassword;
            if (password.isEmpty()) {
                password = DemoData::randomPassword();
                std::printf("demo password: %s\n", qPrintable(password));
            }
            DemoData::seed(system, methods.accountDb(DemoData::accountSetId), password);
        }

        RestServer server(methods, options.tlsCert, options.tlsKey);
        if (!server.valid()) {
            std::fprintf(stderr, "lanli-server: cannot load the certificate %s or its key %s\n", qPrintable(options.tlsCert),
                         qPrintable(options.tlsKey));
            return 1;
        }
        const int port = server.bind(options.listen, options.port);
        if (port < 0) {
            std::fprintf(stderr, "lanli-server: cannot listen on %s:%d\n", qPrintable(options.listen), options.port);
            return 1;
        }
        std::printf("listening on %s:%d%s\n", qPrintable(options.listen), port, options.tlsCert.isEmpty() ? "" : " (https)");
        std::fflush(stdout);

        std::thread waiter([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
            // Calls under way end within a moment; every write is its own
            // transaction, so after a short grace nothing is lost by leaving.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::fflush(stdout);
                std::_Exit(0);
            }).detach();
        });
        server.run();
        // run() also ends when the socket fails; wake the waiter so it can be joined.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    } catch (const SqliteError &e) {
        std::fprintf(stderr, "lanli-server: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
