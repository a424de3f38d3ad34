#pragma once

#include <QString>

struct SessionState;

// What the program does after the server-configuration dialog, opened from
// the main window, has closed.

// The address a connection goes to, with its verification code.
struct ServerAddress {
    int conType = 0;
    QString serverIP;
    int port = 0;
    QString verifyCode;

    static ServerAddress of(const SessionState &session);
    void applyTo(SessionState &session) const;
    bool operator==(const ServerAddress &other) const = default;
};

enum class AfterServerConfig {
    // The dialog connected to another server, which accepted us: the
    // operator logs in there.
    NewLogin,
    // The connection is the one the program had: it goes on as it was, the
    // operator unchanged (the server keeps this client's state).
    Resume,
    // The dialog left no usable connection: the previous address is
    // reconnected, and the program goes on as it was when that succeeds.
    Restore,
};

// A connection counts only when the server runs its service and accepted
// the verification code: a refused attempt leaves Connected as it was.
bool UsableConnection(const SessionState &session);

AfterServerConfig DecideAfterServerConfig(const ServerAddress &before, const SessionState &after);
