#pragma once

#include "ServerHarness.h"
#include "core/ServerProxy.h"
#include "platform/rpc/Connection.h"

#include <QString>
#include <functional>
#include <memory>

// The stand-in server of a benchmark binary with its demo account set,
// reached over a connection of the benchmark's own.
struct BenchSession {
    std::unique_ptr<ServerHarness> server;
    std::unique_ptr<rpc::Connection> conn;

    // Starts the server, connects as User_Name user and logs the demo
    // administrator (staff 1) in to account set 1. Returns the proxy, or
    // null after printing why the login failed; throws when the server or
    // the connection does.
    std::unique_ptr<ServerProxy> start(const QString &user);
    // After the proxy is gone: closes the connection and stops the server.
    void stop();
};

BenchSession &benchSession();

// Runs SQL straight on a database file of the server (seeding rows no
// method would write in bulk); false after printing why it failed.
bool ExecOnServerFile(const QString &file, const QString &sql);

// A new braced User_Name, as the client makes one at start-up.
QString NewBenchUser();

// The main of a benchmark binary (under a QCoreApplication of its own unless
// the binary made an application first): set-up (false or a thrown error ends the
// binary with 1), the line with the targets, the benchmarks, then
// releaseProxy and the session's stop.
int RunBenchmarks(int argc, char **argv, const std::function<bool()> &setUp, const char *targets,
                  const std::function<void()> &releaseProxy);
