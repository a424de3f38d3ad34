#pragma once

#include "RpcTestClient.h"
#include "ServerHarness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QString>
#include <gtest/gtest.h>

// A client logged in as one staff member of the demo account set.
struct StaffPeer {
    RpcTestClient c;

    StaffPeer(const ServerHarness &server, int staffId, const QString &password = QStringLiteral("demo123"))
        : c(server.host(), server.port())
    {
        c.connect();
        c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
        c.call(QStringLiteral("XT_LoginAccout"), {1});
        const QString id = QString::number(staffId);
        const auto r = c.callTexts(QStringLiteral("XT_LoginUser"), {"1", id, id, password, "1", c.userName()});
        EXPECT_EQ(r.text(0), QStringLiteral("0")) << "staff " << staffId << ": " << r.text(1).toStdString();
    }
    // The first text of a reply, or "raised: " and the error of a refused call.
    QString first(const QString &method, const QJsonArray &params)
    {
        const auto r = c.call(method, params);
        return r.ok() ? r.text(0) : QStringLiteral("raised: ") + r.error();
    }
    // One column of a read, as texts.
    QStringList column(const QString &from, const QString &field, const QString &where = QString(),
                       const QString &fields = QString())
    {
        const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", from, fields.isEmpty() ? field : fields, "", "1", where});
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        QStringList out;
        for (const QJsonValue v : r.result().toObject().value(field).toArray())
            out << (v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString());
        return out;
    }
    qint64 count(const QString &from, const QString &where = QString())
    {
        return column(from, QStringLiteral("n"), where, QStringLiteral("count(*) as n")).value(0).toLongLong();
    }
};
