#pragma once

// An operator of the demo account set over loopback, for the tests that
// save bills and customers as bill entry and the customer editor send them.

#include "RpcTestClient.h"
#include "ServerHarness.h"

#include <QJsonArray>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace office {

inline QJsonArray texts(const QStringList &items)
{
    return QJsonArray::fromStringList(items);
}

inline std::unique_ptr<RpcTestClient> login(const ServerHarness &s)
{
    auto c = std::make_unique<RpcTestClient>(s.host(), s.port());
    c->connect();
    c->call(QStringLiteral("XT_LoginAccout"), {1});
    const auto r =
        c->callTexts(QStringLiteral("XT_LoginUser"), {"1", "1", "1", s.options().demoPassword, "1", c->userName()});
    EXPECT_EQ(r.text(0), "0") << r.status << r.error().toStdString() << r.text(1).toStdString();
    return c;
}

// Connected from a loopback address, code checked and account set chosen:
// the client as the login dialog leaves it before 登录.
inline RpcTestClient readyFrom(const ServerHarness &s, const QString &from)
{
    RpcTestClient c(s.host(), s.port());
    c.setSourceAddress(from);
    c.connect();
    c.call(QStringLiteral("XT_CheckSrvState"), {QString()});
    c.call(QStringLiteral("XT_LoginAccout"), {1});
    return c;
}

inline RpcTestClient::Reply logInAs(RpcTestClient &c, int staffId, const QString &password)
{
    const QString id = QString::number(staffId);
    return c.callTexts(QStringLiteral("XT_LoginUser"), {"1", id, id, password, "1", c.userName()});
}

// One column of a read, as texts; "failed: ..." when the read failed.
inline QStringList column(RpcTestClient &c, const QString &from, const QString &field, const QString &where,
                          const QString &order = QString())
{
    const auto r = c.callTexts(QStringLiteral("AA_GetDataSet"), {"0", from, field, order, "1", where});
    if (!r.ok())
        return {QStringLiteral("failed: ") + r.error()};
    QStringList out;
    for (const QJsonValue v : r.result().toObject().value(field).toArray())
        out << (v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString());
    return out;
}

// A water or custom line: its fee key with its two readings.
struct Line {
    QString fee;
    double last = 0, cur = 0;
};

inline QStringList lineItems(const QList<Line> &lines)
{
    QStringList items;
    int printNo = 0;
    for (const Line &l : lines)
        items
            << QStringLiteral(
                   "defaultname,name,lastqty,curqty,lostqty,qty,price,amt,remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,printno")
            << QStringLiteral("'%1','%1',%2,%3,0,%4,0,0,'','','','','','','','','','','',%5")
                   .arg(l.fee)
                   .arg(l.last, 0, 'g', 15)
                   .arg(l.cur, 0, 'g', 15)
                   .arg(l.cur - l.last, 0, 'g', 15)
                   .arg(printNo++)
            << "saledetailid=0"
            << ""
            << "saledetailid";
    return items;
}

// A new bill of these header columns and values, numbered by the server.
inline QJsonArray newBillOf(const QString &columns, const QString &values, const QList<Line> &lines)
{
    return {texts({"0", "0", "1", "0", "saleid", columns, values, "1", "", "1"}),
            texts({QString::number(lines.size())}),
            texts(lineItems(lines)),
            texts({"0"}),
            texts({}),
            texts({"0"}),
            texts({})};
}

// A new bill of customer dated day, of no amount.
inline QJsonArray newBill(const QString &customer, const QString &day, const QList<Line> &lines)
{
    return newBillOf("billtype,billdate,companyno,companyname,totalamt,cnamt",
                     QStringLiteral("0,'%1','%2','户',0,''").arg(day, customer), lines);
}

// A bill as the bill import sends it: every header column, the date as the
// sheet gives it (a time of day included), numbered by the server.
inline QJsonArray importedBill(const QString &customer, const QString &date, const QList<Line> &lines)
{
    const QString columns =
        QStringLiteral("billtype,billdate,opname,companyno,companyname,linkman,phone,adr,zgname,kjname,skrname,"
                       "skfsname,departmentname,remark,amt1,amt2,amt3,amt4,amt5,amt6,q_amt1,q_amt2,totalamt,cnamt,"
                       "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1");
    const QString values =
        QStringLiteral("1,'%1','admin','%2','户%2','','','','','','','','','导入',0,0,0,0,0,0,0,0,0,'',"
                       "'','','','','','','','','',''")
            .arg(date, customer);
    return newBillOf(columns, values, lines);
}

// The modification bill entry sends: a set-list, every loaded line deleted
// and the shown rows written anew.
inline QJsonArray modifiedBill(qint64 saleId, const QString &assignments, const QStringList &loadedLines,
                               const QList<Line> &lines)
{
    QStringList deletes;
    for (const QString &id : loadedLines)
        deletes << QStringLiteral("saledetailid=%1").arg(id);
    return {texts({"0", "0", "2", QString::number(saleId), "saleid", "", assignments, "1", "", "1"}),
            texts({QString::number(lines.size())}),
            texts(lineItems(lines)),
            texts({"0"}),
            texts({}),
            texts({QString::number(deletes.size())}),
            texts(deletes)};
}

// Saves and gives the bill's id; a refusal fails the test.
inline qint64 save(RpcTestClient &c, const QJsonArray &bill)
{
    const auto r = c.call(QStringLiteral("AA_EditBill"), bill);
    EXPECT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString() << r.text(0).toStdString();
    return r.text(1).toLongLong();
}

// A state action of the bill query: delete (0, 0), audit (1, 0), void (1, 1), un-void (2, 1); the reply's text.
inline QString billAction(RpcTestClient &c, const char *op, const char *kind, qint64 saleId)
{
    const auto r = c.callTexts(QStringLiteral("AA_NoPassDelBill"), {"0", op, kind, QString::number(saleId), "1"});
    return r.ok() ? r.text(0) : QStringLiteral("failed: ") + r.error();
}

// A customer as the editor adds him: the new companyid.
inline qint64 addCustomer(RpcTestClient &c, const QString &code, const QString &readings)
{
    const auto r = c.callTexts(QStringLiteral("AA_Insert1"),
                               {"aa_company", "tablecode,name,s_curqty1,s_curqty2,s_curqty3",
                                QStringLiteral("'%1','户%1',%2").arg(code, readings),
                                QStringLiteral("tablecode='%1'").arg(code), "客户户号", "companyid"});
    EXPECT_TRUE(r.ok() && r.text(0).isEmpty()) << r.error().toStdString() << r.text(0).toStdString();
    return r.text(1).toLongLong();
}

// The customer editor's change of a stored customer; the reply's text.
inline QString updateCustomer(RpcTestClient &c, qint64 companyId, const QString &assignments,
                              const QString &duplicateWhere)
{
    const QString key = QStringLiteral("companyid=%1").arg(companyId);
    const auto r = c.callTexts(QStringLiteral("AA_Update1"), {"aa_company", assignments, key, duplicateWhere, key});
    return r.ok() ? r.text(0) : QStringLiteral("failed: ") + r.error();
}

}   // namespace office
