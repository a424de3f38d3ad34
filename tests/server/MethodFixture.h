#pragma once

#include "AccountDb.h"
#include "MethodError.h"
#include "ServerMethods.h"
#include "ServerOptions.h"
#include "SystemDb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include <QJsonDocument>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QJsonArray &a, std::ostream *os) { *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); }

// The server's methods in process over a fresh data folder with account set
// 1, an administrator (staff 1, client "admin") and an operator (staff 2,
// client "op"): fast enough for a table of cases per method.
class MethodFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        system = std::make_unique<SystemDb>(dir.filePath(QStringLiteral("system.db")));
        system->addAccountSet(1, QStringLiteral("测试水务"));
        methods = std::make_unique<ServerMethods>(options, *system, dir.path());
        db().writer().exec(QStringLiteral(
            "insert into aa_staff (staffid, tablecode, name, departmentname, type, loginflag) values "
            "(1, '001', 'admin', '营业厅', '系统管理员', 1), (2, '002', '张明', '收费一部', '收款人', 1);"
            "insert into aa_department (name, billmark) values ('营业厅', 'A'), ('收费一部', 'B');"
            "insert into xt_accountset (cfgkey, name, cfgvalues, typeflag) values "
            "('pagesize', '每页行数', '100', 0), ('editminus', '允许负数', '0', 0), ('printzero', '打印零金额', '0', 0);"
            "insert into xt_billconfig (billtype, billmark, codetype, separator, startno, example, notype, tablename, "
            "dateseparator, departmentlimit) values ('水费收据', 'SF', '年月日', '-', '0001', '', 0, 'ss_sale', 0, 0);"));
        system->setClient(QStringLiteral("admin"), {true, 1, 1});
        system->setClient(QStringLiteral("op"), {true, 1, 2});
    }

    AccountDb &db() { return methods->accountDb(1); }
    // Gives the operator (staff 2) these rights, as the staff editor would.
    void grantOperator(const QStringList &codes)
    {
        for (const QString &code : codes)
            db().writer().exec(QStringLiteral("insert into xt_authoritydetail (staffid, tablecode) values (2, '%1')").arg(code));
    }

    QJsonValue call(const QString &user, const QString &method, const QJsonArray &params)
    {
        return methods->call(user, method, params);
    }
    // A method whose reply is an array of texts; a raised error comes back as
    // the single element "raised: <message>".
    QStringList callTexts(const QString &user, const QString &method, const QJsonArray &params)
    {
        try {
            QStringList out;
            for (const QJsonValue v : call(user, method, params).toArray())
                out << v.toString();
            return out;
        } catch (const MethodError &e) {
            return {QStringLiteral("raised: ") + e.message()};
        }
    }
    static QJsonArray array(const QStringList &list)
    {
        QJsonArray out;
        for (const QString &s : list)
            out.append(s);
        return out;
    }
    // The inputs of a method that takes one array of texts.
    static QJsonArray oneArray(const QStringList &list)
    {
        QJsonArray out;
        out.append(array(list));
        return out;
    }
    qint64 scalar(const QString &sql) { return db().writer().scalar(sql).toLongLong(); }
    QString text(const QString &sql) { return db().writer().scalar(sql).toString(); }
    // The rows the provider MyDSP hands to this client.
    QJsonObject providerRows(const QString &user)
    {
        return call(user, QStringLiteral("AS_GetRecords"), {QStringLiteral("MyDSP")}).toObject();
    }

    QTemporaryDir dir;
    ServerOptions options;
    std::unique_ptr<SystemDb> system;
    std::unique_ptr<ServerMethods> methods;
};
