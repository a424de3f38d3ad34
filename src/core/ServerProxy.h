#pragma once

#include "platform/rpc/DataSet.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <array>
#include <memory>
#include <stdexcept>

namespace rpc {
class Connection;
class ServerMethodCommand;
}

// Raised for a call that can never work as made, such as a proxy without a
// connection.
class InvalidOperation : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The proxy of the server's remote class TServerMethods1: one operation per
// remote method the client uses. Each operation prepares its command on first
// use and keeps it for the proxy's lifetime; a result belongs to its command
// until the same operation runs again and is handed back as a value. Transport
// and server failures raise rpc::RpcError; the proxy catches nothing.
class ServerProxy
{
public:
    // The server's methods in declaration order: the command slots.
    static constexpr int kSlotCount = 31;
    static const std::array<const char *, kSlotCount> &methodNames();

    // Raises InvalidOperation when connection is null.
    explicit ServerProxy(rpc::Connection *connection);
    ~ServerProxy();
    ServerProxy(const ServerProxy &) = delete;
    ServerProxy &operator=(const ServerProxy &) = delete;

    rpc::Connection &connection() const { return *m_connection; }

    // The command of a method once its operation has run; null before.
    const rpc::ServerMethodCommand *command(const QString &methodName) const;
    // How often the method's command was prepared (0 before its first call).
    int prepareCount(const QString &methodName) const;

    QString EchoString(const QString &value);
    QJsonValue AA_GetPackData(const QJsonArray &request);
    rpc::DataSet AA_GetDataSet(const QJsonArray &request);
    QJsonArray AA_GetRowsPages(const QJsonArray &request);
    QJsonArray AA_Insert1(const QJsonArray &request);
    QJsonArray AA_Insert2(const QJsonArray &request);
    QJsonArray AA_Update1(const QJsonArray &request);
    QJsonArray AA_Delete1(const QJsonArray &request);
    QJsonArray XT_CheckSrvState(const QString &verifyCode);
    QJsonArray XT_GetUserInfo();
    QJsonArray XT_LoginUser(const QJsonArray &request);
    QJsonArray XT_LoginAccout(int accountSetId);
    rpc::DataSet XT_GetAccout();
    // Each argument is an array or a JSON null (an array the write leaves out).
    QJsonArray AA_MutliTB(const QJsonValue &p0, const QJsonValue &p1, const QJsonValue &p2, const QJsonValue &p3,
                          const QJsonValue &p4, const QJsonValue &p5, const QJsonValue &p6, const QJsonValue &p7,
                          const QJsonValue &p8, const QJsonValue &p9, const QJsonValue &p10);
    QJsonArray XT_LoginPWD(const QJsonArray &request);
    QJsonArray AA_EditBill(const QJsonArray &header, const QJsonArray &insertCounts, const QJsonArray &insertItems,
                           const QJsonArray &updateCounts, const QJsonArray &updateItems,
                           const QJsonArray &deleteCounts, const QJsonArray &deleteItems);
    QJsonArray XT_Refresh(int refreshKind, int operatorId);
    QJsonArray AA_InputData(const QJsonArray &header, const QJsonArray &keys, const QJsonArray &values);
    QJsonValue PR_Print(const QJsonArray &request);
    QJsonArray AA_NoPassDelBill(const QJsonArray &request);
    QJsonArray OA_Mysms(const QJsonArray &header, const QJsonArray &rows);
    rpc::DataSet RE_AllReport(const QJsonArray &request);
    QJsonArray XT_Warndata();
    QJsonArray AA_Tree1(int treeEditMode, const QJsonArray &request);
    QJsonArray XT_BakMyData(const QJsonArray &request);

private:
    rpc::ServerMethodCommand &slot(int number);   // 1-based, as in the declaration order
    const QJsonValue &run(int number, const QJsonArray &params);
    QJsonArray runArray(int number, const QJsonArray &params);
    rpc::DataSet runDataSet(int number, const QJsonArray &params);

    rpc::Connection *m_connection;
    std::array<std::unique_ptr<rpc::ServerMethodCommand>, kSlotCount> m_slots;
};
