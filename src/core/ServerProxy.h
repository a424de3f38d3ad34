#pragma once

#include "platform/rpc/DataSet.h"
#include "platform/rpc/Result.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <array>
#include <memory>

namespace rpc {
class CallBody;
class ClientDataSet;
class Connection;
class ServerMethodCommand;
}

// The proxy of the server's remote class TServerMethods1: one operation per
// remote method the client uses. Each operation prepares its command on first
// use and keeps it for the proxy's lifetime; a result belongs to its command
// until the same operation runs again and is handed back as a value. Every
// operation answers an rpc::Result: the reply, or the transport's or server's
// failure as an rpc::RpcError. A proxy made without a connection sends
// nothing and answers every call with the NotConnected error, so callers never
// test for a connection themselves.
class ServerProxy
{
public:
    // The server's methods in declaration order: the command slots.
    static constexpr int kSlotCount = 31;
    static const std::array<const char *, kSlotCount> &methodNames();

    // connection may be null: the proxy is then one that is not connected.
    explicit ServerProxy(rpc::Connection *connection);
    ~ServerProxy();
    ServerProxy(const ServerProxy &) = delete;
    ServerProxy &operator=(const ServerProxy &) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    rpc::Connection *connection() const { return m_connection; }

    // The command of a method once its operation has run; null before.
    const rpc::ServerMethodCommand *command(const QString &methodName) const;
    // How often the method's command was prepared (0 before its first call).
    int prepareCount(const QString &methodName) const;

    rpc::Result<QString> EchoString(const QString &value);
    rpc::Result<QJsonValue> AA_GetPackData(const QJsonArray &request);
    rpc::Result<rpc::DataSet> AA_GetDataSet(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_GetRowsPages(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_Insert1(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_Insert2(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_Update1(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_Delete1(const QJsonArray &request);
    rpc::Result<QJsonArray> XT_CheckSrvState(const QString &verifyCode);
    rpc::Result<QJsonArray> XT_GetUserInfo();
    rpc::Result<QJsonArray> XT_LoginUser(const QJsonArray &request);
    rpc::Result<QJsonArray> XT_LoginAccout(int accountSetId);
    rpc::Result<rpc::DataSet> XT_GetAccout();
    // Each argument is an array or a JSON null (an array the write leaves out).
    rpc::Result<QJsonArray> AA_MutliTB(const QJsonValue &p0, const QJsonValue &p1, const QJsonValue &p2, const QJsonValue &p3,
                                       const QJsonValue &p4, const QJsonValue &p5, const QJsonValue &p6, const QJsonValue &p7,
                                       const QJsonValue &p8, const QJsonValue &p9, const QJsonValue &p10);
    rpc::Result<QJsonArray> XT_LoginPWD(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_EditBill(const QJsonArray &header, const QJsonArray &insertCounts, const QJsonArray &insertItems,
                                       const QJsonArray &updateCounts, const QJsonArray &updateItems,
                                       const QJsonArray &deleteCounts, const QJsonArray &deleteItems);
    // The same save with its inputs made before, perhaps on another thread.
    rpc::Result<QJsonArray> AA_EditBill(const rpc::CallBody &inputs);
    static rpc::CallBody AA_EditBillInputs(const QJsonArray &header, const QJsonArray &insertCounts,
                                           const QJsonArray &insertItems, const QJsonArray &updateCounts,
                                           const QJsonArray &updateItems, const QJsonArray &deleteCounts,
                                           const QJsonArray &deleteItems);
    rpc::Result<QJsonArray> XT_Refresh(int refreshKind, int operatorId);
    rpc::Result<QJsonArray> AA_InputData(const QJsonArray &header, const QJsonArray &keys, const QJsonArray &values);
    rpc::Result<QJsonValue> PR_Print(const QJsonArray &request);
    rpc::Result<QJsonArray> AA_NoPassDelBill(const QJsonArray &request);
    rpc::Result<QJsonArray> OA_Mysms(const QJsonArray &header, const QJsonArray &rows);
    rpc::Result<rpc::DataSet> RE_AllReport(const QJsonArray &request);
    rpc::Result<QJsonArray> XT_Warndata();
    rpc::Result<QJsonArray> AA_Tree1(int treeEditMode, const QJsonArray &request);
    rpc::Result<QJsonArray> XT_BakMyData(const QJsonArray &request);


    // Prepare the provider's rows with AA_GetPackData or PR_Print and open
    // into on them (closing it first); into stays closed on a failure.
    rpc::Result<void> openPackData(const QJsonArray &request, rpc::ClientDataSet &into);
    rpc::Result<void> openPrintData(const QJsonArray &request, rpc::ClientDataSet &into);

private:
    rpc::ServerMethodCommand &slot(int number);   // 1-based, as in the declaration order
    rpc::Result<QJsonValue> run(int number, const QJsonArray &params);
    rpc::Result<QJsonValue> run(int number, const rpc::CallBody &body);
    rpc::Result<QJsonArray> runArray(int number, const QJsonArray &params);
    rpc::Result<QJsonArray> runArray(int number, const rpc::CallBody &body);
    rpc::Result<rpc::DataSet> runDataSet(int number, const QJsonArray &params);
    rpc::Result<void> openProviderRows(int number, const QJsonArray &request, rpc::ClientDataSet &into);

    rpc::Connection *m_connection;
    std::array<std::unique_ptr<rpc::ServerMethodCommand>, kSlotCount> m_slots;
};
