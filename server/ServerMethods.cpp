#include "ServerMethods.h"

#include "MethodError.h"
#include "ServerOptions.h"

namespace {

QString textParam(const QJsonArray &params, int index)
{
    if (index >= params.size())
        throw MethodError(QStringLiteral("参数不足！"));
    const QJsonValue v = params.at(index);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isNull())
        return QString();
    throw MethodError(QStringLiteral("参数格式不正确！"));
}

} // namespace

ServerMethods::ServerMethods(const ServerOptions &options) : m_options(options)
{
    add(QStringLiteral("EchoString"), false, [this](const Call &c) { return echoString(c); });
    add(QStringLiteral("XT_CheckSrvState"), false, [this](const Call &c) { return checkServerState(c); });
}

void ServerMethods::add(const QString &name, bool needsOperator, Handler handler)
{
    m_methods.insert(name, Method{needsOperator, std::move(handler)});
}

bool ServerMethods::has(const QString &method) const { return m_methods.contains(method); }

QJsonValue ServerMethods::call(const QString &userName, const QString &method, const QJsonArray &params)
{
    const auto it = m_methods.constFind(method);
    if (it == m_methods.constEnd())
        throw MethodError(QStringLiteral("%1 method not found in the server method list").arg(method));
    std::lock_guard guard(m_lock);
    return it->handler(Call{userName, params});
}

QJsonValue ServerMethods::echoString(const Call &call) { return textParam(call.params, 0); }

QJsonValue ServerMethods::checkServerState(const Call &call)
{
    const QString code = textParam(call.params, 0);
    const bool accepted = !m_options.verifyCode || m_options.verifyCode->isEmpty() || *m_options.verifyCode == code;
    return QJsonArray{m_options.serviceStopped ? QStringLiteral("0") : QStringLiteral("1"),
                      accepted ? QStringLiteral("1") : QStringLiteral("0"),
                      QString::number(m_options.build.value_or(2017101601))};
}
