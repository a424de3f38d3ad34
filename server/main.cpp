#include "RestServer.h"
#include "ServerMethods.h"
#include "ServerOptions.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sodium.h>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerOptions options;
    QString error;
    if (!ServerOptions::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "lanli-server: %s\n\n%s", qPrintable(error), qPrintable(ServerOptions::usage()));
        return 2;
    }
    if (options.help) {
        std::fputs(ServerOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    if (sodium_init() < 0) {
        std::fputs("lanli-server: libsodium cannot start\n", stderr);
        return 1;
    }

    // SIGTERM and SIGINT are taken by one waiting thread, so the HTTP workers
    // never see them and the server stops through its own stop().
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServerMethods methods(options);
    RestServer server(methods);
    const int port = server.bind(options.listen, options.port);
    if (port < 0) {
        std::fprintf(stderr, "lanli-server: cannot listen on %s:%d\n", qPrintable(options.listen), options.port);
        return 1;
    }
    std::printf("listening on %s:%d\n", qPrintable(options.listen), port);
    std::fflush(stdout);

    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.run();
    // run() also ends when the socket fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
