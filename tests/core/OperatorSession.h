#pragma once

#include "ServerHarness.h"
#include "core/ConnectServer.h"
#include "core/ServerProxy.h"
#include "core/SessionState.h"
#include "platform/localdb/LocalDb.h"
#include "platform/rpc/Connection.h"
#include "platform/system/AppPaths.h"
#include "platform/system/ClientSettings.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

// A client as start-up and login leave it: a data folder of its own with
// the delivered local databases (LANLI_HOME points there, so the secret key
// is the test's too), the stand-in server with the demo account set, and
// one demo operator logged in. Staff 1 is the administrator "admin", 2 the
// payee "张明", 3 the accountant "李芳"; all use the demo password.
class OperatorSession
{
public:
    explicit OperatorSession(bool startServer = true)
    {
        m_oldHome = qgetenv("LANLI_HOME");
        qputenv("LANLI_HOME", home.path().toLocal8Bit());
        localdb::CreateMissingDatabases(QDir(sys::InstallDir()).filePath(QStringLiteral("seed")), home.path());
        SessionState &s = Session();
        s.Proxy.reset();
        s.AppDir = home.path();
        s.SessionId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        s.ConType = 0;
        s.ServerIP = QStringLiteral("127.0.0.1");
        s.Port = 0;
        s.VerifyCode.clear();
        s.Connected = s.LoggedIn = false;
        s.OperatorId = 0;
        s.OperatorName.clear();
        s.OperatorRole.clear();
        s.OperatorRights.clear();
        s.AutoLockMinutes = 0;
        s.RememberedPassword.clear();
        if (startServer)
            server.start();
    }
    ~OperatorSession()
    {
        Session().Proxy.reset();
        if (m_oldHome.isNull())
            qunsetenv("LANLI_HOME");
        else
            qputenv("LANLI_HOME", m_oldHome);
    }
    OperatorSession(const OperatorSession &) = delete;
    OperatorSession &operator=(const OperatorSession &) = delete;

    void connect()
    {
        SessionState &s = Session();
        s.ServerIP = server.host();
        s.Port = server.port();
        const ConnectResult r = ConnectServer(connection);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }

    // Shapes the server's bills and logs as no client may: "update table set
    // set-list where condition" run straight on the demo account set's file,
    // with the dialect's getdate() and convert(nvarchar, x, 23).
    void writeServerData(const QString &table, const QString &set, const QString &where)
    {
        QString sql = QStringLiteral("update %1 set %2 where %3").arg(table, set, where);
        sql.replace(QStringLiteral("convert(nvarchar,getdate(),23)"), QStringLiteral("date('now','localtime')"))
            .replace(QStringLiteral("convert(nvarchar,billdate,23)"), QStringLiteral("date(billdate)"))
            .replace(QStringLiteral("getdate()"), QStringLiteral("datetime('now','localtime')"));
        localdb::LocalDb db(QDir(server.dataDir()).filePath(QStringLiteral("account_1.db")));
        db.exec(sql);
    }
    void deleteServerData(const QString &table, const QString &where)
    {
        localdb::LocalDb db(QDir(server.dataDir()).filePath(QStringLiteral("account_1.db")));
        db.exec(QStringLiteral("delete from %1 where %2").arg(table, where));
    }

    // Connects and logs the staff member in to the first account set.
    void login(int staffId, const QString &password = QStringLiteral("demo123"))
    {
        connect();
        SessionState &s = Session();
        const rpc::DataSet sets = s.Proxy->XT_GetAccout().value();
        ASSERT_GT(sets.recordCount(), 0);
        const int accountSet = sets.value(0, QStringLiteral("sysinfoid")).toInt();
        ASSERT_EQ(s.Proxy->XT_LoginAccout(accountSet).value().at(0).toString(), QString());
        const QString id = QString::number(staffId);
        const QJsonArray reply = s.Proxy->XT_LoginUser(
            QJsonArray{QStringLiteral("1"), id, id, password, QString::number(accountSet), s.SessionId}).value();
        ASSERT_EQ(reply.at(0).toString(), QStringLiteral("0")) << reply.at(1).toString().toStdString();
        s.AccountSetId = accountSet;
        s.OperatorId = staffId;
        s.OperatorName = staffId == 1 ? QStringLiteral("admin") : staffId == 2 ? QStringLiteral("张明") : QStringLiteral("李芳");
        s.OperatorRole = reply.at(2).toString();
        s.OperatorRights = reply.at(3).toString();
        s.AutoLockMinutes = reply.at(4).toString().toInt();
        s.LoggedIn = true;
    }

    // Whether the password logs the staff member in, asked over a second
    // connection of its own so the session under test stays as it is.
    bool passwordWorks(int staffId, const QString &password)
    {
        rpc::Connection other;
        other.setParam(QStringLiteral("User_Name"), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        other.setParam(QStringLiteral("PassWord"), QStringLiteral("PC[test]"));
        other.setParam(QStringLiteral("HostName"), server.host());
        other.setParam(QStringLiteral("Port"), QString::number(server.port()));
        other.open();
        ServerProxy proxy(&other);
        proxy.XT_CheckSrvState(QString()).value();
        proxy.XT_LoginAccout(Session().AccountSetId).value();
        const QString id = QString::number(staffId);
        const QJsonArray reply = proxy.XT_LoginUser(QJsonArray{QStringLiteral("1"), id, id, password,
                                                               QString::number(Session().AccountSetId), QStringLiteral("x")}).value();
        return reply.at(0).toString() == QLatin1String("0");
    }

    QString path(const QString &file) const { return QDir(home.path()).filePath(file); }
    localdb::LocalDb localDb() const { return localdb::LocalDb(path(QStringLiteral("local.db"))); }
    localdb::LocalDb configDb() const { return localdb::LocalDb(path(QStringLiteral("config.db"))); }
    QString configIni() const { return path(QStringLiteral("config.ini")); }
    sys::ClientSettings settings() const { return sys::ClientSettings(home.path()); }

    QTemporaryDir home;
    ServerHarness server;
    rpc::Connection connection;

private:
    QByteArray m_oldHome;
};
