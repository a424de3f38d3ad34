/*
 * Holds the one set of limits the server shares, and words the refusals from its current values.
 */
#include "ServerLimits.h"

ServerLimits &ServerLimits::current()
{
    static ServerLimits limits;
    return limits;
}

QString ServerLimits::sizeText(qint64 bytes)
{
    // A unit is used only when it divides evenly: 1536 bytes read "1536字节", not a rounded KB.
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1KB").arg(bytes / 1024);
    return QStringLiteral("%1字节").arg(bytes);
}

QString ServerLimits::replyRefusal()
{
    return QStringLiteral("查询结果过大：超过%1，请缩小查询范围或分页读取！").arg(sizeText(current().replyBytes));
}

QString ServerLimits::requestRefusal() { return QStringLiteral("请求过大：超过%1，已拒绝！").arg(sizeText(current().requestBytes)); }
