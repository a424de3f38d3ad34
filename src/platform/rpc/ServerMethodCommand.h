#pragma once

#include "DataSet.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace rpc {

class CallBody;
class Connection;

// One server method as a prepared command of type "DataSnap.ServerMethod"
// with the text "TServerMethods1.<Method>". It is prepared on its first
// execution and keeps its last result until it runs again, so a caller that
// holds a reference to a result may use it until the next call of the same
// method.
class ServerMethodCommand
{
public:
    ServerMethodCommand(Connection &connection, const QString &methodName);

    static QString commandType() { return QStringLiteral("DataSnap.ServerMethod"); }
    const QString &text() const { return m_text; }
    const QString &methodName() const { return m_method; }

    void prepare();
    bool isPrepared() const { return m_prepared; }
    int prepareCount() const { return m_prepareCount; }

    // Sends the inputs in declaration order and keeps the reply.
    const QJsonValue &execute(const QJsonArray &params);
    const QJsonValue &execute(const CallBody &body);
    // As execute(), for methods that answer a dataset: the reply's table object
    // is read into result dataset. A reply that is no table raises RpcError.
    const DataSet &executeDataSet(const QJsonArray &params);

    const QJsonValue &result() const { return m_result; }
    const DataSet &dataSetResult() const { return m_dataSet; }

private:
    Connection &m_connection;
    QString m_method;
    QString m_text;
    QJsonValue m_result;
    DataSet m_dataSet;
    bool m_prepared = false;
    int m_prepareCount = 0;
};

} // namespace rpc
