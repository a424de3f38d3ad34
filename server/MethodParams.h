#pragma once

#include "MethodError.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Reading the inputs of a remote method: texts may arrive as JSON strings or
// numbers, arrays as JSON arrays of texts; anything else is the client's fault.
namespace methodparams {

inline QString text(const QJsonArray &params, int index)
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

inline int integer(const QJsonArray &params, int index)
{
    if (index < params.size() && params.at(index).isDouble())
        return params.at(index).toInt();
    bool ok = false;
    const int n = text(params, index).trimmed().toInt(&ok);
    if (!ok)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    return n;
}

inline QStringList textsOf(const QJsonArray &array)
{
    QStringList out;
    out.reserve(array.size());
    // Each element read where it stands, not copied out as a value first.
    for (const auto v : array)
        out << (v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : QString());
    return out;
}

// An input that is a JSON array of texts.
inline QStringList texts(const QJsonArray &params, int index)
{
    if (index >= params.size() || !params.at(index).isArray())
        throw MethodError(QStringLiteral("参数格式不正确！"));
    return textsOf(params.at(index).toArray());
}

// An array input that the client may also send as a JSON null ("absent").
inline QStringList optionalTexts(const QJsonArray &params, int index)
{
    if (index >= params.size() || params.at(index).isNull())
        return {};
    return texts(params, index);
}

inline QJsonArray reply(const QStringList &list)
{
    QJsonArray out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

} // namespace methodparams
