/*
 * Takes a snapshot of a session's connection values, can put it back, and compares it with the
 * session after the configuration dialog to choose how the program goes on.
 */
#include "ServerChange.h"

#include "SessionState.h"

ServerAddress ServerAddress::of(const SessionState &s)
{
    return {s.ConType, s.ServerIP, s.Port, s.VerifyCode};
}

void ServerAddress::applyTo(SessionState &s) const
{
    s.ConType = conType;
    s.ServerIP = serverIP;
    s.Port = port;
    s.VerifyCode = verifyCode;
}

bool UsableConnection(const SessionState &s)
{
    return s.Connected && s.Proxy && s.ServerRunning != 0 && s.VerifyCodeAccepted != 0;
}

AfterServerConfig DecideAfterServerConfig(const ServerAddress &before, const SessionState &after)
{
    // Tested before the address: an unusable connection means Restore even when the address is
    // unchanged.
    if (!UsableConnection(after))
        return AfterServerConfig::Restore;
    // All four fields count, so a new verification code alone already leads to NewLogin.
    return ServerAddress::of(after) == before ? AfterServerConfig::Resume : AfterServerConfig::NewLogin;
}
