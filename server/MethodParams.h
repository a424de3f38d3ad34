#pragma once

#include "MethodArgs.h"
#include "MethodError.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>

// Reading the inputs of a remote method: texts may arrive as JSON strings or
// numbers, arrays as JSON arrays of texts; anything else is the client's fault.
namespace methodparams {

inline QString text(const MethodArgs &params, int index)
{
    if (index >= params.size())
        throw MethodError(QStringLiteral("参数不足！"));
    const MethodArgs::Arg &a = params.at(index);
    switch (a.kind) {
    case MethodArgs::Kind::Text:
        return a.text;
    case MethodArgs::Kind::Number:
        return MethodArgs::numberText(a.number);
    case MethodArgs::Kind::Null:
        return QString();
    default:
        throw MethodError(QStringLiteral("参数格式不正确！"));
    }
}

inline int integer(const MethodArgs &params, int index)
{
    if (index < params.size() && params.at(index).kind == MethodArgs::Kind::Number) {
        // As a JSON number reads as an int: a whole number within int, else 0.
        const double d = params.at(index).number;
        if (std::isfinite(d) && d >= double(std::numeric_limits<int>::min()) &&
            d <= double(std::numeric_limits<int>::max()) && std::trunc(d) == d)
            return int(d);
        return 0;
    }
    bool ok = false;
    const int n = text(params, index).trimmed().toInt(&ok);
    if (!ok)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    return n;
}

// An input that is a JSON array of texts.
inline QStringList texts(const MethodArgs &params, int index)
{
    if (index >= params.size() || params.at(index).kind != MethodArgs::Kind::Array)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    return params.at(index).texts;
}

// An array input that the client may also send as a JSON null ("absent").
inline QStringList optionalTexts(const MethodArgs &params, int index)
{
    if (index >= params.size() || params.at(index).kind == MethodArgs::Kind::Null)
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
