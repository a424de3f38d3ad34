/*
 * Sends each server operation by slot number over one connection. The public methods put their
 * arguments into a parameter list and pass it to run, runArray or runDataSet, depending on the
 * reply expected. These get the command from slot(), which creates it on first use and keeps it in
 * m_slots, and execute it inside rpc::capture so that the outcome comes back as a Result. The
 * open... methods make a preparing call first and then load the rows into a ClientDataSet.
 */
#include "ServerProxy.h"

#include "platform/rpc/ClientDataSet.h"
#include "platform/rpc/Connection.h"
#include "platform/rpc/RpcError.h"
#include "platform/rpc/ServerMethodCommand.h"

namespace {

// Slot numbers of the operations, in the server's declaration order.
enum Slot : int {
    // The numbers count from 1 and must agree with the order in methodNames(): 3 stands for
    // names[2], "EchoString". Numbers missing here, such as 4 and 22, still have their name in
    // that list.
    kEchoString = 3,
    kAA_GetPackData = 5,
    kAA_GetDataSet = 6,
    kAA_GetRowsPages = 7,
    kAA_Insert1 = 8,
    kAA_Insert2 = 9,
    kAA_Update1 = 10,
    kAA_Delete1 = 11,
    kXT_CheckSrvState = 12,
    kXT_GetUserInfo = 13,
    kXT_LoginUser = 14,
    kXT_LoginAccout = 15,
    kXT_GetAccout = 16,
    kAA_MutliTB = 17,
    kXT_LoginPWD = 18,
    kAA_EditBill = 19,
    kXT_Refresh = 20,
    kAA_InputData = 21,
    kPR_Print = 23,
    kAA_NoPassDelBill = 25,
    kOA_Mysms = 26,
    kRE_AllReport = 27,
    kXT_Warndata = 28,
    kAA_Tree1 = 30,
    kXT_BakMyData = 31,
};

} // namespace

// The position of a name is its slot number less one, so a name inserted or removed in the middle
// shifts every later slot away from its constant. The strings are passed on as method names just
// as they stand, so spellings such as "XT_GetAccout" must not be corrected on this side alone.
const std::array<const char *, ServerProxy::kSlotCount> &ServerProxy::methodNames()
{
    static const std::array<const char *, kSlotCount> names{
        "DSServerModuleCreate", "DSServerModuleDestroy", "EchoString",     "ReverseString", "AA_GetPackData",
        "AA_GetDataSet",        "AA_GetRowsPages",       "AA_Insert1",     "AA_Insert2",    "AA_Update1",
        "AA_Delete1",           "XT_CheckSrvState",      "XT_GetUserInfo", "XT_LoginUser",  "XT_LoginAccout",
        "XT_GetAccout",         "AA_MutliTB",            "XT_LoginPWD",    "AA_EditBill",   "XT_Refresh",
        "AA_InputData",         "XT_TestLink",           "PR_Print",       "XT_CreateBill", "AA_NoPassDelBill",
        "OA_Mysms",             "RE_AllReport",          "XT_Warndata",    "AA_BigFld",     "AA_Tree1",
        "XT_BakMyData",
    };
    return names;
}

// A null connection is accepted here; calls then come back with NotConnected.
ServerProxy::ServerProxy(rpc::Connection *connection) : m_connection(connection) {}

ServerProxy::~ServerProxy() = default;

// Only looks up and never creates: null means either an unknown name or an operation not used so
// far.
const rpc::ServerMethodCommand *ServerProxy::command(const QString &methodName) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (methodName == QLatin1String(methodNames()[i]))
            return m_slots[i].get();
    return nullptr;
}

// An operation without a command counts as 0, so asking does not cause one to be prepared.
int ServerProxy::prepareCount(const QString &methodName) const
{
    const rpc::ServerMethodCommand *c = command(methodName);
    return c ? c->prepareCount() : 0;
}

// The number must lie in 1 to kSlotCount and m_connection must not be null; neither is checked
// here, so callers test the connection first. The reference points to an object held in m_slots.
rpc::ServerMethodCommand &ServerProxy::slot(int number)
{
    auto &cell = m_slots[number - 1];
    if (!cell) {
        // Done once per slot; later calls find the cell filled and reuse the command without going
        // through this block.
        cell = std::make_unique<rpc::ServerMethodCommand>(*m_connection, QString::fromLatin1(methodNames()[number - 1]));
        cell->prepare();
    }
    return *cell;
}

rpc::Result<QJsonValue> ServerProxy::run(int number, const QJsonArray &params)
{
    return run(number, rpc::CallBody::of(params));
}

// Every call that does not ask for a DataSet passes through here, the preparing ones of
// openProviderRows included.
rpc::Result<QJsonValue> ServerProxy::run(int number, const rpc::CallBody &body)
{
    if (!m_connection)
        return rpc::RpcError::fromKind(rpc::RpcError::Kind::NotConnected);
    // slot() stands inside the lambda as well, so creating and preparing the command on first use
    // falls under capture just like the call itself.
    return rpc::capture([&] { return slot(number).execute(body); });
}

// The array replies carry the error text in element 0, "" meaning success, so
// a reply of another shape must not pass for an empty, successful one.
rpc::Result<QJsonArray> ServerProxy::runArray(int number, const QJsonArray &params)
{
    return runArray(number, rpc::CallBody::of(params));
}

rpc::Result<QJsonArray> ServerProxy::runArray(int number, const rpc::CallBody &body)
{
    rpc::Result<QJsonValue> reply = run(number, body);
    // A failed call keeps its own error; the shape is looked at only when a value came back.
    if (!reply)
        return reply.error();
    // For slot 10 the error reads "AA_Update1 did not answer an array."
    if (!reply->isArray())
        return rpc::RpcError(rpc::RpcError::Kind::Protocol,
                             QStringLiteral("%1 did not answer an array.").arg(QLatin1String(methodNames()[number - 1])));
    return reply->toArray();
}

// Repeats the connection test because it goes to slot() directly and not through run().
rpc::Result<rpc::DataSet> ServerProxy::runDataSet(int number, const QJsonArray &params)
{
    if (!m_connection)
        return rpc::RpcError::fromKind(rpc::RpcError::Kind::NotConnected);
    return rpc::capture([&] { return slot(number).executeDataSet(params); });
}

// The preparing call's reply says nothing; the rows come from the provider.
rpc::Result<void> ServerProxy::openProviderRows(int number, const QJsonArray &request, rpc::ClientDataSet &into)
{
    // Closed before the request is sent, so after a failed call the set does not go on showing
    // rows of an earlier one.
    into.close();
    // The outer array is the parameter list and request its single element, so the method receives
    // the whole request as one parameter.
    const rpc::Result<QJsonValue> prepared = run(number, QJsonArray{request});
    if (!prepared)
        return prepared.error();
    // Must follow the preparing call, which tells the server what to provide. Getting this far
    // also means that run() found a connection, so the dereference is sound.
    return rpc::capture([&] { into.open(*m_connection); });
}

// Ends with the rows loaded into the set, whereas AA_GetPackData only makes the preparing call and
// returns its reply.
rpc::Result<void> ServerProxy::openPackData(const QJsonArray &request, rpc::ClientDataSet &into)
{
    return openProviderRows(kAA_GetPackData, request, into);
}

// The same pairing for printing: PR_Print alone loads no rows.
rpc::Result<void> ServerProxy::openPrintData(const QJsonArray &request, rpc::ClientDataSet &into)
{
    return openProviderRows(kPR_Print, request, into);
}

rpc::Result<QString> ServerProxy::EchoString(const QString &value)
{
    rpc::Result<QJsonValue> reply = run(kEchoString, QJsonArray{value});
    if (!reply)
        return reply.error();
    // A reply that is not a string reads as an empty one here; no Protocol error is raised.
    return reply->toString();
}

rpc::Result<QJsonValue> ServerProxy::AA_GetPackData(const QJsonArray &request)
{
    return run(kAA_GetPackData, QJsonArray{request});
}

rpc::Result<rpc::DataSet> ServerProxy::AA_GetDataSet(const QJsonArray &request)
{
    return runDataSet(kAA_GetDataSet, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::AA_GetRowsPages(const QJsonArray &request)
{
    return runArray(kAA_GetRowsPages, QJsonArray{request});
}

// A Result with a value proves only that an array arrived. A refusal by the server is such an
// array too, so the caller still has to read element 0. The same holds for the other writes below.
rpc::Result<QJsonArray> ServerProxy::AA_Insert1(const QJsonArray &request)
{
    return runArray(kAA_Insert1, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::AA_Insert2(const QJsonArray &request)
{
    return runArray(kAA_Insert2, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::AA_Update1(const QJsonArray &request)
{
    return runArray(kAA_Update1, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::AA_Delete1(const QJsonArray &request)
{
    return runArray(kAA_Delete1, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::XT_CheckSrvState(const QString &verifyCode)
{
    return runArray(kXT_CheckSrvState, QJsonArray{verifyCode});
}

// The method takes no parameters, so the list is empty, which differs from a list holding an empty
// request.
rpc::Result<QJsonArray> ServerProxy::XT_GetUserInfo() { return runArray(kXT_GetUserInfo, QJsonArray{}); }

rpc::Result<QJsonArray> ServerProxy::XT_LoginUser(const QJsonArray &request)
{
    return runArray(kXT_LoginUser, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::XT_LoginAccout(int accountSetId)
{
    return runArray(kXT_LoginAccout, QJsonArray{accountSetId});
}

rpc::Result<rpc::DataSet> ServerProxy::XT_GetAccout() { return runDataSet(kXT_GetAccout, QJsonArray{}); }

// The eleven values are separate parameters, not one request array, and the server receives them
// in this order.
rpc::Result<QJsonArray> ServerProxy::AA_MutliTB(const QJsonValue &p0, const QJsonValue &p1, const QJsonValue &p2,
                                             const QJsonValue &p3, const QJsonValue &p4, const QJsonValue &p5,
                                             const QJsonValue &p6, const QJsonValue &p7, const QJsonValue &p8,
                                             const QJsonValue &p9, const QJsonValue &p10)
{
    return runArray(kAA_MutliTB, QJsonArray{p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10});
}

rpc::Result<QJsonArray> ServerProxy::XT_LoginPWD(const QJsonArray &request)
{
    return runArray(kXT_LoginPWD, QJsonArray{request});
}

// Builds the body with AA_EditBillInputs and passes it to the other overload, so a bill sent
// either way has the same seven parameters in the same order.
rpc::Result<QJsonArray> ServerProxy::AA_EditBill(const QJsonArray &header, const QJsonArray &insertCounts,
                                              const QJsonArray &insertItems, const QJsonArray &updateCounts,
                                              const QJsonArray &updateItems, const QJsonArray &deleteCounts,
                                              const QJsonArray &deleteItems)
{
    return AA_EditBill(
        AA_EditBillInputs(header, insertCounts, insertItems, updateCounts, updateItems, deleteCounts, deleteItems));
}

// For a caller that made the body beforehand with AA_EditBillInputs; it is sent as it is, without
// a check of its content.
rpc::Result<QJsonArray> ServerProxy::AA_EditBill(const rpc::CallBody &inputs)
{
    return runArray(kAA_EditBill, inputs);
}

// Only builds the body and sends nothing. The order is fixed: the header, then counts before items
// for inserts, updates and deletes in turn.
rpc::CallBody ServerProxy::AA_EditBillInputs(const QJsonArray &header, const QJsonArray &insertCounts,
                                             const QJsonArray &insertItems, const QJsonArray &updateCounts,
                                             const QJsonArray &updateItems, const QJsonArray &deleteCounts,
                                             const QJsonArray &deleteItems)
{
    return rpc::CallBody::of(
        QJsonArray{header, insertCounts, insertItems, updateCounts, updateItems, deleteCounts, deleteItems});
}

// Both numbers are parameters of their own and are not wrapped in a request array.
rpc::Result<QJsonArray> ServerProxy::XT_Refresh(int refreshKind, int operatorId)
{
    return runArray(kXT_Refresh, QJsonArray{refreshKind, operatorId});
}

rpc::Result<QJsonArray> ServerProxy::AA_InputData(const QJsonArray &header, const QJsonArray &keys,
                                               const QJsonArray &values)
{
    return runArray(kAA_InputData, QJsonArray{header, keys, values});
}

// Uses run and not runArray, so the reply is handed on whatever its shape.
rpc::Result<QJsonValue> ServerProxy::PR_Print(const QJsonArray &request) { return run(kPR_Print, QJsonArray{request}); }

rpc::Result<QJsonArray> ServerProxy::AA_NoPassDelBill(const QJsonArray &request)
{
    return runArray(kAA_NoPassDelBill, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::OA_Mysms(const QJsonArray &header, const QJsonArray &rows)
{
    return runArray(kOA_Mysms, QJsonArray{header, rows});
}

rpc::Result<rpc::DataSet> ServerProxy::RE_AllReport(const QJsonArray &request)
{
    return runDataSet(kRE_AllReport, QJsonArray{request});
}

rpc::Result<QJsonArray> ServerProxy::XT_Warndata() { return runArray(kXT_Warndata, QJsonArray{}); }

// The mode travels as a parameter of its own ahead of the request, not as an element within it.
rpc::Result<QJsonArray> ServerProxy::AA_Tree1(int treeEditMode, const QJsonArray &request)
{
    return runArray(kAA_Tree1, QJsonArray{treeEditMode, request});
}

rpc::Result<QJsonArray> ServerProxy::XT_BakMyData(const QJsonArray &request)
{
    return runArray(kXT_BakMyData, QJsonArray{request});
}
