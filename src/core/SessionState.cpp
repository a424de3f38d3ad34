/*
 * Holds the process-wide session and picks the proxy that server calls go through: the session's
 * own once it is set, otherwise a shared one without a connection.
 */
#include "SessionState.h"

#include "ServerProxy.h"

// Defined here, where ServerProxy is a complete type, because the unique_ptr member must be able
// to delete it.
SessionState::SessionState() = default;
SessionState::~SessionState() = default;

SessionState &Session()
{
    static SessionState state;
    return state;
}

ServerProxy &Server()
{
    static ServerProxy notConnected(nullptr);
    SessionState &s = Session();
    return s.Proxy ? *s.Proxy : notConnected;
}

const QStringList &PaymentCycleNames()
{
    static const QStringList names{
        QStringLiteral("固定天数"),     QStringLiteral("固定每月日期"), QStringLiteral("固定两月日期"),
        QStringLiteral("固定三月日期"), QStringLiteral("固定四月日期"), QStringLiteral("固定五月日期"),
        QStringLiteral("固定六月日期"), QStringLiteral("固定七月日期"), QStringLiteral("固定八月日期"),
        QStringLiteral("固定九月日期"), QStringLiteral("固定十月日期"), QStringLiteral("固定十一月日期"),
        QStringLiteral("固定一年日期"), QStringLiteral("固定一年半日期"), QStringLiteral("固定两年日期"),
        QStringLiteral("固定三年日期"),
    };
    return names;
}
