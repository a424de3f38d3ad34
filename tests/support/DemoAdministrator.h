#pragma once

#include "ServerHarness.h"
#include "core/ConnectServer.h"
#include "core/SessionState.h"
#include "core/ServerProxy.h"
#include "core/SharedResources.h"

#include <QJsonArray>
#include <QUuid>
#include <gtest/gtest.h>

// Connects the session, over the data module's connection, to the server
// and logs its demo administrator in to account set 1, with appDir as the
// client's data folder. The data module must exist.
inline void LogInDemoAdministrator(const ServerHarness &server, const QString &appDir)
{
    SessionState &s = Session();
    s.Proxy.reset();
    s.AppDir = appDir;
    s.ServerIP = server.host();
    s.Port = server.port();
    s.ConType = 0;
    s.VerifyCode.clear();
    s.SessionId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    ASSERT_TRUE(ConnectServer(sharedResources().ShareConn).ok);
    ASSERT_EQ(s.Proxy->XT_LoginAccout(1).value().at(0).toString(), QString());
    ASSERT_EQ(s.Proxy
                  ->XT_LoginUser(QJsonArray{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                                            server.options().demoPassword, QStringLiteral("1"), s.SessionId})
                  .value()
                  .at(0)
                  .toString(),
              QStringLiteral("0"));
    s.OperatorId = 1;
    s.OperatorName = QStringLiteral("admin");
}
