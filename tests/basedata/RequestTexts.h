#pragma once

// The request tests compare a request's arguments as plain texts.

#include <QJsonArray>
#include <QStringList>

inline QStringList texts(const QJsonArray &a)
{
    QStringList out;
    for (const QJsonValue &v : a)
        out << v.toString();
    return out;
}
