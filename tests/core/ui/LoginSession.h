#pragma once

#include "../OperatorSession.h"
#include "core/ConnectServer.h"
#include "core/ProgramQuit.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"

#include <QJsonDocument>
#include <QStringList>
#include <gtest/gtest.h>

// A client at the login: the stand-in server, the data module on the
// test's data folder and its connection open, prompts and the program's
// exit recorded instead of shown or done.
class LoginSession : public testing::Test
{
protected:
    void SetUp() override
    {
        client = std::make_unique<OperatorSession>();
        createSharedResources(client->home.path());
        SessionState &s = Session();
        s.ServerIP = client->server.host();
        s.Port = client->server.port();
        const ConnectResult r = ConnectServer(sharedResources().ShareConn);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        SetQuitHandler([this](int) { ++quits; });
    }

    void TearDown() override
    {
        SetQuitHandler({});
        Session().Proxy.reset();
        destroySharedResources();
        client.reset();
    }

    // The last request that went to the server, as compact JSON.
    QByteArray lastRequest() const { return sharedResources().ShareConn.lastRequestBody(); }
    static QByteArray json(const QStringList &request)
    {
        return QJsonDocument(QJsonArray::fromStringList(request)).toJson(QJsonDocument::Compact);
    }

    std::unique_ptr<OperatorSession> client;
    QStringList infos;
    QStringList questions;
    bool answer = false;
    int quits = 0;
};
