#include "ServerMethodCommand.h"

#include "Connection.h"
#include "RpcError.h"

#include <QJsonObject>

namespace rpc {

ServerMethodCommand::ServerMethodCommand(Connection &connection, const QString &methodName)
    : m_connection(connection), m_method(methodName), m_text(QStringLiteral("TServerMethods1.") + methodName)
{
}

void ServerMethodCommand::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    ++m_prepareCount;
}

const QJsonValue &ServerMethodCommand::execute(const QJsonArray &params)
{
    return execute(CallBody::of(params));
}

const QJsonValue &ServerMethodCommand::execute(const CallBody &body)
{
    prepare();
    // The previous result is released before the call, as the command's next
    // execution frees what it owned; a failed call leaves nothing behind.
    m_result = QJsonValue();
    m_dataSet = DataSet();
    m_result = m_connection.call(m_method, body);
    return m_result;
}

const DataSet &ServerMethodCommand::executeDataSet(const QJsonArray &params)
{
    const QJsonValue &reply = execute(params);
    if (!reply.isObject())
        throw RpcError(RpcError::Kind::Protocol,
                       QStringLiteral("%1 did not answer a dataset.").arg(m_method));
    m_dataSet = decodeTable(reply.toObject());
    m_dataSet.first();
    return m_dataSet;
}

} // namespace rpc
